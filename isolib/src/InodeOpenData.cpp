#include "isolib/InodeOpenData.h"

#include "isolib/Errors.h"
#include "isolib/FileStream.h"

namespace isolib {

InodeOpenData::InodeOpenData(Inode& ino, uint32_t /*logical_block_size*/) : length_(ino.data_length)
{
    if (const auto* p = std::get_if<LocalFilePath>(&ino.data_fp)) {
        owned_ = std::make_unique<FileStream>(p->path(), FileStream::Mode::read_source);
        fp_ = owned_.get();
    } else if (const auto* s = std::get_if<std::shared_ptr<Stream>>(&ino.data_fp)) {
        if (!*s)
            throw PyCdlibInternalError("Data object has no source");
        fp_ = s->get();
    } else {
        throw PyCdlibInternalError("Data object has no source");
    }
    fp_->seek(ino.offset);
}

InodeOpenData::~InodeOpenData() = default;

}  // namespace isolib
