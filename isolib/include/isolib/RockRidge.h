#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace isolib {

class DirectoryRecord;

// The Rock Ridge (SUSP/RRIP) data of one directory record, parsed from an image or made
// for a new one. Entries a record lacks stay empty. The version is the image's
// (PyCdlib::rock_ridge). Kept small: an image holds one per entry.
class RockRidge {
public:
    // RR entry flag bits (RRIP 1.09, 4.1.1): which entries the record carries.
    static constexpr uint8_t RR_PX = 0x01, RR_PN = 0x02, RR_SL = 0x04, RR_NM = 0x08, RR_CL = 0x10,
                             RR_PL = 0x20, RR_RE = 0x40, RR_TF = 0x80;

    // The Rock Ridge name (NM, continuations joined) as UTF-8 bytes; "" when the record has none.
    const std::string& name() const { return nm; }
    bool is_symlink() const { return has_sl; }
    bool child_link_record_exists() const { return has_cl; }
    bool relocated_record() const { return has_re; }
    bool parent_link_record_exists() const { return has_pl; }
    // The symbolic link's target, components joined with "/" ("" for no link).
    std::string symlink_target() const { return extra ? extra->symlink_target : std::string(); }

    std::string nm;
    std::optional<uint32_t> posix_file_mode;
    uint32_t posix_nlinks = 1, posix_uid = 0, posix_gid = 0;
    uint32_t cl_location = 0, pl_location = 0;
    std::optional<int64_t> mtime;  // unix seconds
    // Access and attribute-change times: most images carry them with every entry, so they live
    // here rather than in Extra (one allocation less per entry).
    std::optional<int64_t> atime, ctime;
    bool has_nm = false;
    bool has_sl = false;
    bool has_cl = false, has_pl = false, has_re = false;
    bool has_rr_entry = false;
    uint8_t rr_flags = 0;  // the RR entry's flags, when the record carried one
    // Relocation links resolved after the tree is read: a CL placeholder points to the relocated
    // directory's own record, and that record points back.
    DirectoryRecord* cl_to_moved_dr = nullptr;
    DirectoryRecord* moved_to_cl_dr = nullptr;

    // Entries few records carry.
    struct Extra {
        std::string symlink_target;
        std::optional<uint32_t> posix_serial;
    };
    std::unique_ptr<Extra> extra;
    Extra& ensure_extra()
    {
        if (!extra)
            extra = std::make_unique<Extra>();
        return *extra;
    }
};

}  // namespace isolib
