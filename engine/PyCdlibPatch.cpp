/*
 * Overrides how the library adds, finds and writes file data, mainly for files too long for one
 * directory record. Adding cuts a source into fragments, each with its own inode and directory
 * records, while UDF gets one entry for the whole length. Reading gathers the fragments again as a
 * list of data runs in disk order. Writing goes by the extents of the records linked to an inode,
 * so that data shared by several records is stored once per extent.
 */
#include "PyCdlibPatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <isolib/BlockPool.h>
#include <isolib/Errors.h>
#include <isolib/UDFFileEntry.h>
#include <isolib/Utils.h>

using isolib::DirectoryRecord;
using isolib::PyCdlibInternalError;
using isolib::PyCdlibInvalidInput;

// ---------------------------------------------------------------- Patch_DirectoryRecord

std::shared_ptr<DirectoryRecord> Patch_DirectoryRecord::make()
{
    return isolib::pool::make_shared<Patch_DirectoryRecord>();
}

// ---------------------------------------------------------------- Patch_PyCdlib

Patch_PyCdlib::Patch_PyCdlib()
{
    // From now on every record the library makes, for any image object, is of the override type.
    isolib::dr::install(&Patch_DirectoryRecord::make);
}

// Adds one file under the given paths and returns the data length plus whatever the link calls
// report as added. The path, mode and size checks come first, so input refused by them leaves no
// inode or record behind.
uint64_t Patch_PyCdlib::_add_fp(isolib::FileSource fp, uint64_t length, bool manage_fp, const isolib::OptStr& iso_p,
                                const isolib::OptStr& rr_name, const isolib::OptStr& joliet_p,
                                const isolib::OptStr& udf_p, std::optional<uint32_t> file_mode, bool eltorito_catalog)
{
    if (!iso_p && !joliet_p && !udf_p)
        throw PyCdlibInvalidInput("At least one of 'iso_path', 'joliet_path', or 'udf_path' must be provided");

    // Stays 0 on an image without Rock Ridge, which has no place for a file mode.
    uint32_t mode = 0;
    if (file_mode) {
        if (rock_ridge.empty())
            throw PyCdlibInvalidInput("Can only specify a file mode for Rock Ridge ISOs");
        mode = *file_mode;
    } else if (!rock_ridge.empty()) {
        mode = DEFAULT_FILE_MODE;
        // An open file gives its own mode; a path or a source without a descriptor gets the default.
        if (const auto* s = std::get_if<std::shared_ptr<isolib::Stream>>(&fp); s && *s && (*s)->fileno() >= 0) {
            struct stat st {};
            if (::fstat((*s)->fileno(), &st) != 0)
                throw isolib::PyCdlibIOError("Cannot read the status of the source file");
            mode = uint32_t(st.st_mode);
        }
    }

    // 0xFFFFFFFF is the largest length a 32-bit field holds, so a file of exactly that size still
    // passes at any level.
    if (length > 0xFFFFFFFFULL && interchange_level < 3)
        throw PyCdlibInvalidInput("File sizes for interchange level < 3 must be less than 4GiB");

    const bool has_source = !std::holds_alternative<std::monostate>(fp);
    uint64_t left = length, offset = 0, total = 0;
    std::vector<std::shared_ptr<isolib::Inode>> made;
    bool first_pass = true;
    // The first pass runs even for length 0, so an empty file still gets its records. A length of
    // FRAGMENT_SIZE + 10 takes two passes: FRAGMENT_SIZE bytes at offset 0, then 10 bytes at
    // offset FRAGMENT_SIZE.
    while (left > 0 || first_pass) {
        first_pass = false;
        const uint64_t this_len = std::min(left, FRAGMENT_SIZE);
        std::shared_ptr<isolib::Inode> ino;
        if (has_source) {
            // Every fragment reads the same source from its own offset. Without a source the inode
            // stays null, and the records are linked with a length alone.
            ino = isolib::pool::make_shared<isolib::Inode>();
            ino->new_(this_len, fp, manage_fp, offset);
            made.push_back(ino);
        }
        total += this_len;
        if (iso_p && !iso_p->empty())
            total += _add_hard_link_to_inode(ino, this_len, mode, eltorito_catalog,
                                             {.iso_new_path = iso_p, .rr_name = rr_name});
        if (joliet_p && !joliet_p->empty())
            total += _add_hard_link_to_inode(ino, this_len, mode, eltorito_catalog, {.joliet_new_path = joliet_p});
        if (ino)
            inodes.push_back(ino);
        left -= this_len;
        offset += this_len;
    }
    // Done once after the loop, with the full length and the first fragment's inode, because the
    // fragments are to be read as one contiguous piece. has_source also guarantees that made is
    // not empty, as the loop runs at least once.
    if (udf_p && !udf_p->empty() && has_source)
        total += _add_hard_link_to_inode(made.front(), length, mode, eltorito_catalog, {.udf_new_path = udf_p});
    return total;
}

