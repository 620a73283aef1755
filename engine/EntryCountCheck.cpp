#include "EntryCountCheck.h"

#include "ISOHandler.h"

#include <isolib/EntryCount.h>

bool has_more_entries_than(const std::string& file_path, std::size_t limit)
{
    // Well past the limit, the primary tree alone decides: no other name space or skipped name
    // thins a tree out that much.
    const std::size_t clearly_more = 4 * limit;
    const auto walked = isolib::count_entries_up_to(file_path, clearly_more);
    if (walked && *walked > clearly_more)
        return true;
    ISOHandler counter;
    const auto [listing, files, dirs] = counter.open_iso(file_path);
    return files + dirs > limit;
}
