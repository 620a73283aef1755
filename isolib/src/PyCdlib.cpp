#include "isolib/PyCdlib.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <ctime>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "PyCdlibImpl.h"
#include "RockRidgeWriter.h"
#include "isolib/Utils.h"

namespace isolib {

namespace {

constexpr uint64_t fragment_size = 0xFFFFF800ULL;
constexpr uint32_t default_file_mode = 0100444;
constexpr uint32_t default_dir_mode = 040555;

DirectoryRecordDate now_date()
{
    std::time_t t = utils::current_time();
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {uint8_t(tm.tm_year), uint8_t(tm.tm_mon + 1), uint8_t(tm.tm_mday), uint8_t(tm.tm_hour),
            uint8_t(tm.tm_min), uint8_t(tm.tm_sec), 0};
}

std::string parent_of(const std::string& path)
{
    auto parts = utils::split_path(path);
    if (parts.empty())
        throw PyCdlibInvalidInput("Must provide a path other than the root");
    parts.pop_back();
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string last_of(const std::string& path)
{
    auto parts = utils::split_path(path);
    if (parts.empty())
        throw PyCdlibInvalidInput("Must provide a path other than the root");
    return parts.back();
}

void require_absolute(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        throw PyCdlibInvalidInput("Must be a path starting with /");
}

// Finds the child named `ident` in a folder. Records read from other writers' images are sorted
// into our order as they are linked in, so a binary search is enough.
DirectoryRecord* child_by_ident(const DirectoryRecord& dir, const std::string& ident, bool joliet)
{
    auto it = std::lower_bound(dir.children.begin(), dir.children.end(), ident,
                               [joliet](const std::shared_ptr<DirectoryRecord>& a, const std::string& b) {
                                   return DirectoryRecord::ident_before(a->file_ident, a->is_joliet, b, joliet);
                               });
    // Every _add_child keeps children in this order, and the order is total (only equal identifiers
    // compare equal), so the search finds the first record of the name. (A scan of all children
    // after a miss made adding n files to one folder cost n * n / 2 comparisons.)
    if (it != dir.children.end() && (*it)->file_ident == ident && !(*it)->is_dot() && !(*it)->is_dotdot())
        return it->get();
    return nullptr;
}

// An ISO 9660 identifier without its version (";1") and without a trailing dot.
std::string strip_version(const std::string& ident)
{
    std::string s = ident.substr(0, ident.find(';'));
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

bool is_continuation(const DirectoryRecord& dir, size_t i)
{
    return i > 0 && dir.children[i - 1]->data_continuation == dir.children[i].get();
}

}  // namespace

PyCdlib::PyCdlib() : impl_(std::make_unique<Impl>()) {}
PyCdlib::~PyCdlib() = default;

bool PyCdlib::has_udf() const { return udf_root != nullptr; }

std::string PyCdlib::udf_volume_identifier() const
{
#if ISOLIB_HAVE_UDF
    if (impl_ && impl_->udf_volume)
        return impl_->udf_volume->logical_volume_identifier();
#endif
    return {};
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

namespace {
std::shared_ptr<DirectoryRecord> make_dir_record(const std::string& ident, bool joliet, DirectoryRecordDate date)
{
    auto d = dr::make();
    d->file_ident = ident;
    d->isdir = true;
    d->is_joliet = joliet;
    d->file_flags = uint8_t(1U << DirectoryRecord::FILE_FLAG_DIRECTORY_BIT);
    d->data_length = 2048;
    d->date = date;
    return d;
}

std::unique_ptr<RockRidge> make_rr(const std::string& version, const std::string& name, uint32_t mode)
{
    auto rr = std::make_unique<RockRidge>();
    (void)version;
    rr->nm = name;
    rr->has_nm = !name.empty();
    rr->posix_file_mode = mode;
    return rr;
}

uint32_t base_len(const std::string& ident)
{
    return 33 + uint32_t(ident.size()) + ((ident.size() % 2 == 0) ? 1 : 0);
}

// Adds the dot and dotdot records to a new folder record.
void add_dot_entries(DirectoryRecord& dir, DirectoryRecord* parent_dir, const std::string& rr_version,
                     uint32_t lbs)
{
    for (int k = 0; k < 2; ++k) {
        auto d = make_dir_record(std::string(1, char(k)), dir.is_joliet, dir.date);
        d->parent = &dir;
        d->target = k == 0 ? &dir : (parent_dir ? parent_dir : &dir);
        d->data_length = d->target->data_length;
        if (!rr_version.empty() && !dir.is_joliet) {
            d->rock_ridge = make_rr(rr_version, "", default_dir_mode);
            const auto kind = (k == 0 && dir.is_root) ? rrw::Kind::root_dot : (k == 0 ? rrw::Kind::dot : rrw::Kind::dotdot);
            d->susp_len = uint16_t(rrw::plan(kind, rr_version, 34, 0).inline_len);
        }
        dir._add_child(d, lbs, false, false);
    }
}
}  // namespace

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
        impl_->udf_new_root->permissions = 0x14A5;  // r-x for all, as a read-only medium
        udf_root = impl_->udf_new_root.get();
        udf_revision = *udf == "2.60" ? 0x0260 : (*udf == "2.50" ? 0x0250 : (*udf == "2.01" ? 0x0201 : 0x0102));
    }
    _initialized = true;
}

// ---------------------------------------------------------------- look-ups

DirectoryRecord* PyCdlib::_find_iso_record(const std::string& path)
{
    if (!pvd)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    require_absolute(path);
    DirectoryRecord* cur = pvd->root_dir_record.get();
    for (const auto& comp : utils::split_path(path)) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        DirectoryRecord* next = child_by_ident(*cur, comp, false);
        if (!next) {
            // Accept a name given without its version or trailing dot.
            for (const auto& c : cur->children) {
                if (!c->is_dot() && !c->is_dotdot() && strip_version(c->file_ident) == strip_version(comp)) {
                    next = c.get();
                    break;
                }
            }
        }
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
    }
    return cur;
}

DirectoryRecord* PyCdlib::_find_joliet_record(const std::string& path)
{
    if (!joliet_vd)
        throw PyCdlibInvalidInput("Cannot fetch a joliet_path from a non-Joliet ISO");
    require_absolute(path);
    DirectoryRecord* cur = joliet_vd->root_dir_record.get();
    for (const auto& comp : utils::split_path(path)) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        DirectoryRecord* next = child_by_ident(*cur, utils::utf8_to_utf16be(comp), true);
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
    }
    return cur;
}

