#include "EntryMetadata.h"

#include <isolib/Inode.h>
#include <isolib/PyCdlib.h>
#include <isolib/RecordDate.h>
#include <isolib/RockRidge.h>
#include <isolib/UDFFileEntry.h>

using isolib::DirectoryRecord;
using isolib::RockRidge;

namespace {

constexpr std::uint32_t udf_unset_id = 0xFFFFFFFF;
constexpr std::uint32_t type_dir = 040000, type_file = 0100000;

// UDF keeps read, write and execute per class in five-bit groups (owner, group, other).
std::uint32_t mode_of_udf(std::uint32_t permissions, bool is_dir)
{
    const std::uint32_t owner = (permissions >> 10) & 7, group = (permissions >> 5) & 7, other = permissions & 7;
    return (is_dir ? type_dir : type_file) | owner << 6 | group << 3 | other;
}

std::uint32_t udf_of_mode(std::uint32_t mode)
{
    return ((mode >> 6) & 7) << 10 | ((mode >> 3) & 7) << 5 | (mode & 7);
}

struct Sources {
    const DirectoryRecord* iso = nullptr;
    const DirectoryRecord* joliet = nullptr;
    const isolib::UDFFileEntry* udf = nullptr;

    void take(const isolib::Record& r)
    {
        if (r.udf && !udf)
            udf = r.udf;
        else if (r.dr && r.dr->is_joliet && !joliet)
            joliet = r.dr;
        else if (r.dr && !r.dr->is_joliet && !iso)
            iso = r.dr;
    }
};

// Every record of a file that continues in fragments, the first one included.
template <typename F>
void each_fragment(DirectoryRecord* first, F f)
{
    std::size_t guard = 0;
    for (DirectoryRecord* r = first; r && guard++ < (1u << 20); r = r->data_continuation())
        f(*r);
}

} // namespace

EntryMetadata EntryMetadata::read(const isolib::Record& rec)
{
    Sources from;
    from.take(rec);
    // A file's records in the other name spaces share its data object.
    const isolib::Inode* data = rec.dr ? rec.dr->inode.get() : rec.udf ? rec.udf->inode.get() : nullptr;
    if (data)
        for (const isolib::InodeLink& link : data->linked_records)
            from.take(link.record);

    EntryMetadata m;
    const bool is_dir = rec.is_dir();
    const RockRidge* rr = from.iso ? from.iso->rock_ridge.get() : nullptr;
    // The root's record in the volume descriptor carries none: its dot record does.
    if (!rr && from.iso && from.iso->isdir && !from.iso->children.empty() && from.iso->children[0]->is_dot())
        rr = from.iso->children[0]->rock_ridge.get();
    if (rr) {
        if (rr->posix_file_mode()) {
            m.mode = rr->posix_file_mode();
            // A file whose mode says "folder" (a child-link placeholder's does) is saved as a file: a
            // folder's mode there would make the saved record read as a folder where none is stored.
            if (!is_dir && (*m.mode & 0170000) == type_dir)
                m.mode = (*m.mode & ~0170000u) | type_file;
            m.uid = rr->posix_uid;
            m.gid = rr->posix_gid;
        }
        m.modified = rr->time(RockRidge::Time::modified);
        m.accessed = rr->time(RockRidge::Time::accessed);
        m.changed = rr->time(RockRidge::Time::changed);
    }
    if (from.udf) {
        m.udf_mtime = from.udf->mtime;
        m.udf_permissions = from.udf->permissions;
        if (from.udf->uid != udf_unset_id)
            m.udf_uid = from.udf->uid;
        if (from.udf->gid != udf_unset_id)
            m.udf_gid = from.udf->gid;
        if (!m.mode) {
            m.mode = mode_of_udf(from.udf->permissions, is_dir);
            m.uid = m.udf_uid;
            m.gid = m.udf_gid;
        }
    }
    if (from.iso)
        m.iso_date = from.iso->date;
    if (from.joliet)
        m.joliet_date = from.joliet->date;
    if (!m.iso_date)
        m.iso_date = m.joliet_date ? m.joliet_date
                     : m.modified  ? std::optional(isolib::record_date_of(*m.modified))
                     : m.udf_mtime ? std::optional(isolib::record_date_of(*m.udf_mtime))
                                   : std::nullopt;
    if (!m.joliet_date)
        m.joliet_date = m.iso_date;
    if (!m.udf_mtime)
        m.udf_mtime = m.modified   ? m.modified
                      : m.iso_date ? std::optional(isolib::seconds_of(*m.iso_date))
                                   : std::nullopt;
    if (!m.udf_permissions && m.mode)
        m.udf_permissions = udf_of_mode(*m.mode);
    if (!from.udf) {
        m.udf_uid = m.uid;
        m.udf_gid = m.gid;
    }
    return m;
}

void EntryMetadata::apply(isolib::PyCdlib& image, const std::optional<std::string>& iso_path,
                          const std::optional<std::string>& joliet_path,
                          const std::optional<std::string>& udf_path) const
{
    // A folder's own dot record carries what its record in the parent says.
    const auto with_dot = [](DirectoryRecord& r, auto set) {
        set(r);
        if (r.isdir && !r.children.empty() && r.children[0]->is_dot())
            set(*r.children[0]);
    };
    if (iso_path && !iso_path->empty()) {
        each_fragment(image.get_record(isolib::iso_path(*iso_path)).dr, [&](DirectoryRecord& first) {
            with_dot(first, [&](DirectoryRecord& r) {
                if (iso_date)
                    r.date = *iso_date;
                // A new image's root has no Rock Ridge data of its own until given some.
                if (!r.rock_ridge && r.is_dot() && image.has_rock_ridge())
                    r.rock_ridge = std::make_unique<RockRidge>();
                if (RockRidge* rr = r.rock_ridge.get()) {
                    if (mode)
                        rr->set_posix_file_mode(*mode);
                    rr->posix_uid = uid.value_or(rr->posix_uid);
                    rr->posix_gid = gid.value_or(rr->posix_gid);
                    if (modified)
                        rr->set_time(RockRidge::Time::modified, *modified);
                    if (accessed)
                        rr->set_time(RockRidge::Time::accessed, *accessed);
                    if (changed)
                        rr->set_time(RockRidge::Time::changed, *changed);
                }
            });
        });
    }
    if (joliet_path && !joliet_path->empty() && joliet_date) {
        each_fragment(image.get_record(isolib::joliet_path(*joliet_path)).dr, [&](DirectoryRecord& first) {
            with_dot(first, [&](DirectoryRecord& r) { r.date = *joliet_date; });
        });
    }
    if (udf_path && !udf_path->empty()) {
        if (isolib::UDFFileEntry* e = image.get_record(isolib::udf_path(*udf_path)).udf) {
            e->mtime = udf_mtime.value_or(e->mtime);
            e->permissions = udf_permissions.value_or(e->permissions);
            e->uid = udf_uid.value_or(e->uid);
            e->gid = udf_gid.value_or(e->gid);
        }
    }
}
