#pragma once

// Rock Ridge entries written for the records of a new image (SUSP 1.12 / RRIP 1.09).
#include <cstdint>
#include <string>

#include "isolib/DirectoryRecord.h"

namespace isolib::rrw {

enum class Kind { root_dot, dot, dotdot, entry };

// Bytes of the entries that stay in the record itself (with the pad that makes the record even)
// and of those moved to a continuation area.
struct Sizes {
    uint32_t inline_len = 0;
    uint32_t ce_len = 0;  // 0: no continuation area
};

Sizes plan(Kind kind, const std::string& version, uint32_t base_record_len, size_t name_len);
// The record's system use bytes; ce_* name its continuation area when plan() gave one.
std::string inline_entries(Kind kind, const std::string& version, const RockRidge& rr, const DirectoryRecordDate& date,
                           uint32_t nlinks, uint32_t base_record_len, uint32_t ce_loc, uint32_t ce_off);
std::string ce_entries(Kind kind, const std::string& version, const RockRidge& rr, uint32_t base_record_len);

}  // namespace isolib::rrw
