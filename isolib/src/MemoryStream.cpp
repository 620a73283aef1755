#include "isolib/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace isolib {

size_t MemoryStream::read(void* dst, size_t len)
{
    if (pos_ >= data_.size())
        return 0;
    size_t n = std::min<uint64_t>(len, data_.size() - pos_);
    std::memcpy(dst, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

void MemoryStream::write(const void* src, size_t len)
{
    if (pos_ + len > data_.size())
        data_.resize(pos_ + len, '\0');
    std::memcpy(data_.data() + pos_, src, len);
    pos_ += len;
}

}  // namespace isolib
