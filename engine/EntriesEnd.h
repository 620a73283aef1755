#pragma once

#include <cstdint>

namespace isolib {
class PyCdlib;
}

// Where the last extent of the opened image's entries ends, in bytes: the files and folders of
// its ISO 9660, Joliet and UDF trees, as far as each lies inside the image file. What a volume
// size recorded too small leaves past the volume up to there is the entries' own data.
std::uint64_t entries_end(isolib::PyCdlib& image);
