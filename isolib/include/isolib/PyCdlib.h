#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "isolib/DirectoryRecord.h"
#include "isolib/Errors.h"
#include "isolib/Inode.h"
#include "isolib/PathArg.h"
#include "isolib/Record.h"
#include "isolib/RunStream.h"
#include "isolib/UDFFileEntry.h"
#include "isolib/Stream.h"
#include "isolib/VolumeDescriptor.h"

namespace isolib {

using OptStr = std::optional<std::string>;

// Progress of a long operation: bytes done, bytes in all.
using ProgressFn = std::function<void(uint64_t done, uint64_t total)>;

// The name keyword of one hard link: `iso_new_path` (with `rr_name`), `joliet_new_path`
// or `udf_new_path`.
struct HardLinkTarget {
    OptStr iso_new_path = std::nullopt;
    OptStr rr_name = std::nullopt;
    OptStr joliet_new_path = std::nullopt;
    OptStr udf_new_path = std::nullopt;
};

// One ISO image: opened from a file or built new, then written.
class PyCdlib {
public:
    PyCdlib();
    virtual ~PyCdlib();
    PyCdlib(const PyCdlib&) = delete;
    PyCdlib& operator=(const PyCdlib&) = delete;

    // ---- whole image ----
    void open(const std::filesystem::path& path);
    // interchange_level 1..4; rock_ridge "1.09" (or "1.10", "1.12"); joliet 3 (1..3); udf "2.60".
    void new_(int interchange_level = 1, OptStr rock_ridge = std::nullopt, std::optional<int> joliet = std::nullopt,
              OptStr udf = std::nullopt);
    // Writes the whole image. progress gets (bytes written, bytes in all); a set *stop ends the
    // write with PyCdlibStopped.
    void write(const std::filesystem::path& path, ProgressFn progress = {}, const std::atomic<bool>* stop = nullptr);
    void write_fp(Stream& outfp, ProgressFn progress = {}, const std::atomic<bool>* stop = nullptr);
    void close();
    bool _initialized = false;

    bool has_joliet() const { return joliet_vd != nullptr; }
    bool has_rock_ridge() const { return !rock_ridge.empty(); }
    bool has_udf() const;
    // False for an image that holds UDF alone: its ISO 9660 side is an empty stand-in.
    bool has_iso9660() const { return pvd != nullptr && !iso9660_absent; }
    // The UDF logical volume identifier of an opened image, as UTF-8; "" otherwise.
    std::string udf_volume_identifier() const;

    // ---- what an opened image cannot give ----
    // Why the opened image's UDF tree, of a kind this library does not read, was passed by so that
    // the image opened through its ISO 9660 trees; "" otherwise.
    std::string udf_unsupported() const;
    // What is wrong with the opened image's UDF tree, which was passed by as damaged so that the image
    // opened through its ISO 9660 trees; "" otherwise.
    std::string udf_damaged() const;
    // What is wrong with the opened image's El Torito boot catalog, whose boot records therefore
    // could not be read (its files were); "" for a sound catalog or none.
    std::string boot_catalog_damaged() const;
    // What damage cost the opened image's UDF tree, where the image holds UDF alone (beside other
    // trees a damaged UDF part is passed by instead, see udf_damaged): the entries left out or read
    // in part, the first of them and how many.
    const std::vector<UdfLoss>& udf_losses() const;
    size_t udf_loss_count() const;
    // Fields of the opened image that could not be right and were read past, as other readers
    // read them (a logical block size other than 2048, a folder length of 0 or past the end), each
    // said in a few words; empty for a sound image.
    const std::vector<std::string>& read_oddities() const;
    // True when the file's data lies, whole or in part, past the end of the image file: an image
    // cut short (an interrupted download) lists such files, but cannot read them.
    bool lies_past_end(const Record& rec) const;
    // Files of the opened image whose data lies past its end; 0 for a whole image.
    size_t files_past_end() const;
    // The opened image's own file, which the data of its plain files lies in; null without one.
    std::shared_ptr<const Stream> opened_file() const;
    // Bytes the volume claims (its descriptor's block count) and bytes the image file holds.
    uint64_t recorded_size() const;
    uint64_t image_file_size() const;
    // The name of the compression of a file compressed in a way this library does not read
    // (a zisofs2 compressor other than zlib); nothing for any other record.
    std::optional<std::string> unsupported_compression(const Record& rec) const;
    // True when the opened image announces Rock Ridge but none of it can be read (a damaged SP
    // entry, one whose skip length misses every entry): the image is read as one without it.
    bool rock_ridge_unreadable() const;
    // True once the Joliet tree was asked for and could not be read.
    bool joliet_unreadable() const;
    // True when the primary descriptor's root cannot be read: its tree is empty, and the Joliet
    // or UDF tree shows the files.
    bool iso9660_unreadable() const;

