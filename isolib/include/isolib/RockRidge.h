#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "isolib/BlockPool.h"

namespace isolib {

class DirectoryRecord;

// The Rock Ridge (SUSP/RRIP) data of one directory record, parsed from an image or made
// for a new one. Entries a record lacks stay empty. The version is the image's
// (PyCdlib::rock_ridge). Kept small: an image holds one per entry.
class RockRidge {
public:
    // An image holds one per entry: they come from a pool of their size.
    static void* operator new(std::size_t n)
    {
        return pool::enabled && n == sizeof(RockRidge) ? pool::shared_pool<sizeof(RockRidge)>().allocate()
                                                       : ::operator new(n);
    }
    static void operator delete(void* p, std::size_t n) noexcept
    {
        if (pool::enabled && n == sizeof(RockRidge))
            pool::shared_pool<sizeof(RockRidge)>().deallocate(p);
        else
            ::operator delete(p);
    }

    // RR entry flag bits (RRIP 1.09, 4.1.1): which entries the record carries.
    static constexpr uint8_t RR_PX = 0x01, RR_PN = 0x02, RR_SL = 0x04, RR_NM = 0x08, RR_CL = 0x10, RR_PL = 0x20,
                             RR_RE = 0x40, RR_TF = 0x80;

    // The Rock Ridge name (NM, continuations joined) as UTF-8 bytes; "" when the record has none.
    const std::string& name() const { return nm; }
    bool is_symlink() const { return has_sl; }
    bool child_link_record_exists() const { return has_cl; }
    bool relocated_record() const { return has_re; }
    bool parent_link_record_exists() const { return has_pl; }
    // The symbolic link's target, components joined with "/" ("" for no link).
    std::string symlink_target() const { return extra ? extra->symlink_target : std::string(); }

    // The PX entry's file mode; none when the record carried no PX entry.
    std::optional<uint32_t> posix_file_mode() const
    {
        return has_mode_ ? std::optional<uint32_t>(posix_file_mode_) : std::nullopt;
    }
    void set_posix_file_mode(uint32_t mode)
    {
        posix_file_mode_ = mode;
        has_mode_ = true;
    }

    // Modification, access and attribute-change times (unix seconds) of the TF entry.
    enum class Time : uint8_t { modified, accessed, changed };
    std::optional<int64_t> time(Time which) const
    {
        const auto i = std::size_t(which);
        if (!((times_present_ >> i) & 1))
            return std::nullopt;
        return (times_present_ >> (i + wide_shift)) & 1 ? extra->wide_times[i] : int64_t(times_[i]);
    }
    void set_time(Time which, int64_t seconds)
    {
        const auto i = std::size_t(which);
        const auto wide = uint8_t(1u << (i + wide_shift));
        // Times of 1901 to 2038 are kept in place; any other moves to Extra.
        if (seconds >= std::numeric_limits<int32_t>::min() && seconds <= std::numeric_limits<int32_t>::max()) {
            times_[i] = int32_t(seconds);
            times_present_ = uint8_t(times_present_ & ~wide);
        } else {
            ensure_extra().wide_times[i] = seconds;
            times_present_ = uint8_t(times_present_ | wide);
        }
        times_present_ = uint8_t(times_present_ | 1u << i);
    }

    // (An image holds one per entry: members ordered by alignment, see the size check below.)
    std::string nm;

private:
    int32_t times_[3] = {0, 0, 0};
    uint32_t posix_file_mode_ = 0;

public:
    uint32_t posix_nlinks = 1, posix_uid = 0, posix_gid = 0;
    uint8_t rr_flags = 0; // the RR entry's flags, when the record carried one
    bool has_nm : 1 = false;
    bool has_sl : 1 = false;
    bool has_cl : 1 = false, has_pl : 1 = false, has_re : 1 = false;
    bool has_rr_entry : 1 = false;
    // AAIP attribute lists (AL): extended attributes or ACLs, MD5 checksums; a save keeps neither.
    bool has_xattrs : 1 = false, has_md5 : 1 = false;

private:
    bool has_mode_ : 1 = false;
    // Bit i: time i is present; bit i + wide_shift: it lies outside int32_t and is kept in Extra.
    static constexpr std::size_t wide_shift = 3;
    uint8_t times_present_ = 0;

public:
    // Relocation (CL / PL / RE): few records take part, so it lives in Extra.
    uint32_t cl_location() const { return extra ? extra->cl_location : 0; }
    uint32_t pl_location() const { return extra ? extra->pl_location : 0; }
    // Resolved after the tree is read: a CL placeholder points to the relocated directory's own
    // record, and that record points back.
    DirectoryRecord* cl_to_moved_dr() const { return extra ? extra->cl_to_moved_dr : nullptr; }
    DirectoryRecord* moved_to_cl_dr() const { return extra ? extra->moved_to_cl_dr : nullptr; }

    // Entries few records carry.
    struct Extra {
        std::string symlink_target;
        std::optional<uint32_t> posix_serial;
        uint32_t cl_location = 0, pl_location = 0;
        DirectoryRecord* cl_to_moved_dr = nullptr;
        DirectoryRecord* moved_to_cl_dr = nullptr;
        int64_t wide_times[3] = {0, 0, 0};
    };
    std::unique_ptr<Extra> extra;
    Extra& ensure_extra()
    {
        if (!extra)
            extra = std::make_unique<Extra>();
        return *extra;
    }
};

#if defined(__x86_64__) && defined(__GLIBCXX__)
static_assert(sizeof(RockRidge) <= 72, "the Rock Ridge data grew: an image holds one per entry");
#endif

} // namespace isolib
