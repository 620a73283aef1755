#pragma once

// Path and record helpers shared by the image object's operation files.
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "RockRidgeWriter.h"
#include "isolib/DirectoryRecord.h"
#include "isolib/Errors.h"
#include "isolib/RockRidge.h"
#include "isolib/Utils.h"

namespace isolib::helpers {

inline constexpr uint32_t default_dir_mode = 040555;

inline DirectoryRecordDate now_date()
{
    std::time_t t = utils::current_time();
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {uint8_t(tm.tm_year), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday), uint8_t(tm.tm_hour),
            uint8_t(tm.tm_min), uint8_t(tm.tm_sec), 0};
}

inline void require_absolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        throw PyCdlibInvalidInput("Must be a path starting with /");
}

// Position of the child named `ident` in a folder, children.size() when there is none. Records read
// from other writers' images are sorted into our order as they are linked in, so a binary search is
// enough.
inline size_t child_position_by_ident(const DirectoryRecord& dir, const std::string& ident, bool joliet)
{
    auto it = std::lower_bound(dir.children.begin(), dir.children.end(), ident,
                               [joliet](const std::shared_ptr<DirectoryRecord>& a, const std::string& b) {
                                   return DirectoryRecord::ident_before(a->file_ident, a->is_joliet, b, joliet);
                               });
    // Every _add_child keeps children in this order, and the order is total (only equal identifiers
    // compare equal), so the search finds the first record of the name. (A scan of all children
    // after a miss made adding n files to one folder cost n * n / 2 comparisons.)
    if (it != dir.children.end() && (*it)->file_ident == ident && !(*it)->is_dot() && !(*it)->is_dotdot())
        return size_t(it - dir.children.begin());
    return dir.children.size();
}

inline DirectoryRecord* child_by_ident(const DirectoryRecord& dir, const std::string& ident, bool joliet)
{
    const size_t at = child_position_by_ident(dir, ident, joliet);
    return at < dir.children.size() ? dir.children[at].get() : nullptr;
}

inline std::shared_ptr<DirectoryRecord> make_dir_record(const std::string& ident, bool joliet, DirectoryRecordDate date)
{
    auto d = dr::make();
    d->file_ident = ident;
    d->isdir = true;
    d->is_joliet = joliet;
    d->file_flags = uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT);
    d->data_length = 2048;
    d->date = date;
    return d;
}

inline std::unique_ptr<RockRidge> make_rr(const std::string& version, const std::string& name, uint32_t mode)
{
    auto rr = std::make_unique<RockRidge>();
    (void)version;
    rr->nm = name;
    rr->has_nm = !name.empty();
    rr->set_posix_file_mode(mode);
    return rr;
}

// Adds the dot and dotdot records to a new folder record.
inline void add_dot_entries(DirectoryRecord& dir, DirectoryRecord* parent_dir, const std::string& rr_version,
                            uint32_t lbs)
{
    for (int k = 0; k < 2; ++k) {
        auto d = make_dir_record(std::string(1, char(k)), dir.is_joliet, dir.date);
        d->parent = &dir;
        d->data_length = (k == 0 || !parent_dir ? dir : *parent_dir).data_length;
        if (!rr_version.empty() && !dir.is_joliet) {
            d->rock_ridge = make_rr(rr_version, "", default_dir_mode);
            const auto kind = (k == 0 && dir.is_root) ? rrw::Kind::root_dot : (k == 0 ? rrw::Kind::dot : rrw::Kind::dotdot);
            d->susp_len = uint8_t(rrw::plan(kind, rr_version, 34, 0).inline_len);
        }
        dir._add_child(d, lbs, false, false);
    }
}

}  // namespace isolib::helpers
