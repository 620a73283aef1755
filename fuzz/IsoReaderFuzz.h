#pragma once

#include <cstddef>
#include <cstdint>

// Opens `size` bytes as an image, walks every name space it offers and reads every file.
// Library errors are expected and swallowed; anything else (a crash, a hang, a sanitizer
// report) is a fault in the reader.
void fuzz_iso_reader(const uint8_t* data, size_t size);
