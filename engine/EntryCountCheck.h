#pragma once

#include <cstddef>
#include <string>

// Whether an image holds more than `limit` entries (files plus folders, the root not counted) as
// ISOHandler::open_iso lists them. A large image is told apart by a walk over its first directory
// records, without reading it whole; an image near the limit, or one that walk cannot read, is
// opened and counted exactly by a throw-away handler, whose open error then reaches the caller.
bool has_more_entries_than(const std::string& file_path, std::size_t limit);