    // ---- looking up ----
    // The folder's records in library order, dot and dotdot first (for ISO 9660 and Joliet);
    // a multi-extent file is listed once (its first fragment). Rock Ridge paths list the folder
    // as it was made: relocated folders appear in place, the relocation folder is hidden.
    std::vector<Record> list_children(const PathArg& path);
    // The record of a path; throws PyCdlibInvalidInput when the image has none.
    Record get_record(const PathArg& path);
    // The file's whole data into the local file `local_path` (or a stream).
    void get_file_from_iso(const std::filesystem::path& local_path, const PathArg& path, size_t blocksize = 1 << 20);
    void get_file_from_iso_fp(Stream& outfp, const PathArg& path, size_t blocksize = 1 << 20);
    // The file's whole data as a stream that reads the image only when it is itself read
    // (zisofs decoded, fragments joined): a data source for a new image, with no copy in between.
    // The image must stay as it is while the stream is used; `label` names the file should a
    // read fail.
    std::shared_ptr<Stream> open_file_from_iso(const PathArg& path, std::string label);

    // ---- letting go ----
    // Lets go of the records below the folder `path` of an opened image (its entries, and theirs),
    // for a caller that has taken all it needs of them and reads none of them again: a save whose
    // source is closed once it is written. Data already taken (open_file_from_iso) stays readable;
    // the entries' records in the other name space (ISO 9660 beside Joliet) let go of their data.
    // A relocated folder (RRIP) and what holds it stay, for the child link that leads to it. The
    // first call also lets go of the list of data objects (the records hold theirs) and of the trees
    // of the name spaces besides that of `path` that a save does not read: for a path outside UDF,
    // the UDF tree; for a UDF path, the ISO 9660 and Joliet trees. Later look-ups below the folder
    // find nothing.
    void release_folder(const PathArg& path);

    // ---- building ----
    void add_directory(OptStr iso_path = std::nullopt, OptStr joliet_path = std::nullopt,
                       OptStr rr_name = std::nullopt, OptStr udf_path = std::nullopt,
                       std::optional<uint32_t> file_mode = std::nullopt);
    void add_file(const std::filesystem::path& filename, OptStr iso_path = std::nullopt,
                  OptStr joliet_path = std::nullopt, OptStr rr_name = std::nullopt, OptStr udf_path = std::nullopt,
                  std::optional<uint32_t> file_mode = std::nullopt);
    // Same as add_file for the first `length` bytes of an open stream.
    void add_fp(std::shared_ptr<Stream> fp, uint64_t length, OptStr iso_path = std::nullopt,
                OptStr joliet_path = std::nullopt, OptStr rr_name = std::nullopt, OptStr udf_path = std::nullopt,
                std::optional<uint32_t> file_mode = std::nullopt);

    // Same as add_fp for `length` bytes of `fp` from `offset`: many files can share one stream.
    void add_fp_at(std::shared_ptr<Stream> fp, uint64_t offset, uint64_t length, OptStr iso_path = std::nullopt,
                   OptStr joliet_path = std::nullopt, OptStr rr_name = std::nullopt, OptStr udf_path = std::nullopt);

