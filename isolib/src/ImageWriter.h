#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "PyCdlibImpl.h"

namespace isolib {

// The size in bytes of an image whose layout is planned, told before its first byte is written; it
// may refuse the write by throwing.
using BeforeFirstByte = std::function<void(uint64_t image_bytes)>;

// Plans the layout of an image (a pure pass that assigns every block) and then streams it front to back.
struct ImageWriter {
    static void write(PyCdlib& iso, Stream& outfp, const ProgressFn& progress, const std::atomic<bool>* stop,
                      const BeforeFirstByte& before_first_byte = {});
};

}  // namespace isolib