// Checks that the path names a file with readable data, then leaves the runs to the base class. An
// entry of length 0 passes without any data.
std::vector<isolib::DataRun> Patch_PyCdlib::_udf_file_runs(const std::string& udf_p)
{
    if (udf_root == nullptr)
        throw PyCdlibInvalidInput("Cannot fetch a udf_path from a non-UDF ISO");
    isolib::UDFFileEntry* entry = _find_udf_record(udf_p).second;
    if (entry == nullptr)
        throw PyCdlibInvalidInput("Cannot get the contents of an empty UDF File Entry");
    // An entry of type 0 ("not specified") is read as the file it is stored as, as other readers do.
    if (entry->is_dir())
        throw PyCdlibInvalidInput("Can only write out a file");
    // Entries read from an image name their bytes by extents, not by a data object.
    if (!entry->inode && entry->extents.empty() && !entry->is_embedded && entry->info_len != 0)
        throw PyCdlibInvalidInput("Cannot write out an entry without data");
    // The whole recorded length from the first fragment's start: the fragments are contiguous.
    return PyCdlib::_udf_file_runs(udf_p);
}

// Splits a Joliet path into its last name, returned in big-endian UTF-16 as Joliet records store
// it, and the record of its folder. The length is checked on the UTF-8 text, before the
// conversion.
std::pair<std::string, DirectoryRecord*> Patch_PyCdlib::_joliet_name_and_parent_from_path(const std::string& joliet_p)
{
    const std::string name = isolib::utils::last_name(joliet_p);
    if (isolib::utils::utf8_length(name) > JOLIET_NAME_LIMIT)
        throw PyCdlibInvalidInput("Joliet names can be a maximum of 64 characters");
    DirectoryRecord* parent_rec = _find_joliet_record(isolib::utils::parent_path(joliet_p));
    return {isolib::utils::utf8_to_utf16be(name), parent_rec};
}

