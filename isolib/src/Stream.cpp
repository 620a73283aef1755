#include "isolib/Stream.h"

#include "isolib/Errors.h"

namespace isolib {

void Stream::read_exact_at(uint64_t offset, void* dst, size_t len)
{
    seek(offset);
    if (read(dst, len) != len)
        throw PyCdlibInvalidISO("Unexpected end of image reading " + std::to_string(len) + " bytes at offset " +
                                std::to_string(offset));
}

}  // namespace isolib
