#pragma once

#include <atomic>

#include "PyCdlibImpl.h"

namespace isolib {

// Plans the layout of an image (a pure pass that assigns every block) and then streams it front to back.
struct ImageWriter {
    static void write(PyCdlib& iso, Stream& outfp, const ProgressFn& progress, const std::atomic<bool>* stop);
};

}  // namespace isolib
