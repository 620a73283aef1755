#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <isolib/Stream.h>

// The one reader through which a new image takes every plain file of an opened image (data
// stored whole in the image's own file, not compressed): each file is a range of it, so a save
// of many files holds no reader per file. A file that can no longer be read (the image was cut
// short or changed since it was opened) fails the read with isolib::PyCdlibInvalidISO naming it:
// `name_of` gives the shown path of the file whose data holds a byte of the image, asked only
// then. Read by one writer at a time, a file from its start: a seek starts a file.
class OpenedImageFiles : public isolib::Stream {
public:
    using Namer = std::function<std::string(std::uint64_t offset)>;
    OpenedImageFiles(std::shared_ptr<isolib::Stream> image, Namer name_of);

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(std::uint64_t offset) override;
    std::uint64_t tell() const override { return pos_; }
    std::uint64_t size() const override { return image_->size(); }

    const isolib::Stream* image() const { return image_.get(); }

private:
    std::shared_ptr<isolib::Stream> image_;
    Namer name_of_;
    std::uint64_t pos_ = 0;
    std::uint64_t file_start_ = 0; // where the file being read begins
};
