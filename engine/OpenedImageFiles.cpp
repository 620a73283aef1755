/*
 * Reads ranges of a shared image stream from a position of its own, and turns short data or a
 * library exception into one error naming the file.
 */
#include "OpenedImageFiles.h"

#include <exception>
#include <utility>

#include <isolib/Errors.h>

OpenedImageFiles::OpenedImageFiles(std::shared_ptr<isolib::Stream> image, Namer name_of)
    : image_(std::move(image)), name_of_(std::move(name_of))
{
}

void OpenedImageFiles::seek(std::uint64_t offset)
{
    // Later reads move pos_ alone, so file_start_ still identifies the file when a read deep
    // inside it fails.
    pos_ = offset;
    file_start_ = offset;
}

size_t OpenedImageFiles::read(void* dst, size_t len)
{
    auto* out = static_cast<unsigned char*>(dst);
    size_t got = 0;
    std::string reason;
    try {
        // The opened image's file is shared with its own reads: every read names its place.
        image_->seek(pos_);
        while (got < len) {
            const size_t k = image_->read(out + got, len - got);
            if (k == 0)
                break;
            // A short read is no failure yet: the loop asks again until len bytes are there or the
            // stream gives 0.
            got += k;
        }
        if (got < len)
            reason = "its data ends " + std::to_string(len - got) + " bytes early";
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!reason.empty()) {
        std::string name = name_of_ ? name_of_(file_start_) : std::string();
        throw isolib::PyCdlibInvalidISO("Cannot read " + (name.empty() ? std::string("a file") : name) +
                                        " from the opened image: " + reason);
    }
    // A failed read throws before this, leaving the position where it was.
    pos_ += got;
    return got;
}

void OpenedImageFiles::write(const void*, size_t)
{
    throw isolib::PyCdlibInternalError("A file of an image is read-only");
}