    // ---- overridable operations ----
    // Stores one new file under its names; returns the bytes the image grows by.
    virtual uint64_t _add_fp(FileSource fp, uint64_t length, bool manage_fp, const OptStr& iso_path,
                             const OptStr& rr_name, const OptStr& joliet_path, const OptStr& udf_path,
                             std::optional<uint32_t> file_mode, bool eltorito_catalog);
    // Joliet path (UTF-8) -> {name as UTF-16BE, parent record in the Joliet tree}.
    virtual std::pair<std::string, DirectoryRecord*> _joliet_name_and_parent_from_path(const std::string& joliet_path);
    virtual void _get_file_from_iso_fp(Stream& outfp, size_t blocksize, const OptStr& iso_path, const OptStr& rr_path,
                                       const OptStr& joliet_path);
    virtual void _udf_get_file_from_iso_fp(Stream& outfp, size_t blocksize, const std::string& udf_path);
    // Where a file's data lies, in order; both read-outs above copy these runs.
    virtual std::vector<DataRun> _file_runs(const OptStr& iso_path, const OptStr& rr_path, const OptStr& joliet_path);
    virtual std::vector<DataRun> _udf_file_runs(const std::string& udf_path);
    // Writes one data object into the output at its place; returns the bytes written.
    virtual uint64_t _output_file_data(Stream& outfp, size_t blocksize, Inode& ino);

    // ---- internals the overrides use ----
    // Creates the record (or UDF entry) named by `target`, linked to `ino` (may be null) with
    // `length` bytes; returns the bytes the image grows by for it.
    uint64_t _add_hard_link_to_inode(std::shared_ptr<Inode> ino, uint64_t length, uint32_t file_mode,
                                     bool eltorito_catalog, const HardLinkTarget& target);
    DirectoryRecord* _find_iso_record(const std::string& iso_path);
    // The first `length` bytes of a data object's source from its offset.
    static DataRun _run_of(const Inode& ino, uint64_t length);
    // The record's data and that of the fragments it continues in.
    static std::vector<DataRun> _chain_runs(DirectoryRecord& first);
    // The boot catalog's bytes, padded to a block, when `rec` names the catalog.
    std::optional<DataRun> _boot_catalog_run(const DirectoryRecord& rec) const;
    DirectoryRecord* _find_rr_record(const std::string& rr_path);
    DirectoryRecord* _find_joliet_record(const std::string& joliet_path);
    // The root of the Joliet tree (null without Joliet). An opened image reads that tree here, the
    // first time it is needed: shown through Rock Ridge or UDF, an image never holds its records.
    // Throws PyCdlibInvalidISO, each time, when that tree cannot be read.
    DirectoryRecord* _joliet_root();
    // The Joliet tree for a look that keeps nothing of it (a count, a walk). Where _joliet_root()
    // has not read it yet, it is read apart: its records join no data object or list of the
    // image, it goes with the last copy of the pointer, and _joliet_root() reads it again when
    // it is needed. Null without Joliet; throws as _joliet_root() does.
    std::shared_ptr<DirectoryRecord> _joliet_tree_apart();
    // {identifier, entry}; the entry is null when absent.
    std::pair<std::string, UDFFileEntry*> _find_udf_record(const std::string& udf_path);

    // ---- image state ----
    std::unique_ptr<VolumeDescriptor> pvd;           // null while no image is held
    std::unique_ptr<VolumeDescriptor> joliet_vd;     // null without Joliet
    std::unique_ptr<VolumeDescriptor> enhanced_vd;   // level 4 (ISO 9660:1999) only
    std::unique_ptr<EltoritoBootCatalog> eltorito_boot_catalog;
    std::vector<std::shared_ptr<Inode>> inodes;
    int interchange_level = 1;
    std::string rock_ridge;                          // "" without Rock Ridge, else its version
    int joliet_level = 0;
    uint32_t logical_block_size = 2048;
    UDFFileEntry* udf_root = nullptr;                // null without UDF
    uint16_t udf_revision = 0;
    bool iso9660_absent = false;                     // opened image without a primary descriptor
    bool _track_writes = false;
    std::vector<std::pair<uint64_t, uint64_t>> _write_check_list;

private:
    std::shared_ptr<DirectoryRecord> _read_joliet_tree(bool keep);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    // Parts of release_folder: the folders found last are forgotten; the records below `dir` go;
    // what names `rec` or a record below it elsewhere (indexes, sets, links from data objects and
    // child links) lets go of them.
    void _forget_found_folders();
    void _release_children(DirectoryRecord& dir);
    void _unlink_released(DirectoryRecord& rec);
    friend struct ImageReader;
    friend class TreeReader;
    friend struct ImageWriter;
};

}  // namespace isolib
