#include "isolib/PyCdlib.h"

#include <random>

#include "ImageWriter.h"
#include "PyCdlibImpl.h"
#include "WriteRoom.h"
#include "isolib/Utils.h"

namespace isolib {

// ---------------------------------------------------------------- writing

void PyCdlib::write(const std::filesystem::path& path, ProgressFn progress, const std::atomic<bool>* stop)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    if (impl_->image) {
        std::error_code ec;
        if (std::filesystem::equivalent(path, impl_->image->path(), ec))
            throw PyCdlibInvalidInput("Cannot write an image over the image it is read from");
    }
    // Written beside the target and moved over it at the end, so that a failed or stopped write
    // leaves an existing file as it was. The part file's name is short and its own, so that a
    // target name of the longest length still has one.
    static std::atomic<unsigned> writes{0};
    const std::filesystem::path tmp =
        path.parent_path() / (".isolib-" + std::to_string(std::random_device{}() % 1000000u) + "-" +
                              std::to_string(writes++) + ".part");
    // The file this one replaces gives its room back only once the new one is written whole (and,
    // when it is the image being read, not before that is closed): the new image needs all its room.
    bool room_checked = false;
    const auto check = [&](uint64_t image_bytes) {
        check_room(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), image_bytes);
        room_checked = true;
    };
    try {
        {
            FileStream out(tmp, FileStream::Mode::write_truncate);
            _joliet_root();  // an opened image writes its Joliet tree too
            ImageWriter::write(*this, out, progress, stop, check);
            out.flush();
        }
        std::error_code ec;
        std::filesystem::rename(tmp, path, ec);
        if (ec)
            throw PyCdlibIOError("Cannot move the written image to '" + path.string() + "': " + ec.message());
    } catch (const PyCdlibDiskFull&) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        // The part file is ours: the user knows the image by the name they gave.
        if (room_checked)
            throw PyCdlibDiskFull::while_writing(path.string());
        throw;
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
}

void PyCdlib::write_fp(Stream& outfp, ProgressFn progress, const std::atomic<bool>* stop)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    _joliet_root();  // an opened image writes its Joliet tree too
    ImageWriter::write(*this, outfp, progress, stop);
}

uint64_t PyCdlib::_output_file_data(Stream& outfp, size_t blocksize, Inode& ino)
{
    const std::optional<uint32_t> extent = ino.extent_location();
    if (!extent)
        throw PyCdlibInternalError("Invalid extent location");
    const uint64_t start = uint64_t(*extent) * logical_block_size;
    outfp.seek(start);
    InodeOpenData data(ino, logical_block_size);
    utils::copy_data(data.length(), blocksize, data.fp(), outfp);
    utils::zero_pad(outfp, data.length(), logical_block_size);
    const uint64_t end = outfp.tell();
    if (_track_writes)
        _write_check_list.emplace_back(start, end - 1);
    return end - start;
}

}  // namespace isolib
