#include "isolib/PyCdlib.h"

#include <sys/stat.h>

#include <algorithm>

#include "PyCdlibHelpers.h"
#include "PyCdlibImpl.h"
#include "RockRidgeWriter.h"
#include "isolib/BlockPool.h"
#include "isolib/Utils.h"

namespace isolib {

using namespace helpers;

namespace {

constexpr uint64_t fragment_size = 0xFFFFF800ULL;
constexpr uint32_t default_file_mode = 0100444;

uint32_t base_len(const std::string& ident)
{
    return 33 + uint32_t(ident.size()) + ((ident.size() % 2 == 0) ? 1 : 0);
}

}  // namespace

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
    _joliet_root();  // a change must find every tree read, the Joliet one too
    const DirectoryRecordDate date = now_date();
    if (iso_p && !iso_p->empty()) {
        require_absolute(*iso_p);
        if (!rock_ridge.empty() && !rr_name)
            throw PyCdlibInvalidInput("A rr_name must be provided for a Rock Ridge ISO");
        if (rock_ridge.empty() && rr_name)
            throw PyCdlibInvalidInput("A rr_name can only be provided for a Rock Ridge ISO");
        const std::string name = utils::last_name(*iso_p);
        check_iso_name(name, interchange_level, true);
        DirectoryRecord* parent = _find_iso_record(utils::parent_path(*iso_p));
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
            d->susp_len = uint8_t(rrw::plan(rrw::Kind::entry, rock_ridge, base_len(name), rr_name->size()).inline_len);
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
        auto [ident, parent] = _find_udf_record(utils::parent_path(*udf_p));
        (void)ident;
        if (!parent || !parent->is_dir())
            throw PyCdlibInvalidInput("The UDF parent is not a directory");
        const std::string name = utils::last_name(*udf_p);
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
    // One look at the file gives its kind and its size: a build of many files pays it once each.
    struct stat st {};
    if (::stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw PyCdlibInvalidInput("Cannot add '" + filename.string() + "': not a readable regular file");
    const uint64_t length = uint64_t(st.st_size);
    _add_fp(FileSource(filename), length, true, iso_p, rr_name, joliet_p, udf_p, file_mode, false);
}

void PyCdlib::add_fp(std::shared_ptr<Stream> fp, uint64_t length, OptStr iso_p, OptStr joliet_p, OptStr rr_name,
                     OptStr udf_p, std::optional<uint32_t> file_mode)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    _add_fp(FileSource(std::move(fp)), length, false, iso_p, rr_name, joliet_p, udf_p, file_mode, false);
}

void PyCdlib::add_fp_at(std::shared_ptr<Stream> fp, uint64_t offset, uint64_t length, OptStr iso_p, OptStr joliet_p,
                        OptStr rr_name, OptStr udf_p)
{
    if (!_initialized)
        throw PyCdlibInvalidInput("This object is not initialized; call either open() or new() to create an ISO");
    // The data objects made for the file (one per fragment) come last in the list: each reads from
    // `offset` on, the fragments one after another.
    const size_t before = inodes.size();
    _add_fp(FileSource(std::move(fp)), length, false, iso_p, rr_name, joliet_p, udf_p, std::nullopt, false);
    for (size_t i = before; i < inodes.size(); ++i)
        inodes[i]->offset += offset;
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
            ino = pool::make_shared<Inode>();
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
    _joliet_root();  // a change must find every tree read, the Joliet one too
    if (target.udf_new_path) {
        const std::string& p = *target.udf_new_path;
        require_absolute(p);
        auto [ident, parent] = _find_udf_record(utils::parent_path(p));
        (void)ident;
        if (!parent || !parent->is_dir())
            throw PyCdlibInvalidInput("The UDF parent is not a directory");
        const std::string name = utils::last_name(p);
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
        ident = utils::last_name(p);
        if (interchange_level < 4 && ident.find(';') == std::string::npos)
            ident += ";1";
        check_iso_name(ident, interchange_level, false);
        parent = _find_iso_record(utils::parent_path(p));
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
        rec->susp_len =
            uint8_t(rrw::plan(rrw::Kind::entry, rock_ridge, base_len(ident), target.rr_name->size()).inline_len);
    }
    // The next fragment of a file being stored in pieces continues the record of that name whose
    // data ends where this fragment's data begins.
    bool fragment = false;
    if (const size_t first = child_position_by_ident(*parent, ident, joliet); first < parent->children.size()) {
        // Found by a search: no walk along a file of thousands of fragments.
        DirectoryRecord* last = parent->children[parent->chain_end(first)].get();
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

}  // namespace isolib