// Finds the data runs of one file. The first path given wins, in the order Joliet, Rock Ridge, ISO
// 9660; the others are then ignored.
std::vector<isolib::DataRun> Patch_PyCdlib::_file_runs(const isolib::OptStr& iso_p, const isolib::OptStr& rr_p,
                                                       const isolib::OptStr& joliet_p)
{
    DirectoryRecord* found = nullptr;
    if (joliet_p) {
        if (!joliet_vd)
            throw PyCdlibInvalidInput("Cannot fetch a joliet_path from a non-Joliet ISO");
        found = _find_joliet_record(*joliet_p);
    } else if (rr_p) {
        if (rock_ridge.empty())
            throw PyCdlibInvalidInput("Cannot fetch a rr_path from a non-Rock Ridge ISO");
        found = _find_rr_record(*rr_p);
        // The root has no parent and so no siblings to search.
        if (found->parent != nullptr && found->rock_ridge) {
            // Same-named Rock Ridge siblings longer than one extent together are fragments of one file.
            const std::string name = found->rock_ridge->name();
            // The folder's Rock Ridge list is sorted by name: a search, not a walk, so that
            // extracting every file of a huge folder stays linear.
            const auto& named = found->parent->rr_children();
            auto it = std::lower_bound(named.begin(), named.end(), name, [](DirectoryRecord* r, const std::string& n) {
                // A record without Rock Ridge counts as not less than any name, so the search
                // holds only if such records come after the named ones.
                return r->rock_ridge && r->rock_ridge->name() < n;
            });
            std::vector<DirectoryRecord*> siblings;
            for (; it != named.end() && (*it)->rock_ridge && (*it)->rock_ridge->name() == name; ++it)
                siblings.push_back(*it);
            if (siblings.size() >= 2) {
                std::stable_sort(siblings.begin(), siblings.end(), [](DirectoryRecord* a, DirectoryRecord* b) {
                    // Extent order is the order of the fragments in the file; a record without an
                    // extent sorts as 0.
                    return a->extent_location().value_or(0) < b->extent_location().value_or(0);
                });
                uint64_t sum = 0;
                for (DirectoryRecord* s : siblings)
                    sum += s->get_data_length();
                // Two siblings of 3 GiB each exceed 32 bits together and are joined into one file.
                // Two of 1 GiB each do not, and the record found is then handled alone below.
                if (sum > 0xFFFFFFFFULL) {
                    std::vector<isolib::DataRun> runs;
                    for (DirectoryRecord* s : siblings)
                        if (s->inode)
                            runs.push_back(_run_of(*s->inode, s->inode->data_length));
                    return runs;
                }
            }
        }
    } else if (iso_p) {
        found = _find_iso_record(*iso_p);
    } else {
        throw PyCdlibInternalError("Invalid path passed to get_file_from_iso_fp");
    }

    if (found->is_dir())
        throw PyCdlibInvalidInput("Cannot write out a directory");
    if (!joliet_p && found->is_symlink())
        throw PyCdlibInvalidInput("Symlinks have no data associated with them");

    // Asked before the inode check, so that a boot catalog is delivered whether or not its record
    // has an inode.
    if (auto catalog = _boot_catalog_run(*found))
        return {std::move(*catalog)};
    if (!found->inode)
        throw PyCdlibInvalidInput("Cannot write out a file without data");
    return _chain_runs(*found);
}

// Writes the data of an inode at each distinct extent its directory records name, and returns the
// bytes written, padding included. With fewer than two directory records there is nothing to tell
// apart, and the base class does the work.
uint64_t Patch_PyCdlib::_output_file_data(isolib::Stream& outfp, size_t blocksize, isolib::Inode& ino)
{
    std::vector<DirectoryRecord*> records;
    for (const isolib::InodeLink& link : ino.linked_records)
        if (link.record.dr != nullptr)
            records.push_back(link.record.dr);
    if (records.size() < 2)
        return PyCdlib::_output_file_data(outfp, blocksize, ino);

    // Longest first: of several records at one extent, the first is the one written and the rest
    // are skipped by the set below.
    std::stable_sort(records.begin(), records.end(), [](const DirectoryRecord* a, const DirectoryRecord* b) {
        return a->get_data_length() > b->get_data_length();
    });

    uint64_t written = 0;
    // Records that share one extent (the ISO 9660 and Joliet views of a file) get one copy there.
    std::set<uint32_t> done;
    for (DirectoryRecord* rec : records) {
        const std::optional<uint32_t> extent = rec->extent_location();
        if (!extent)
            throw PyCdlibInternalError("Invalid extent location");
        if (!done.insert(*extent).second)
            continue;
        outfp.seek(uint64_t(*extent) * logical_block_size);
        const uint64_t start = outfp.tell();
        {
            isolib::InodeOpenData data(*rec->inode, logical_block_size);
            isolib::utils::copy_data(data.length(), blocksize, data.fp(), outfp);
            // Fills the last block: with 2048-byte blocks, 5000 bytes of data get 1144 zeros and
            // end at 6144.
            isolib::utils::zero_pad(outfp, data.length(), logical_block_size);
        }
        const uint64_t end = outfp.tell();
        // The checked ranges include their last byte, hence end - 1: a write from 204800 up to
        // 210944 is noted as 204800 to 210943.
        if (_track_writes)
            _write_check_list.emplace_back(start, end - 1);
        written += end - start;
    }
    return written;
}
