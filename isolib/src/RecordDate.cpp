#include "isolib/RecordDate.h"

#include <ctime>

namespace isolib {

DirectoryRecordDate record_date_of(int64_t seconds)
{
    std::tm tm{};
    const std::time_t t = std::time_t(seconds);
    if (gmtime_r(&t, &tm) == nullptr || tm.tm_year < 0)
        return {};
    if (tm.tm_year > 255)
        return {255, 12, 31, 23, 59, 59, 0};
    return {uint8_t(tm.tm_year),
            uint8_t(tm.tm_mon + 1),
            uint8_t(tm.tm_mday),
            uint8_t(tm.tm_hour),
            uint8_t(tm.tm_min),
            uint8_t(tm.tm_sec),
            0};
}

int64_t seconds_of(const DirectoryRecordDate& date)
{
    std::tm tm{};
    tm.tm_year = date.years_since_1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = date.hour;
    tm.tm_min = date.minute;
    tm.tm_sec = date.second;
    return int64_t(timegm(&tm)) - int64_t(date.gmtoffset) * 15 * 60;
}

} // namespace isolib
