#include "ImageReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "BootCatalogReader.h"
#include "ChildLinks.h"
#include "Codec.h"
#include "TreeReader.h"
#include "isolib/Errors.h"

#if ISOLIB_HAVE_UDF
#include "udf/ByteSource.h"
#endif

namespace isolib {

using namespace codec;

namespace {

#if ISOLIB_HAVE_UDF
// Adapts the image file to the UDF reader's only I/O interface.
struct FileByteSource : udf::ByteSource {
    explicit FileByteSource(const FileStream& f, uint64_t n) : file(f), bytes(n) {}
    uint64_t size() const override { return bytes; }
    void read_exact(uint64_t offset, void* dst, size_t len) const override
    {
        if (offset > bytes || len > bytes - offset || file.pread(offset, dst, len) != len)
            throw PyCdlibInvalidISO("Read past the end of the image at offset " + std::to_string(offset));
    }
    const FileStream& file;
    uint64_t bytes;
};
#endif

std::string field(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

void parse_vd(const uint8_t* s, VolumeDescriptor& vd)
{
    using namespace codec::pvd;
    vd.descriptor_type = s[type_offset];
    vd.version = s[version_offset];
    vd.flags = s[flags_offset];
    vd.system_identifier = field(s + system_identifier_offset, 32);
    vd.volume_identifier = field(s + volume_identifier_offset, 32);
    vd.space_size = read_both_endian_32(s + space_size_offset);
    vd.escape_sequences = field(s + escape_sequences_offset, 32);
    vd.set_size = read_both_endian_16(s + set_size_offset);
    vd.seqnum = read_both_endian_16(s + seqnum_offset);
    vd.log_block_size = read_both_endian_16(s + logical_block_size_offset);
    vd.path_tbl_size = read_both_endian_32(s + path_table_size_offset);
    vd.path_table_location_le = read_le32(s + path_table_l_offset);
    vd.path_table_location_be = read_be32(s + path_table_m_offset);
    vd.volume_set_identifier = field(s + volume_set_identifier_offset, 128);
    vd.publisher_identifier.text = field(s + publisher_identifier_offset, 128);
    vd.preparer_identifier.text = field(s + preparer_identifier_offset, 128);
    vd.application_identifier.text = field(s + application_identifier_offset, 128);
    vd.copyright_file_identifier = field(s + copyright_file_offset, 37);
    vd.abstract_file_identifier = field(s + abstract_file_offset, 37);
    vd.bibliographic_file_identifier = field(s + bibliographic_file_offset, 37);
    vd.volume_creation_date = field(s + creation_date_offset, 17);
    vd.volume_modification_date = field(s + modification_date_offset, 17);
    vd.volume_expiration_date = field(s + expiration_date_offset, 17);
    vd.volume_effective_date = field(s + effective_date_offset, 17);
    vd.file_structure_version = s[file_structure_version_offset];
}

// Whether the root record's extent, counted in blocks of 2048, begins with the root's dot record.
bool root_in_blocks_of_2048(const FileStream& image, uint64_t size, const uint8_t* root34)
{
    using namespace codec::drec;
    const uint32_t extent = read_both_endian_32(root34 + extent_offset);
    return dot_record_at(image, size,
                         folder_records_start(image, size, extent, root34[xattr_length_offset], std::nullopt));
}

// Whether a sector holds what a primary descriptor does where it does: its version, blocks of 2048
// and a root record of 34 bytes that is a folder's.
bool laid_out_as_primary(const uint8_t* s)
{
    const uint8_t* root = s + codec::pvd::root_record_offset;
    static constexpr uint8_t block_2048[4] = {0x00, 0x08, 0x08, 0x00};
    return s[codec::pvd::version_offset] == 1 &&
           std::memcmp(s + codec::pvd::logical_block_size_offset, block_2048, 4) == 0 && root[0] == 34 &&
           ((root[codec::drec::flags_offset] >> DirectoryRecord::FILE_FLAG_DIRECTORY_BIT) & 1) != 0;
}

// A root folder holding nothing but its dot and dotdot records.
std::shared_ptr<DirectoryRecord> empty_root()
{
    auto root = dr::make();
    root->file_ident = std::string(1, '\0');
    root->isdir = true;
    root->is_root = true;
    root->data_length = sector_size;
    root->file_flags = uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT);
    for (int k = 0; k < 2; ++k) {
        auto dot = dr::make();
        dot->file_ident = std::string(1, char(k));
        dot->isdir = true;
        dot->parent = root.get();
        dot->data_length = sector_size;
        root->_add_child(dot, sector_size, false, false);
    }
    return root;
}

} // namespace

void ImageReader::read(PyCdlib& iso, std::shared_ptr<FileStream> image)
{
    auto& impl = *iso.impl_;
    impl.image = image;
    impl.image_size = image->size();
    const uint64_t size = impl.image_size;
    if (size < uint64_t(first_vd_sector + 1) * sector_size)
        throw PyCdlibInvalidISO("The file is not an ISO 9660 image: it is too small to hold one");

    std::vector<uint8_t> sector(sector_size);
    std::optional<std::vector<uint8_t>> pvd_bytes, joliet_bytes, evd_bytes;
    std::optional<uint32_t> catalog_lba;
    bool terminated = false, any_descriptor = false;
    std::optional<std::vector<uint8_t>> stand_in; // a primary whose mark is spoiled, at sector 16
    bool stand_in_stopped = false;                // ... which a reader would take for the last descriptor
    for (uint32_t s = first_vd_sector; s < first_vd_sector + limits::max_vd_sectors; ++s) {
        if ((uint64_t(s) + 1) * sector_size > size)
            break;
        image->pread(uint64_t(s) * sector_size, sector.data(), sector_size);
        const bool marked = std::memcmp(sector.data() + 1, "CD001", 5) == 0;
        if (s == first_vd_sector && (!marked || (sector[0] != VolumeDescriptor::TYPE_PRIMARY &&
                                                 sector[0] != VolumeDescriptor::TYPE_SUPPLEMENTARY))) {
            // Where the primary belongs, a descriptor laid out as one with its type or identifier
            // spoiled: where a Joliet descriptor follows, other readers read the image, and so does
            // this one, through this descriptor.
            if (laid_out_as_primary(sector.data())) {
                stand_in = sector;
                stand_in_stopped = !marked || sector[0] == VolumeDescriptor::TYPE_TERMINATOR;
                if (stand_in_stopped)
                    continue;
            }
        }
        if (!marked)
            break;
        any_descriptor = true;
        const uint8_t type = sector[0];
        if (type == VolumeDescriptor::TYPE_TERMINATOR) {
            terminated = true;
            break;
        }
        if (type == VolumeDescriptor::TYPE_PRIMARY && !pvd_bytes) {
            pvd_bytes = sector;
        } else if (type == VolumeDescriptor::TYPE_SUPPLEMENTARY) {
            VolumeDescriptor probe;
            parse_vd(sector.data(), probe);
            if (probe.joliet_level() > 0 && !joliet_bytes)
                joliet_bytes = sector;
            else if (probe.version == 2 && !evd_bytes)
                evd_bytes = sector;
        } else if (type == VolumeDescriptor::TYPE_BOOT && !catalog_lba) {
            if (std::memcmp(sector.data() + boot::system_identifier_offset, "EL TORITO SPECIFICATION", 23) == 0)
                catalog_lba = read_le32(sector.data() + boot::catalog_pointer_offset);
        }
    }
    (void)terminated; // a missing terminator is a harmless irregularity other readers accept
    if (stand_in && !pvd_bytes && joliet_bytes) {
        impl.read_oddities.push_back(
            std::string("the volume descriptor at sector 16 is not marked as a primary one (") +
            ((*stand_in)[0] == VolumeDescriptor::TYPE_PRIMARY ? std::string("its identifier is not CD001")
                                                              : "its type is " + std::to_string((*stand_in)[0])) +
            "); it was read as the primary");
        pvd_bytes = std::move(stand_in);
    } else if (stand_in_stopped) {
        // Without a Joliet descriptor behind it, such a sector ends the descriptors, as it reads.
        any_descriptor =
            (*stand_in)[0] == VolumeDescriptor::TYPE_TERMINATOR && std::memcmp(stand_in->data() + 1, "CD001", 5) == 0;
        pvd_bytes.reset();
        evd_bytes.reset();
        catalog_lba.reset();
    }
#if ISOLIB_HAVE_UDF
    if (!pvd_bytes) {
        // A UDF-only image: an empty ISO 9660 side, the UDF tree as it is.
        FileByteSource probe(*image, size);
        const bool recognised = udf::has_udf(probe);
        if (recognised || udf::has_udf_anchor(probe)) {
            if (!recognised)
                impl.read_oddities.push_back("the volume recognition sequence at byte 32768 names no UDF descriptor; "
                                             "the UDF volume was read by its anchor");
            iso.pvd = std::make_unique<VolumeDescriptor>();
            iso.pvd->root_dir_record = empty_root();
            iso.iso9660_absent = true;
            impl.udf_volume = udf::UdfVolume::read(probe);
            const std::vector<std::string>& udf_oddities = impl.udf_volume->oddities();
            impl.read_oddities.insert(impl.read_oddities.end(), udf_oddities.begin(), udf_oddities.end());
            iso.udf_root = impl.udf_volume->root();
            iso.udf_revision = impl.udf_volume->revision();
            return;
        }
    }
#endif
    if (!pvd_bytes && !any_descriptor)
        throw PyCdlibInvalidISO("The file is not an ISO 9660 image");
    if (!pvd_bytes)
        throw PyCdlibInvalidISO("The image has no primary volume descriptor");

    iso.pvd = std::make_unique<VolumeDescriptor>();
    parse_vd(pvd_bytes->data(), *iso.pvd);
    // ECMA-119 allows 512, 1024 and 2048 in an image of 2048-byte sectors; this library reads the
    // last. Other readers read the image in 2048 whatever the field says, and so does this one
    // where the root lies where blocks of 2048 put it: then the field cannot be right.
    const uint16_t block_size = iso.pvd->log_block_size;
    if ((block_size == 512 || block_size == 1024) &&
        !root_in_blocks_of_2048(*image, size, pvd_bytes->data() + codec::pvd::root_record_offset))
        throw PyCdlibUnsupported("Unsupported logical block size " + std::to_string(block_size));
    if (block_size != sector_size) {
        impl.read_oddities.push_back("the primary volume descriptor gives a logical block size of " +
                                     std::to_string(block_size) + " bytes; the image was read in blocks of 2048");
        iso.pvd->log_block_size = sector_size;
    }
    iso.logical_block_size = sector_size;

    auto deferred_reader = std::make_shared<TreeReader>(iso, *image, size);
    TreeReader& reader = *deferred_reader;
    reader.image_stream = image;

    if (catalog_lba) {
        // A damaged catalog costs the boot records alone: the files are read as they are.
        auto cat = std::make_unique<EltoritoBootCatalog>();
        impl.boot_catalog_damaged = read_boot_catalog(*image, size, *catalog_lba, *cat);
        if (impl.boot_catalog_damaged.empty()) {
            iso.eltorito_boot_catalog = std::move(cat);
            reader.catalog_extent = *catalog_lba;
            reader.catalog_records = &iso.eltorito_boot_catalog->dirrecords;
        }
    }

    // ISO 9660 tree; Rock Ridge is recognised from the SP entry of the root's dot record.
    {
        const uint8_t* root34 = pvd_bytes->data() + codec::pvd::root_record_offset;
        // Peek the root's first block for an SP entry before reading the tree with Rock Ridge.
        const uint64_t root_extent =
            folder_records_start(*image, size, read_both_endian_32(root34 + codec::drec::extent_offset),
                                 root34[codec::drec::xattr_length_offset], std::nullopt);
        bool try_rr = false;
        if ((root_extent + 1) * sector_size <= size) {
            image->pread(root_extent * sector_size, sector.data(), sector_size);
            const uint8_t rl = sector[0];
            // A first record whose identifier length runs past it is read as a dot record all the same.
            const uint8_t lfi = 33u + sector[32] > rl ? 1 : sector[32];
            const size_t su = 33u + lfi + ((lfi % 2 == 0) ? 1u : 0u);
            if (rl >= su + 7 && sector[su] == 'S' && sector[su + 1] == 'P') {
                reader.rr_signalled = true;
                try_rr = sector[su + 4] == 0xBE && sector[su + 5] == 0xEF;
            }
        }
        try {
            iso.pvd->root_dir_record = reader.read_tree(root34, false, try_rr);
        } catch (const PyCdlibInvalidISO& e) {
            bool other_tree = joliet_bytes.has_value();
#if ISOLIB_HAVE_UDF
            other_tree = other_tree || udf::has_udf(FileByteSource(*image, size));
#endif
            if (!other_tree)
                throw;
            // The Joliet or UDF tree may still show every file: the ISO 9660 one is passed by, empty,
            // with nothing of what was read of it left linked.
            iso.pvd->root_dir_record = empty_root();
            impl.iso9660_unreadable = true;
            iso.inodes.clear();
            impl.past_end.clear();
            if (iso.eltorito_boot_catalog)
                iso.eltorito_boot_catalog->dirrecords.clear();
            reader.rr = false;
            reader.iso_dir_by_extent.clear();
            reader.cl_records.clear();
            reader.re_records.clear();
            impl.read_oddities.push_back(
                std::string("the root folder of the primary volume descriptor cannot be read (") + e.what() +
                "); the image was read through its other names");
        }
        if (reader.drop_unusable_rock_ridge(*iso.pvd->root_dir_record))
            impl.rock_ridge_unreadable = true;
    }
    if (reader.rr) {
        iso.rock_ridge = reader.rr_version.empty() ? "1.09" : reader.rr_version;
        if (!reader.cl_records.empty()) // most trees relocate nothing: no second walk for them
            ChildLinks::resolve(*iso.pvd->root_dir_record, reader.iso_dir_by_extent, impl.rr_refused_links);
        std::unordered_map<const DirectoryRecord*, bool> holders;
        for (DirectoryRecord* re : reader.re_records)
            if (re->parent)
                holders.emplace(re->parent, true);
        for (auto& [holder, unused] : holders) {
            (void)unused;
            bool only_moved = true;
            for (const auto& c : holder->children)
                if (!c->is_dot() && !c->is_dotdot() && !(c->rock_ridge && c->rock_ridge->has_re))
                    only_moved = false;
            if (only_moved)
                impl.rr_hidden.insert(holder);
        }
    }
    if (joliet_bytes) {
        iso.joliet_vd = std::make_unique<VolumeDescriptor>();
        parse_vd(joliet_bytes->data(), *iso.joliet_vd);
        iso.joliet_level = iso.joliet_vd->joliet_level();
        reader.rr = false;
        // Read when first needed (PyCdlib::_joliet_root): an image shown through Rock Ridge or UDF
        // then never holds a second record per entry. The reader waits as long as the image is
        // open: what it no longer needs goes, room and all.
        reader.iso_dir_by_extent = decltype(reader.iso_dir_by_extent)();
        reader.cl_records = decltype(reader.cl_records)();
        reader.re_records = decltype(reader.re_records)();
        const uint8_t* root34 = joliet_bytes->data() + codec::pvd::root_record_offset;
        impl.joliet_root_bytes.assign(root34, root34 + 34);
        impl.joliet_reader = deferred_reader;
        impl.joliet_deferred.store(true, std::memory_order_release);
    }
    if (evd_bytes) {
        iso.enhanced_vd = std::make_unique<VolumeDescriptor>();
        parse_vd(evd_bytes->data(), *iso.enhanced_vd);
        iso.enhanced_vd->root_dir_record = iso.pvd->root_dir_record;
        iso.interchange_level = 4;
    } else {
        iso.interchange_level = 1;
        // Guess the level from the identifiers; it only matters for later additions.
        std::deque<DirectoryRecord*> q{iso.pvd->root_dir_record.get()};
        size_t seen = 0;
        while (!q.empty() && seen < 100000) {
            DirectoryRecord* d = q.front();
            q.pop_front();
            for (const auto& c : d->children) {
                ++seen;
                if (c->is_dot() || c->is_dotdot())
                    continue;
                if (c->file_ident.size() > 14)
                    iso.interchange_level = std::max(iso.interchange_level, 2);
                if (c->is_multi_extent())
                    iso.interchange_level = 3;
                if (c->isdir)
                    q.push_back(c.get());
            }
        }
    }

#if ISOLIB_HAVE_UDF
    FileByteSource src(*image, size);
    if (udf::has_udf(src)) {
        try {
            impl.udf_volume = udf::UdfVolume::read(src);
            // Beside whole ISO 9660 trees, a UDF part that damage cost entries is passed by: the
            // other trees hold them.
            if (!impl.udf_volume->losses().empty()) {
                const UdfLoss& first = impl.udf_volume->losses().front();
                throw PyCdlibInvalidISO("Invalid UDF: " + first.reason + " (at " + first.path + ")");
            }
            iso.udf_root = impl.udf_volume->root();
            iso.udf_revision = impl.udf_volume->revision();
            for (const std::string& odd : impl.udf_volume->oddities())
                impl.read_oddities.push_back(odd);
        } catch (const PyCdlibUnsupported& e) {
            // The ISO 9660 (and Joliet) trees still show the files.
            impl.udf_volume.reset();
            impl.udf_unsupported = e.what();
        } catch (const PyCdlibInvalidISO& e) {
            // A damaged UDF part is passed by as well: it costs no file the other trees hold.
            impl.udf_volume.reset();
            impl.udf_damaged = e.what();
        }
    }
#endif
}

} // namespace isolib