DirectoryRecord* PyCdlib::_find_rr_record(const std::string& path)
{
    if (rock_ridge.empty())
        throw PyCdlibInvalidInput("Cannot fetch a rr_path from a non-Rock Ridge ISO");
    require_absolute(path);
    DirectoryRecord* cur = pvd->root_dir_record.get();
    for (const auto& comp : utils::split_path(path)) {
        if (!cur->isdir)
            throw PyCdlibInvalidInput("Could not find path");
        auto it = std::lower_bound(cur->rr_children.begin(), cur->rr_children.end(), comp,
                                   [](DirectoryRecord* r, const std::string& n) {
                                       return r->rock_ridge && r->rock_ridge->name() < n;
                                   });
        DirectoryRecord* next = nullptr;
        for (; it != cur->rr_children.end() && (*it)->rock_ridge && (*it)->rock_ridge->name() == comp; ++it) {
            DirectoryRecord* r = *it;
            if (r->rock_ridge->has_re || impl_->rr_hidden.count(r))
                continue;  // seen through its placeholder only
            // The first fragment of a multi-extent file stands first among equal names in children.
            if (!next || (r->parent == next->parent && r->data_continuation == next))
                next = r;
        }
        if (!next) {
            // A record without Rock Ridge entries goes by its ISO 9660 identifier.
            for (const auto& c : cur->children) {
                if (!c->rock_ridge && !c->is_dot() && !c->is_dotdot() && c->file_ident == comp) {
                    next = c.get();
                    break;
                }
            }
            if (!next)
                throw PyCdlibInvalidInput("Could not find path");
            cur = next;
            continue;
        }
        if (next->rock_ridge->cl_to_moved_dr())
            next = next->rock_ridge->cl_to_moved_dr();
        cur = next;
    }
    return cur;
}

