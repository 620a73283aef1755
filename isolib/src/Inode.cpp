#include "isolib/Inode.h"

#include "isolib/Errors.h"

namespace isolib {

void Inode::new_(uint64_t length, FileSource source, bool manage, uint64_t off)
{
    data_length = length;
    data_fp = std::move(source);
    manage_fp = manage;
    offset = off;
}

void Inode::parse(uint32_t ext, uint64_t length, std::shared_ptr<Stream> image, uint32_t logical_block_size)
{
    data_length = length;
    data_fp = std::move(image);
    manage_fp = false;
    extent = ext;
    offset = uint64_t(ext) * logical_block_size;
}

}  // namespace isolib
