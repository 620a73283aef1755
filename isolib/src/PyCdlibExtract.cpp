#include "isolib/PyCdlib.h"

#include <algorithm>

#include "PyCdlibImpl.h"
#include "isolib/RunStream.h"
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
    copy_runs(_file_runs(iso_p, rr_p, joliet_p), blocksize, outfp);
}

void PyCdlib::_udf_get_file_from_iso_fp(Stream& outfp, size_t blocksize, const std::string& path)
{
    copy_runs(_udf_file_runs(path), blocksize, outfp);
}

std::shared_ptr<Stream> PyCdlib::open_file_from_iso(const PathArg& path, std::string label)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    std::vector<DataRun> runs;
    switch (path.kind) {
    case PathKind::udf_path: runs = _udf_file_runs(path.path); break;
    case PathKind::iso_path: runs = _file_runs(path.path, std::nullopt, std::nullopt); break;
    case PathKind::rr_path: runs = _file_runs(std::nullopt, path.path, std::nullopt); break;
    case PathKind::joliet_path: runs = _file_runs(std::nullopt, std::nullopt, path.path); break;
    }
    return std::make_shared<RunStream>(std::move(runs), std::move(label));
}

DataRun PyCdlib::_run_of(const Inode& ino, uint64_t length)
{
    if (const auto* p = std::get_if<LocalFilePath>(&ino.data_fp))
        return {std::make_shared<FileStream>(p->path(), FileStream::Mode::read_source), ino.offset, length};
    const auto* s = std::get_if<std::shared_ptr<Stream>>(&ino.data_fp);
    if (!s || !*s)
        throw PyCdlibInternalError("Data object has no source");
    return {*s, ino.offset, length};
}

std::optional<DataRun> PyCdlib::_boot_catalog_run(const DirectoryRecord& rec) const
{
    if (!eltorito_boot_catalog)
        return std::nullopt;
    for (const Record& r : eltorito_boot_catalog->dirrecords) {
        if (r.dr && r.dr->file_ident == rec.file_ident && r.dr->parent == rec.parent) {
            std::string bytes = eltorito_boot_catalog->record();
            const size_t rem = bytes.size() % logical_block_size;
            if (rem != 0)
                bytes.append(logical_block_size - rem, '\0');
            const uint64_t length = bytes.size();
            return DataRun{std::make_shared<MemoryStream>(std::move(bytes)), 0, length};
        }
    }
    return std::nullopt;
}

std::vector<DataRun> PyCdlib::_file_runs(const OptStr& iso_p, const OptStr& rr_p, const OptStr& joliet_p)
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
    if (auto catalog = _boot_catalog_run(*rec))
        return {std::move(*catalog)};
    if (!rec->inode)
        throw PyCdlibInvalidInput("Cannot write out a file without data");
    if (lies_past_end(rec))
        throw PyCdlibInvalidISO("The file's data lies past the end of the image, which is shorter than it claims");
    return _chain_runs(*rec);
}

std::vector<DataRun> PyCdlib::_chain_runs(DirectoryRecord& first)
{
    std::vector<DataRun> runs;
    size_t guard = 0;
    for (DirectoryRecord* r = &first; r; r = r->data_continuation()) {
        if (++guard > (1u << 20))
            throw PyCdlibInvalidISO("Fragment chain too long");
        if (r->inode)
            runs.push_back(_run_of(*r->inode, r->inode->data_length));
    }
    return runs;
}

std::vector<DataRun> PyCdlib::_udf_file_runs(const std::string& path)
{
    if (!udf_root)
        throw PyCdlibInvalidInput("Cannot fetch a udf_path from a non-UDF ISO");
    auto [ident, entry] = _find_udf_record(path);
    (void)ident;
    if (!entry)
        throw PyCdlibInvalidInput("Cannot get the contents of an empty UDF File Entry");
    // What is no folder is read as the file it is stored as (an entry of type 0, "not specified",
    // say); the caller leaves links and devices out.
    if (entry->is_dir())
        throw PyCdlibInvalidInput("Can only write out a file");
    if (entry->inode) {
        if (entry->get_data_length() == 0)
            return {};
        return {_run_of(*entry->inode, entry->info_len)};
    }
    if (entry->is_embedded) {
        std::string bytes =
            entry->embedded_data.substr(0, size_t(std::min<uint64_t>(entry->embedded_data.size(), entry->info_len)));
        const uint64_t length = bytes.size();
        return {DataRun{std::make_shared<MemoryStream>(std::move(bytes)), 0, length}};
    }
    if (!impl_->image)
        throw PyCdlibInvalidInput("Cannot write out an entry without data");
    std::vector<DataRun> runs;
    runs.reserve(entry->extents.size());
    for (const UdfExtent& e : entry->extents) {
        if (!e.recorded) {
            runs.push_back({nullptr, 0, e.length});
            continue;
        }
        if (e.offset > impl_->image_size || e.length > impl_->image_size - e.offset)
            throw PyCdlibInvalidISO("UDF extent lies past the end of the image");
        runs.push_back({impl_->image, e.offset, e.length});
    }
    return runs;
}

}  // namespace isolib
