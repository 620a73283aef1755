#include "isolib/PyCdlib.h"

#include <algorithm>

#include "PyCdlibHelpers.h"
#include "PyCdlibImpl.h"
#include "isolib/LookupSteps.h"
#include "isolib/Utils.h"

namespace isolib {

using namespace helpers;

namespace {

bool is_continuation(const DirectoryRecord& dir, size_t i)
{
    return i > 0 && dir.children[i - 1]->data_continuation() == dir.children[i].get();
}

// Where a look-up of `path` may start: the folder found last, when `path` is its path or lies below
// it. `from` is then where the rest of `path` begins. An entry deep in a tree, looked up after its
// folder, costs one step instead of one per level.
template <typename Found>
auto start_below(const Found& last, std::mutex& m, const std::string& path, size_t& from) -> decltype(last.rec)
{
    std::lock_guard<std::mutex> lock(m);
    const std::string& known = last.path;
    if (!last.rec || known.empty() || path.compare(0, known.size(), known) != 0)
        return nullptr;
    if (path.size() > known.size() && known.back() != '/' && path[known.size()] != '/')
        return nullptr;
    from = known.size();
    return last.rec;
}

// Only folders are kept: a file of the name added later in front of its equals (an associated
// file) would then be found first.
void remember_folder(FoundFolder& last, std::mutex& m, const std::string& path, DirectoryRecord* rec)
{
    if (!rec->isdir)
        return;
    std::lock_guard<std::mutex> lock(m);
    last.path = path;
    last.rec = rec;
}

// U+FFFD in UTF-8: what a Joliet identifier that cannot be decoded whole is shown with.
constexpr const char* replacement_character = "\xEF\xBF\xBD";

// The Joliet record that is named `name` once decoded: one whose identifier cannot be decoded whole
// (a lone surrogate, an odd byte count) is found by the name it is shown by.
DirectoryRecord* child_by_decoded_ident(const DirectoryRecord& dir, const std::string& name)
{
    for (const auto& c : dir.children)
        if (!c->is_dot() && !c->is_dotdot() && utils::utf16be_to_utf8(c->file_ident) == name)
            return c.get();
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- look-ups

DirectoryRecord* PyCdlib::_find_iso_record(const std::string& path)
{
    if (!pvd)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    require_absolute(path);
    size_t from = 0;
    DirectoryRecord* cur = start_below(impl_->last_iso_folder, impl_->found_mutex, path, from);
    if (cur && from == path.size())
        return cur;
    if (!cur)
        cur = pvd->root_dir_record.get();
    bool exact = true;
    for (const auto& comp : utils::split_path(path.substr(from))) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        ++lookup_steps;
        DirectoryRecord* next = child_by_ident(*cur, comp, false);
        if (!next) {
            // Accept a name given without its version or trailing dot.
            next = impl_->name_index.find(*cur, FolderNameIndex::Key::without_version,
                                          FolderNameIndex::without_version(comp));
            exact = false; // a record added later could be the exact match: not kept
        }
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
    }
    if (exact)
        remember_folder(impl_->last_iso_folder, impl_->found_mutex, path, cur);
    return cur;
}

DirectoryRecord* PyCdlib::_find_joliet_record(const std::string& path)
{
    if (!joliet_vd)
        throw PyCdlibInvalidInput("Cannot fetch a joliet_path from a non-Joliet ISO");
    require_absolute(path);
    DirectoryRecord* cur = _joliet_root();
    size_t from = 0;
    if (DirectoryRecord* known = start_below(impl_->last_joliet_folder, impl_->found_mutex, path, from)) {
        if (from == path.size())
            return known;
        cur = known;
    }
    for (const auto& comp : utils::split_path(path.substr(from))) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        ++lookup_steps;
        DirectoryRecord* next = child_by_ident(*cur, utils::utf8_to_utf16be(comp), true);
        if (!next && comp.find(replacement_character) != std::string::npos)
            next = child_by_decoded_ident(*cur, comp);
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
    }
    remember_folder(impl_->last_joliet_folder, impl_->found_mutex, path, cur);
    return cur;
}

DirectoryRecord* PyCdlib::_find_rr_record(const std::string& path)
{
    if (rock_ridge.empty())
        throw PyCdlibInvalidInput("Cannot fetch a rr_path from a non-Rock Ridge ISO");
    require_absolute(path);
    // The trees of an opened image never change: the folder found last stays right.
    size_t from = 0;
    DirectoryRecord* cur = impl_->is_new ? nullptr : start_below(impl_->last_rr_folder, impl_->found_mutex, path, from);
    if (cur && from == path.size())
        return cur;
    if (!cur)
        cur = pvd->root_dir_record.get();
    for (const auto& comp : utils::split_path(path.substr(from))) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        ++lookup_steps;
        auto it = std::lower_bound(cur->rr_children().begin(), cur->rr_children().end(), comp,
                                   [](DirectoryRecord* r, const std::string& n) {
                                       return r->rock_ridge && r->rock_ridge->name() < n;
                                   });
        DirectoryRecord* next = nullptr;
        for (; it != cur->rr_children().end() && (*it)->rock_ridge && (*it)->rock_ridge->name() == comp; ++it) {
            DirectoryRecord* r = *it;
            if (r->rock_ridge->has_re || impl_->rr_hidden.count(r) || impl_->rr_refused_links.count(r))
                continue;  // seen through its placeholder only, or not at all
            // The first fragment of a multi-extent file stands first among equal names in children.
            if (!next || (r->parent == next->parent && r->data_continuation() == next))
                next = r;
        }
        if (!next) {
            // A record without Rock Ridge entries goes by its ISO 9660 identifier, with or without
            // its version, as it is shown.
            next = impl_->name_index.find(*cur, FolderNameIndex::Key::plain_ident, comp);
            if (!next)
                next = impl_->name_index.find(*cur, FolderNameIndex::Key::shown_name, comp);
            if (!next)
                throw PyCdlibInvalidInput("Could not find path");
            cur = next;
            continue;
        }
        if (next->rock_ridge->cl_to_moved_dr())
            next = next->rock_ridge->cl_to_moved_dr();
        cur = next;
    }
    if (!impl_->is_new)
        remember_folder(impl_->last_rr_folder, impl_->found_mutex, path, cur);
    return cur;
}

