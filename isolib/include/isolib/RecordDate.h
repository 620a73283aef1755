#pragma once

#include <cstdint>

#include "isolib/DirectoryRecord.h"

namespace isolib {

// The record date of unix seconds, in UTC; clamped to the years 1900 to 2155 it can hold.
DirectoryRecordDate record_date_of(int64_t seconds);
// Unix seconds of a record date, its time zone offset applied.
int64_t seconds_of(const DirectoryRecordDate& date);

} // namespace isolib