std::pair<std::string, UDFFileEntry*> PyCdlib::_find_udf_record(const std::string& path)
{
    if (!udf_root)
        throw PyCdlibInvalidInput("Cannot fetch a udf_path from a non-UDF ISO");
    require_absolute(path);
    UDFFileEntry* cur = udf_root;
    std::string ident = "/";
    for (const auto& comp : utils::split_path(path)) {
        if (!cur->is_dir())
            throw PyCdlibInvalidInput("Could not find path");
        UDFFileEntry* next = cur->find_child(comp);
        if (!next)
            throw PyCdlibInvalidInput("Could not find path");
        cur = next;
        ident = comp;
    }
    return {ident, cur};
}

std::vector<Record> PyCdlib::list_children(const PathArg& path)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    std::vector<Record> out;
    if (path.kind == PathKind::udf_path) {
        auto [ident, entry] = _find_udf_record(path.path);
        (void)ident;
        if (!entry || !entry->is_dir())
            throw PyCdlibInvalidInput("UDF File Entry is not a directory!");
        out.reserve(entry->children.size());
        for (const auto& c : entry->children)
            out.emplace_back(c.get());
        return out;
    }
    DirectoryRecord* dir = nullptr;
    switch (path.kind) {
    case PathKind::iso_path: dir = _find_iso_record(path.path); break;
    case PathKind::rr_path: dir = _find_rr_record(path.path); break;
    case PathKind::joliet_path: dir = _find_joliet_record(path.path); break;
    case PathKind::udf_path: break;
    }
    if (!dir->isdir)
        throw PyCdlibInvalidInput("Record is not a directory!");
    out.reserve(dir->children.size());
    const bool rr_view = path.kind == PathKind::rr_path;
    for (size_t i = 0; i < dir->children.size(); ++i) {
        DirectoryRecord* c = dir->children[i].get();
        if (is_continuation(*dir, i))
            continue;  // fragments after the first belong to the listed file
        if (rr_view && !c->is_dot() && !c->is_dotdot()) {
            if (c->rock_ridge && c->rock_ridge->has_re)
                continue;
            if (impl_->rr_hidden.count(c))
                continue;
            if (c->rock_ridge && c->rock_ridge->cl_to_moved_dr()) {
                out.emplace_back(c->rock_ridge->cl_to_moved_dr());
                continue;
            }
        }
        out.emplace_back(c);
    }
    return out;
}

Record PyCdlib::get_record(const PathArg& path)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    switch (path.kind) {
    case PathKind::iso_path: return _find_iso_record(path.path);
    case PathKind::rr_path: return _find_rr_record(path.path);
    case PathKind::joliet_path: return _find_joliet_record(path.path);
    case PathKind::udf_path: {
        auto [ident, entry] = _find_udf_record(path.path);
        (void)ident;
        if (!entry)
            throw PyCdlibInvalidInput("Could not find path");
        return entry;
    }
    }
    throw PyCdlibInternalError("Invalid path kind");
}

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
    size_t guard = 0;
    for (DirectoryRecord* r = rec; r; r = r->data_continuation) {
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

// ---------------------------------------------------------------- building

std::pair<std::string, DirectoryRecord*> PyCdlib::_joliet_name_and_parent_from_path(const std::string& joliet_path)
{
    auto parts = utils::split_path(joliet_path);
    if (parts.empty())
        throw PyCdlibInvalidInput("Must provide a path other than the root");
    std::string name = parts.back();
    parts.pop_back();
    std::string ucs = utils::utf8_to_utf16be(name);
    if (ucs.size() > 128)
        throw PyCdlibInvalidInput("Joliet names can be a maximum of 64 characters");
    std::string parent = "/";
    for (size_t i = 0; i < parts.size(); ++i)
        parent += (i ? "/" : "") + parts[i];
    return {ucs, _find_joliet_record(parent)};
}

namespace {
// A directory record holds at most 255 bytes: 33, the identifier and one pad byte.
void check_joliet_ident(const std::string& ucs)
{
    if (ucs.empty())
        throw PyCdlibInvalidInput("Joliet names cannot be empty");
    if (ucs.size() > 220)
        throw PyCdlibInvalidInput("The Joliet name is too long for a directory record");
}

void check_iso_name(const std::string& name, int level, bool isdir)
{
    if (name.empty())
        throw PyCdlibInvalidInput("ISO 9660 names cannot be empty");
    for (char c : name)
        if (c == '/' || c == '\0')
            throw PyCdlibInvalidInput("ISO 9660 names cannot contain '/' or NUL");
    if (level == 4) {
        if (name.size() > 207)
            throw PyCdlibInvalidInput("ISO 9660:1999 names can be a maximum of 207 characters");
        return;
    }
    const std::string stem = name.substr(0, name.find(';'));
    for (char c : stem)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (c == '.' && !isdir)))
            throw PyCdlibInvalidInput("ISO 9660 names at interchange level " + std::to_string(level) +
                                      " can only contain A-Z, 0-9 and _ (and one . in file names)");
    if (level == 1) {
        const size_t dot = stem.find('.');
        const std::string base = stem.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : stem.substr(dot + 1);
        if (base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
            throw PyCdlibInvalidInput("ISO 9660 names at interchange level 1 must follow 8.3");
    } else if (stem.size() > 31) {
        throw PyCdlibInvalidInput("ISO 9660 names at interchange levels 2 and 3 can be a maximum of 31 characters");
    }
}
}  // namespace

