#include "isolib/PyCdlib.h"

#include <sys/stat.h>

#include "ImageReader.h"
#include "PyCdlibHelpers.h"
#include "PyCdlibImpl.h"
#include "TreeReader.h"
#include "ZisofsStream.h"
#include "isolib/Utils.h"

namespace isolib {

using namespace helpers;

PyCdlib::PyCdlib() : impl_(std::make_unique<Impl>())
{
}
PyCdlib::~PyCdlib() = default;

bool PyCdlib::has_udf() const
{
    return udf_root != nullptr;
}

namespace {

const Inode* inode_of(const Record& rec)
{
    return rec.dr ? rec.dr->inode.get() : nullptr;
}

} // namespace

bool PyCdlib::lies_past_end(const Record& rec) const
{
    if (impl_->past_end.empty() || !rec.dr)
        return false;
    size_t guard = 0;
    for (const DirectoryRecord* r = rec.dr; r && ++guard <= (1u << 20); r = r->data_continuation())
        if (r->inode && impl_->past_end.count(r->inode.get()) > 0)
            return true;
    return false;
}

std::string PyCdlib::udf_unsupported() const
{
    return impl_->udf_unsupported;
}

std::string PyCdlib::udf_damaged() const
{
    return impl_->udf_damaged;
}

std::string PyCdlib::boot_catalog_damaged() const
{
    return impl_->boot_catalog_damaged;
}

bool PyCdlib::rock_ridge_unreadable() const
{
    return impl_->rock_ridge_unreadable;
}

bool PyCdlib::joliet_unreadable() const
{
    return impl_->joliet_failed.load(std::memory_order_acquire);
}

bool PyCdlib::iso9660_unreadable() const
{
    return impl_->iso9660_unreadable;
}

const std::vector<std::string>& PyCdlib::read_oddities() const
{
    return impl_->read_oddities;
}

size_t PyCdlib::files_past_end() const
{
    return impl_->past_end.size();
}

std::shared_ptr<const Stream> PyCdlib::opened_file() const
{
    return impl_->image;
}

uint64_t PyCdlib::recorded_size() const
{
    return pvd && !iso9660_absent ? uint64_t(pvd->space_size) * logical_block_size : impl_->image_size;
}

uint64_t PyCdlib::image_file_size() const
{
    return impl_->image_size;
}

std::optional<std::string> PyCdlib::unsupported_compression(const Record& rec) const
{
    const Inode* ino = inode_of(rec);
    if (!ino)
        return std::nullopt;
    if (const auto* s = std::get_if<std::shared_ptr<Stream>>(&ino->data_fp))
        if (const auto* z = dynamic_cast<const ZisofsStream*>(s->get()); z && !z->entry().algorithm_known())
            return z->entry().algorithm_name();
    return std::nullopt;
}

std::string PyCdlib::udf_volume_identifier() const
{
#if ISOLIB_HAVE_UDF
    if (impl_ && impl_->udf_volume)
        return impl_->udf_volume->logical_volume_identifier();
#endif
    return {};
}

const std::vector<UdfLoss>& PyCdlib::udf_losses() const
{
#if ISOLIB_HAVE_UDF
    if (impl_ && impl_->udf_volume)
        return impl_->udf_volume->losses();
#endif
    static const std::vector<UdfLoss> none;
    return none;
}

size_t PyCdlib::udf_loss_count() const
{
#if ISOLIB_HAVE_UDF
    if (impl_ && impl_->udf_volume)
        return impl_->udf_volume->loss_count();
#endif
    return 0;
}

void PyCdlib::open(const std::filesystem::path& path)
{
    if (_initialized)
        throw PyCdlibInvalidInput("This object already has an ISO; either close it or create a new object");
    auto f = std::make_shared<FileStream>(path, FileStream::Mode::read);
    try {
        ImageReader::read(*this, f);
    } catch (...) {
        close();
        throw;
    }
    _initialized = true;
}

DirectoryRecord* PyCdlib::_joliet_root()
{
    return _read_joliet_tree(true).get();
}

std::shared_ptr<DirectoryRecord> PyCdlib::_joliet_tree_apart()
{
    return _read_joliet_tree(false);
}

std::shared_ptr<DirectoryRecord> PyCdlib::_read_joliet_tree(bool keep)
{
    if (!joliet_vd)
        return nullptr;
    Impl& impl = *impl_;
    // Every addition asks: once the tree is read (or was never deferred) that costs no lock.
    if (!impl.joliet_deferred.load(std::memory_order_acquire))
        return joliet_vd->root_dir_record;
    // Workers of one image may ask at the same time; the tree is read once, or apart for each asker.
    std::lock_guard<std::mutex> lock(impl.joliet_mutex);
    if (impl.joliet_reader) {
        try {
            std::shared_ptr<DirectoryRecord> root =
                impl.joliet_reader->read_second_tree(impl.joliet_root_bytes.data(), keep);
            if (!keep)
                return root;
            joliet_vd->root_dir_record = std::move(root);
            impl.joliet_deferred.store(false, std::memory_order_release);
        } catch (const std::exception& e) {
            impl.joliet_error = e.what();
            impl.joliet_failed.store(true, std::memory_order_release);
        }
        impl.joliet_reader.reset();
        impl.joliet_root_bytes = {};
    }
    if (!impl.joliet_error.empty())
        throw PyCdlibInvalidISO("The Joliet tree cannot be read: " + impl.joliet_error);
    return joliet_vd->root_dir_record;
}

void PyCdlib::close()
{
    pvd.reset();
    joliet_vd.reset();
    enhanced_vd.reset();
    eltorito_boot_catalog.reset();
    inodes.clear();
    interchange_level = 1;
    rock_ridge.clear();
    joliet_level = 0;
    logical_block_size = 2048;
    udf_root = nullptr;
    udf_revision = 0;
    iso9660_absent = false;
    _write_check_list.clear();
    impl_ = std::make_unique<Impl>();
    _initialized = false;
}

void PyCdlib::new_(int level, OptStr rr, std::optional<int> joliet, OptStr udf)
{
    if (_initialized)
        throw PyCdlibInvalidInput("This object already has an ISO; either close it or create a new object");
    if (level < 1 || level > 4)
        throw PyCdlibInvalidInput("Interchange level must be between 1 and 4");
    if (rr && *rr != "1.09" && *rr != "1.10" && *rr != "1.12")
        throw PyCdlibInvalidInput("Rock Ridge value must be None (no Rock Ridge), 1.09, 1.10, or 1.12");
    if (joliet && (*joliet < 1 || *joliet > 3))
        throw PyCdlibInvalidInput("Joliet value must be None (no Joliet), 1, 2, or 3");
    if (udf && *udf != "2.60" && *udf != "2.50" && *udf != "2.01" && *udf != "1.02")
        throw PyCdlibInvalidInput("UDF value must be empty (no UDF), 1.02, 2.01, 2.50 or 2.60");
#if !ISOLIB_HAVE_UDF
    if (udf)
        throw PyCdlibInvalidInput("This build of the library has no UDF support");
#endif
    close();
    impl_->is_new = true;
    interchange_level = level;
    rock_ridge = rr.value_or("");
    logical_block_size = 2048;
    const DirectoryRecordDate date = now_date();

    auto make_vd = [&](uint8_t type, bool is_joliet) {
        auto vd = std::make_unique<VolumeDescriptor>();
        vd->descriptor_type = type;
        vd->system_identifier = std::string(32, ' ');
        vd->volume_identifier = std::string(32, ' ');
        vd->volume_set_identifier = std::string(128, ' ');
        vd->publisher_identifier.text = std::string(128, ' ');
        vd->preparer_identifier.text = std::string(128, ' ');
        vd->application_identifier.text = std::string(128, ' ');
        vd->copyright_file_identifier = std::string(37, ' ');
        vd->abstract_file_identifier = std::string(37, ' ');
        vd->bibliographic_file_identifier = std::string(37, ' ');
        vd->escape_sequences = std::string(32, '\0');
        auto root = make_dir_record(std::string(1, '\0'), is_joliet, date);
        root->is_root = true;
        add_dot_entries(*root, nullptr, is_joliet ? std::string() : rock_ridge, logical_block_size);
        vd->root_dir_record = root;
        return vd;
    };
    pvd = make_vd(VolumeDescriptor::TYPE_PRIMARY, false);
    if (level == 4) {
        // ISO 9660:1999: an enhanced descriptor (version 2) over the same tree.
        enhanced_vd = std::make_unique<VolumeDescriptor>();
        enhanced_vd->descriptor_type = VolumeDescriptor::TYPE_SUPPLEMENTARY;
        enhanced_vd->version = 2;
        enhanced_vd->file_structure_version = 2;
        enhanced_vd->root_dir_record = pvd->root_dir_record;
    }
    if (joliet) {
        joliet_level = *joliet;
        joliet_vd = make_vd(VolumeDescriptor::TYPE_SUPPLEMENTARY, true);
        const char lvl = *joliet == 1 ? '@' : (*joliet == 2 ? 'C' : 'E');
        joliet_vd->escape_sequences = std::string("%/") + lvl + std::string(29, '\0');
        // Joliet text fields are UCS-2: blanks are 0x0020.
        auto ucs_blank = [](size_t n) {
            std::string s;
            for (size_t i = 0; i < n / 2; ++i)
                s += std::string("\0 ", 2);
            return s;
        };
        joliet_vd->system_identifier = ucs_blank(32);
        joliet_vd->volume_identifier = ucs_blank(32);
        joliet_vd->volume_set_identifier = ucs_blank(128);
        joliet_vd->publisher_identifier.text = ucs_blank(128);
        joliet_vd->preparer_identifier.text = ucs_blank(128);
        joliet_vd->application_identifier.text = ucs_blank(128);
        joliet_vd->copyright_file_identifier = ucs_blank(36) + " ";
        joliet_vd->abstract_file_identifier = ucs_blank(36) + " ";
        joliet_vd->bibliographic_file_identifier = ucs_blank(36) + " ";
    }
    if (udf) {
        impl_->udf_new_root = std::make_unique<UDFFileEntry>();
        impl_->udf_new_root->file_type = UDFFileEntry::file_type_directory;
        impl_->udf_new_root->mtime = int64_t(utils::current_time());
        impl_->udf_new_root->permissions = 0x14A5; // r-x for all, as a read-only medium
        udf_root = impl_->udf_new_root.get();
        udf_revision = *udf == "2.60" ? 0x0260 : (*udf == "2.50" ? 0x0250 : (*udf == "2.01" ? 0x0201 : 0x0102));
    }
    _initialized = true;
}

} // namespace isolib