std::pair<std::string, UDFFileEntry*> PyCdlib::_find_udf_record(const std::string& path)
{
    if (!udf_root)
        throw PyCdlibInvalidInput("Cannot fetch a udf_path from a non-UDF ISO");
    require_absolute(path);
    // Children are only ever appended and a name finds its first holder: a folder found stays right.
    size_t from = 0;
    UDFFileEntry* cur = start_below(impl_->last_udf_folder, impl_->found_mutex, path, from);
    std::string ident = "/";
    if (cur) {
        std::lock_guard<std::mutex> lock(impl_->found_mutex);
        if (impl_->last_udf_folder.root == udf_root)
            ident = impl_->last_udf_folder.ident;
        else
            cur = nullptr;  // found in a tree replaced since
    }
    if (!cur) {
        cur = udf_root;
        from = 0;
    }
    for (const auto& comp : utils::split_path(path.substr(from))) {
        if (!cur->is_dir())
            throw PyCdlibInvalidInput("Could not find path");
        ++lookup_steps;
        UDFFileEntry* next = cur->find_child(comp);
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
        ident = comp;
    }
    if (cur->is_dir()) {
        std::lock_guard<std::mutex> lock(impl_->found_mutex);
        impl_->last_udf_folder = {path, cur, ident, udf_root};
    }
    return {ident, cur};
}

std::vector<Record> PyCdlib::list_children(const PathArg& path)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    std::vector<Record> out;
    if (path.kind == PathKind::udf_path) {
        auto [ident, entry] = _find_udf_record(path.path);
        (void)ident;
        if (!entry || !entry->is_dir())
            throw PyCdlibInvalidInput("UDF File Entry is not a directory!");
        out.reserve(entry->children.size());
        for (const auto& c : entry->children)
            out.emplace_back(c.get());
        return out;
    }
    DirectoryRecord* dir = nullptr;
    switch (path.kind) {
    case PathKind::iso_path: dir = _find_iso_record(path.path); break;
    case PathKind::rr_path: dir = _find_rr_record(path.path); break;
    case PathKind::joliet_path: dir = _find_joliet_record(path.path); break;
    case PathKind::udf_path: break;
    }
    if (!dir->isdir)
        throw PyCdlibInvalidInput("Record is not a directory!");
    out.reserve(dir->children.size());
    const bool rr_view = path.kind == PathKind::rr_path;
    for (size_t i = 0; i < dir->children.size(); ++i) {
        DirectoryRecord* c = dir->children[i].get();
        if (is_continuation(*dir, i))
            continue;  // fragments after the first belong to the listed file
        if (rr_view && !c->is_dot() && !c->is_dotdot()) {
            if (c->rock_ridge && c->rock_ridge->has_re)
                continue;
            if (impl_->rr_hidden.count(c) || impl_->rr_refused_links.count(c))
                continue;
            if (c->rock_ridge && c->rock_ridge->cl_to_moved_dr()) {
                out.emplace_back(c->rock_ridge->cl_to_moved_dr());
                continue;
            }
        }
        out.emplace_back(c);
    }
    return out;
}

Record PyCdlib::get_record(const PathArg& path)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    switch (path.kind) {
    case PathKind::iso_path: return _find_iso_record(path.path);
    case PathKind::rr_path: return _find_rr_record(path.path);
    case PathKind::joliet_path: return _find_joliet_record(path.path);
    case PathKind::udf_path: {
        auto [ident, entry] = _find_udf_record(path.path);
        (void)ident;
        if (!entry)
            throw PyCdlibInvalidInput("Could not find path");
        return entry;
    }
    }
    throw PyCdlibInternalError("Invalid path kind");
}

}  // namespace isolib