void PyCdlib::add_directory(OptStr iso_p, OptStr joliet_p, OptStr rr_name, OptStr udf_p,
                            std::optional<uint32_t> file_mode)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    if (!iso_p && !joliet_p && !udf_p)
        throw PyCdlibInvalidInput("Either iso_path, joliet_path, or udf_path must be provided");
    if (file_mode && rock_ridge.empty())
        throw PyCdlibInvalidInput("A file mode can only be specified for Rock Ridge ISOs");
    const DirectoryRecordDate date = now_date();
    if (iso_p && !iso_p->empty()) {
        require_absolute(*iso_p);
        if (!rock_ridge.empty() && !rr_name)
            throw PyCdlibInvalidInput("A rr_name must be provided for a Rock Ridge ISO");
        if (rock_ridge.empty() && rr_name)
            throw PyCdlibInvalidInput("A rr_name can only be provided for a Rock Ridge ISO");
        const std::string name = last_of(*iso_p);
        check_iso_name(name, interchange_level, true);
        DirectoryRecord* parent = _find_iso_record(parent_of(*iso_p));
        if (!parent->isdir)
            throw PyCdlibInvalidInput("The parent is not a directory");
        if (interchange_level < 4) {
            size_t depth = 1;
            for (DirectoryRecord* p = parent; p && !p->is_root; p = p->parent)
                ++depth;
            if (depth > 7)
                throw PyCdlibInvalidInput("Directory levels too deep (maximum is 7)");
        }
        auto d = make_dir_record(name, false, date);
        d->parent = parent;
        if (!rock_ridge.empty()) {
            d->rock_ridge = make_rr(rock_ridge, *rr_name, file_mode.value_or(default_dir_mode));
            d->susp_len = uint16_t(rrw::plan(rrw::Kind::entry, rock_ridge, base_len(name), rr_name->size()).inline_len);
        }
        add_dot_entries(*d, parent, rock_ridge, logical_block_size);
        parent->_add_child(d, logical_block_size, false, true);
    }
    if (joliet_p && !joliet_p->empty()) {
        require_absolute(*joliet_p);
        auto [ucs, parent] = _joliet_name_and_parent_from_path(*joliet_p);
        check_joliet_ident(ucs);
        if (!parent->isdir)
            throw PyCdlibInvalidInput("The parent is not a directory");
        auto d = make_dir_record(ucs, true, date);
        d->parent = parent;
        add_dot_entries(*d, parent, "", logical_block_size);
        parent->_add_child(d, logical_block_size, false, true);
    }
    if (udf_p && !udf_p->empty()) {
        require_absolute(*udf_p);
        auto [ident, parent] = _find_udf_record(parent_of(*udf_p));
        (void)ident;
        if (!parent || !parent->is_dir())
            throw PyCdlibInvalidInput("The UDF parent is not a directory");
        const std::string name = last_of(*udf_p);
        if (parent->find_child(name))
            throw PyCdlibInvalidInput("Failed adding duplicate name to parent");
        auto e = std::make_unique<UDFFileEntry>();
        e->file_ident = UDFFileEntry::FileIdent{name, "utf-16_be"};
        e->file_type = UDFFileEntry::file_type_directory;
        e->parent = parent;
        e->mtime = int64_t(utils::current_time());
        e->permissions = 0x14A5;
        parent->children.push_back(std::move(e));
    }
}

