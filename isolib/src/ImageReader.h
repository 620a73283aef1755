#pragma once

#include "PyCdlibImpl.h"

namespace isolib {

// Reads an image into a PyCdlib: descriptors, trees, Rock Ridge, El Torito, UDF.
struct ImageReader {
    static void read(PyCdlib& iso, std::shared_ptr<FileStream> image);
};

}  // namespace isolib
