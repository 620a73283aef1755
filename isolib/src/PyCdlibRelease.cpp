#include "isolib/PyCdlib.h"

#include <algorithm>
#include <vector>

#include "PyCdlibImpl.h"

namespace isolib {

namespace {

// True when a record at or below `rec` is a relocated folder (RRIP RE): its child-link placeholder,
// in a folder not let go yet, still leads to it.
bool holds_relocated(const DirectoryRecord& rec)
{
    std::vector<const DirectoryRecord*> stack{&rec};
    while (!stack.empty()) {
        const DirectoryRecord* r = stack.back();
        stack.pop_back();
        if (r->rock_ridge && r->rock_ridge->relocated_record())
            return true;
        for (const auto& c : r->children)
            if (!c->is_dot() && !c->is_dotdot())
                stack.push_back(c.get());
    }
    return false;
}

} // namespace

void PyCdlib::_forget_found_folders()
{
    std::lock_guard<std::mutex> lock(impl_->found_mutex);
    impl_->last_iso_folder = {};
    impl_->last_joliet_folder = {};
    impl_->last_rr_folder = {};
    impl_->last_udf_folder = {};
}

void PyCdlib::_unlink_released(DirectoryRecord& rec)
{
    Impl& impl = *impl_;
    std::vector<DirectoryRecord*> stack{&rec};
    while (!stack.empty()) {
        DirectoryRecord* r = stack.back();
        stack.pop_back();
        if (r->isdir) // only folders are indexed, and hidden
            impl.name_index.forget(r);
        if (r->isdir && !impl.rr_hidden.empty())
            impl.rr_hidden.erase(r);
        if (!impl.rr_refused_links.empty())
            impl.rr_refused_links.erase(r);
        if (const std::shared_ptr<Inode> data = r->inode) {
            // The entry's records in the other name space (ISO 9660 beside Joliet) were read for it
            // alone: they let go of its data. Where a record of this tree shares it (a hard link
            // not taken yet), they stay linked, as that record's entry reads them too; it keeps
            // no link to `r`.
            std::vector<DirectoryRecord*> others;
            bool shared_here = false;
            for (const InodeLink& link : data->linked_records) {
                if (!link.record.dr || link.record.dr == r)
                    continue;
                if (link.record.dr->is_joliet == r->is_joliet)
                    shared_here = true;
                else
                    others.push_back(link.record.dr);
            }
            if (shared_here)
                others.clear();
            for (DirectoryRecord* other : others)
                other->inode.reset();
            data->linked_records.erase(Record(r));
            for (DirectoryRecord* other : others)
                data->linked_records.erase(Record(other));
            if (data.use_count() == 2) // `r` and here: it goes with the record
                impl.past_end.erase(data.get());
        }
        if (r->rock_ridge && r->rock_ridge->extra) {
            if (DirectoryRecord* moved = r->rock_ridge->extra->cl_to_moved_dr;
                moved && moved->rock_ridge && moved->rock_ridge->extra)
                moved->rock_ridge->extra->moved_to_cl_dr = nullptr;
        }
        for (const auto& c : r->children)
            if (!c->is_dot() && !c->is_dotdot())
                stack.push_back(c.get());
    }
}

void PyCdlib::release_folder(const PathArg& path)
{
    if (!_initialized || impl_->is_new)
        throw PyCdlibInvalidInput("Only the records of an opened image can be let go");
    Impl& impl = *impl_;
    _forget_found_folders();
    const bool first = !impl.released;
    if (first) {
        impl.released = true;
        // The records hold their data objects: the list of them all would keep each alive.
        inodes = {};
        // Shown through another name space, a save reads nothing of the UDF tree.
        if (path.kind != PathKind::udf_path && udf_root)
            udf_root->release_children();
    }
    if (path.kind == PathKind::udf_path) {
        if (first) {
            // Shown through UDF, a save reads nothing of the ISO 9660 and Joliet trees.
            for (const VolumeDescriptor* vd : {pvd.get(), joliet_vd.get()})
                if (vd && vd->root_dir_record)
                    _release_children(*vd->root_dir_record);
        }
        if (UDFFileEntry* dir = _find_udf_record(path.path).second; dir && dir->is_dir())
            dir->release_children();
        return;
    }
    DirectoryRecord* dir = path.kind == PathKind::joliet_path ? _find_joliet_record(path.path)
                           : path.kind == PathKind::rr_path   ? _find_rr_record(path.path)
                                                              : _find_iso_record(path.path);
    if (dir && dir->isdir)
        _release_children(*dir);
}

void PyCdlib::_release_children(DirectoryRecord& folder)
{
    DirectoryRecord* const dir = &folder;
    LazyVector<std::shared_ptr<DirectoryRecord>> kept;
    for (auto& c : dir->children) {
        if (c->is_dot() || c->is_dotdot() || holds_relocated(*c))
            kept.push_back(std::move(c));
        else
            _unlink_released(*c);
    }
    // A record let go of is below `dir`, through a child not kept.
    const auto released = [&](const DirectoryRecord* r) {
        while (r && r->parent != dir)
            r = r->parent;
        return r && std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.get() == r; });
    };
    if (eltorito_boot_catalog)
        std::erase_if(eltorito_boot_catalog->dirrecords, [&](const Record& r) { return released(r.dr); });
    if (const FolderReadLosses* losses = dir->read_losses(); losses && !losses->refused_links.empty())
        dir->mutable_read_losses().refused_links.clear();
    if (!dir->rr_children().empty())
        std::erase_if(dir->mutable_rr_children(),
                      [&](const DirectoryRecord* r) { return r->parent == dir && released(r); });
    // The moved-from records go here, with every record below them.
    dir->children = std::move(kept);
}

} // namespace isolib