void PyCdlib::add_file(const std::filesystem::path& filename, OptStr iso_p, OptStr joliet_p, OptStr rr_name,
                       OptStr udf_p, std::optional<uint32_t> file_mode)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    std::error_code ec;
    const auto st = std::filesystem::status(filename, ec);
    if (ec || !std::filesystem::is_regular_file(st))
        throw PyCdlibInvalidInput("Cannot add '" + filename.string() + "': not a readable regular file");
    const uint64_t length = std::filesystem::file_size(filename, ec);
    if (ec)
        throw PyCdlibIOError("Cannot read the size of '" + filename.string() + "'");
    _add_fp(FileSource(filename), length, true, iso_p, rr_name, joliet_p, udf_p, file_mode, false);
}

void PyCdlib::add_fp(std::shared_ptr<Stream> fp, uint64_t length, OptStr iso_p, OptStr joliet_p, OptStr rr_name,
                     OptStr udf_p, std::optional<uint32_t> file_mode)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    _add_fp(FileSource(std::move(fp)), length, false, iso_p, rr_name, joliet_p, udf_p, file_mode, false);
}

uint64_t PyCdlib::_add_fp(FileSource fp, uint64_t length, bool manage_fp, const OptStr& iso_p, const OptStr& rr_name,
                          const OptStr& joliet_p, const OptStr& udf_p, std::optional<uint32_t> file_mode,
                          bool eltorito_catalog)
{
    if (!iso_p && !joliet_p && !udf_p)
        throw PyCdlibInvalidInput("At least one of 'iso_path', 'joliet_path', or 'udf_path' must be provided");
    uint32_t mode = 0;
    if (file_mode) {
        if (rock_ridge.empty())
            throw PyCdlibInvalidInput("Can only specify a file mode for Rock Ridge ISOs");
        mode = *file_mode;
    } else if (!rock_ridge.empty()) {
        mode = default_file_mode;
    }
    if (length > 0xFFFFFFFFULL && interchange_level < 3)
        throw PyCdlibInvalidInput("File sizes for interchange level < 3 must be less than 4GiB");
    const bool has_source = !std::holds_alternative<std::monostate>(fp);
    uint64_t left = length, offset = 0, total = 0;
    std::shared_ptr<Inode> first;
    bool first_pass = true;
    while (left > 0 || first_pass) {
        first_pass = false;
        const uint64_t len = std::min(left, fragment_size);
        std::shared_ptr<Inode> ino;
        if (has_source) {
            ino = std::make_shared<Inode>();
            ino->new_(len, fp, manage_fp, offset);
            if (!first)
                first = ino;
        }
        total += len;
        if (iso_p && !iso_p->empty())
            total += _add_hard_link_to_inode(ino, len, mode, eltorito_catalog, {.iso_new_path = iso_p, .rr_name = rr_name});
        if (joliet_p && !joliet_p->empty())
            total += _add_hard_link_to_inode(ino, len, mode, eltorito_catalog, {.joliet_new_path = joliet_p});
        if (ino)
            inodes.push_back(ino);
        left -= len;
        offset += len;
    }
    if (udf_p && !udf_p->empty() && has_source)
        total += _add_hard_link_to_inode(first, length, mode, eltorito_catalog, {.udf_new_path = udf_p});
    return total;
}

