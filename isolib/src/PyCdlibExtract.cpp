#include "isolib/PyCdlib.h"

#include <algorithm>

#include "PyCdlibImpl.h"
#include "isolib/Utils.h"

namespace isolib {

// ---------------------------------------------------------------- reading out

void PyCdlib::get_file_from_iso(const std::filesystem::path& local_path, const PathArg& path, size_t blocksize)
{
    FileStream out(local_path, FileStream::Mode::write_truncate);
    get_file_from_iso_fp(out, path, blocksize);
    out.flush();
}

void PyCdlib::get_file_from_iso_fp(Stream& outfp, const PathArg& path, size_t blocksize)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    switch (path.kind) {
    case PathKind::udf_path: _udf_get_file_from_iso_fp(outfp, blocksize, path.path); break;
    case PathKind::iso_path: _get_file_from_iso_fp(outfp, blocksize, path.path, std::nullopt, std::nullopt); break;
    case PathKind::rr_path: _get_file_from_iso_fp(outfp, blocksize, std::nullopt, path.path, std::nullopt); break;
    case PathKind::joliet_path: _get_file_from_iso_fp(outfp, blocksize, std::nullopt, std::nullopt, path.path); break;
    }
    outfp.flush();
}

void PyCdlib::_get_file_from_iso_fp(Stream& outfp, size_t blocksize, const OptStr& iso_p, const OptStr& rr_p,
                                    const OptStr& joliet_p)
{
    DirectoryRecord* rec = nullptr;
    if (joliet_p) {
        if (!joliet_vd)
            throw PyCdlibInvalidInput("Cannot fetch a joliet_path from a non-Joliet ISO");
        rec = _find_joliet_record(*joliet_p);
    } else if (rr_p) {
        if (rock_ridge.empty())
            throw PyCdlibInvalidInput("Cannot fetch a rr_path from a non-Rock Ridge ISO");
        rec = _find_rr_record(*rr_p);
    } else if (iso_p) {
        rec = _find_iso_record(*iso_p);
    } else {
        throw PyCdlibInternalError("Invalid path passed to get_file_from_iso_fp");
    }
    if (rec->is_dir())
        throw PyCdlibInvalidInput("Cannot write out a directory");
    if (!joliet_p && rec->is_symlink())
        throw PyCdlibInvalidInput("Symlinks have no data associated with them");
    if (eltorito_boot_catalog) {
        for (const Record& r : eltorito_boot_catalog->dirrecords) {
            if (r.dr && r.dr->file_ident == rec->file_ident && r.dr->parent == rec->parent) {
                const std::string& bytes = eltorito_boot_catalog->record();
                outfp.write(bytes.data(), bytes.size());
                utils::zero_pad(outfp, bytes.size(), logical_block_size);
                return;
            }
        }
    }
    if (!rec->inode)
        throw PyCdlibInvalidInput("Cannot write out a file without data");
    if (lies_past_end(rec))
        throw PyCdlibInvalidISO("The file's data lies past the end of the image, which is shorter than it claims");
    size_t guard = 0;
    for (DirectoryRecord* r = rec; r; r = r->data_continuation()) {
        if (++guard > (1u << 20))
            throw PyCdlibInvalidISO("Fragment chain too long");
        if (!r->inode)
            continue;
        InodeOpenData data(*r->inode, logical_block_size);
        utils::copy_data(data.length(), blocksize, data.fp(), outfp);
    }
}

void PyCdlib::_udf_get_file_from_iso_fp(Stream& outfp, size_t blocksize, const std::string& path)
{
    if (!udf_root)
        throw PyCdlibInvalidInput("Cannot fetch a udf_path from a non-UDF ISO");
    auto [ident, entry] = _find_udf_record(path);
    (void)ident;
    if (!entry)
        throw PyCdlibInvalidInput("Cannot get the contents of an empty UDF File Entry");
    if (!entry->is_file())
        throw PyCdlibInvalidInput("Can only write out a file");
    if (entry->inode) {
        if (entry->get_data_length() > 0) {
            InodeOpenData data(*entry->inode, logical_block_size);
            utils::copy_data(entry->info_len, blocksize, data.fp(), outfp);
        }
        return;
    }
    if (entry->is_embedded) {
        outfp.write(entry->embedded_data.data(), std::min<size_t>(entry->embedded_data.size(), entry->info_len));
        return;
    }
    if (!impl_->image)
        throw PyCdlibInvalidInput("Cannot write out an entry without data");
    static const std::vector<uint8_t> zeros(65536, 0);
    for (const UdfExtent& e : entry->extents) {
        if (e.recorded) {
            if (e.offset > impl_->image_size || e.length > impl_->image_size - e.offset)
                throw PyCdlibInvalidISO("UDF extent lies past the end of the image");
            impl_->image->seek(e.offset);
            utils::copy_data(e.length, blocksize, *impl_->image, outfp);
        } else {
            for (uint64_t left = e.length; left > 0;) {
                size_t k = size_t(std::min<uint64_t>(left, zeros.size()));
                outfp.write(zeros.data(), k);
                left -= k;
            }
        }
    }
}

}  // namespace isolib