uint64_t PyCdlib::_add_hard_link_to_inode(std::shared_ptr<Inode> ino, uint64_t length, uint32_t file_mode,
                                          bool /*eltorito_catalog*/, const HardLinkTarget& target)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    if (target.udf_new_path) {
        const std::string& p = *target.udf_new_path;
        require_absolute(p);
        auto [ident, parent] = _find_udf_record(parent_of(p));
        (void)ident;
        if (!parent || !parent->is_dir())
            throw PyCdlibInvalidInput("The UDF parent is not a directory");
        const std::string name = last_of(p);
        if (parent->find_child(name))
            throw PyCdlibInvalidInput("Failed adding duplicate name to parent");
        auto e = std::make_unique<UDFFileEntry>();
        e->file_ident = UDFFileEntry::FileIdent{name, "utf-16_be"};
        e->file_type = UDFFileEntry::file_type_file;
        e->info_len = length;
        e->inode = ino;
        e->parent = parent;
        e->mtime = int64_t(utils::current_time());
        e->permissions = 0x1084;  // r for all
        if (ino)
            ino->add_link(Record(e.get()), false);
        parent->children.push_back(std::move(e));
        return 0;
    }
    const bool joliet = bool(target.joliet_new_path);
    if (!joliet && !target.iso_new_path)
        throw PyCdlibInvalidInput("One of iso_new_path, joliet_new_path or udf_new_path must be provided");
    const std::string& p = joliet ? *target.joliet_new_path : *target.iso_new_path;
    require_absolute(p);
    std::string ident;
    DirectoryRecord* parent = nullptr;
    if (joliet) {
        auto r = _joliet_name_and_parent_from_path(p);
        check_joliet_ident(r.first);
        ident = r.first;
        parent = r.second;
    } else {
        if (!rock_ridge.empty() && !target.rr_name)
            throw PyCdlibInvalidInput("A rr_name must be provided for a Rock Ridge ISO");
        if (rock_ridge.empty() && target.rr_name)
            throw PyCdlibInvalidInput("A rr_name can only be provided for a Rock Ridge ISO");
        ident = last_of(p);
        if (interchange_level < 4 && ident.find(';') == std::string::npos)
            ident += ";1";
        check_iso_name(ident, interchange_level, false);
        parent = _find_iso_record(parent_of(p));
    }
    if (!parent->isdir)
        throw PyCdlibInvalidInput("The parent is not a directory");
    auto rec = dr::make();
    rec->file_ident = ident;
    rec->is_joliet = joliet;
    rec->data_length = length;
    rec->inode = ino;
    rec->parent = parent;
    rec->date = now_date();
    if (!joliet && !rock_ridge.empty()) {
        rec->rock_ridge = make_rr(rock_ridge, *target.rr_name, file_mode);
        rec->susp_len = uint16_t(rrw::plan(rrw::Kind::entry, rock_ridge, base_len(ident), target.rr_name->size()).inline_len);
    }
    // The next fragment of a file being stored in pieces continues the record of that name whose
    // data ends where this fragment's data begins.
    bool fragment = false;
    if (DirectoryRecord* same = child_by_ident(*parent, ident, joliet)) {
        DirectoryRecord* last = same;
        for (size_t guard = 0; last->data_continuation && guard < (1u << 20); ++guard)
            last = last->data_continuation;
        if (ino && last->inode && ino->data_fp.index() == last->inode->data_fp.index() &&
            ino->offset == last->inode->offset + last->inode->data_length && last->inode->data_length == fragment_size)
            fragment = true;
        if (!ino && !last->inode && last->data_length == fragment_size)
            fragment = true;
        if (fragment && ino) {
            if (auto* a = std::get_if<LocalFilePath>(&ino->data_fp)) {
                auto* b = std::get_if<LocalFilePath>(&last->inode->data_fp);
                fragment = b && *a == *b;
            } else if (auto* sa = std::get_if<std::shared_ptr<Stream>>(&ino->data_fp)) {
                auto* sb = std::get_if<std::shared_ptr<Stream>>(&last->inode->data_fp);
                fragment = sb && *sa == *sb;
            }
        }
    }
    DirectoryRecord* raw = rec.get();
    parent->_add_child(rec, logical_block_size, fragment, true);
    if (ino)
        ino->add_link(Record(raw), !joliet);
    return 0;
}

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
    try {
        {
            FileStream out(tmp, FileStream::Mode::write_truncate);
            write_fp(out, std::move(progress), stop);
            out.flush();
        }
        std::error_code ec;
        std::filesystem::rename(tmp, path, ec);
        if (ec)
            throw PyCdlibIOError("Cannot move the written image to '" + path.string() + "': " + ec.message());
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
    ImageWriter::write(*this, outfp, progress, stop);
}

uint64_t PyCdlib::_output_file_data(Stream& outfp, size_t blocksize, Inode& ino)
{
    if (!ino.extent)
        throw PyCdlibInternalError("Invalid extent location");
    const uint64_t start = uint64_t(*ino.extent) * logical_block_size;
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
