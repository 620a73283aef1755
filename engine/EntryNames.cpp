#include "EntryNames.h"

#include <cctype>
#include <stdexcept>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>
#include <isolib/Record.h>
#include <isolib/RockRidge.h>
#include <isolib/UDFFileEntry.h>
#include <isolib/Utils.h>

#include "Utf8.h"

namespace entry_names {

namespace {

// ECMA-167 4/14.6.6 file types the editor does not keep.
bool is_special_udf_type(std::uint8_t type)
{
    return type == 6 || type == 7 || type == 9 || type == 10 || type == isolib::UDFFileEntry::file_type_symlink;
}

// POSIX file type bits of a Rock Ridge PX entry.
constexpr std::uint32_t mode_type_mask = 0170000;
constexpr std::uint32_t mode_regular = 0100000;
constexpr std::uint32_t mode_directory = 0040000;

// "NAME.EXT;1" -> "NAME.EXT": the version is no part of the name. Plain
// ISO 9660 also always writes the "." separator ("NOEXT.;1" -> "NOEXT"); a
// Joliet name keeps a trailing dot, which there belongs to the name
// ("trailing.dot.;1" -> "trailing.dot.").
std::string without_version(std::string name, bool is_dir, bool drop_separator)
{
    if (is_dir)
        return name;
    const auto semi = name.find_last_of(';');
    if (semi != std::string::npos && name.find_first_not_of("0123456789", semi + 1) == std::string::npos)
        name.erase(semi);
    if (drop_separator && name.size() > 1 && name.back() == '.')
        name.pop_back();
    return name;
}

// UTF-8 as it is; anything else read as ISO 8859-1, which every byte string is.
// `raw` is kept only where it differs from the shown name.
EntryName text_of(std::string bytes, const std::string& raw)
{
    if (utf8::is_valid(bytes)) {
        EntryName out{std::move(bytes), {}, false};
        if (out.name != raw)
            out.raw = raw;
        return out;
    }
    return {utf8::from_latin1(bytes), raw, true};
}

} // namespace

Space preferred_space(bool rr, bool udf, bool joliet)
{
    if (rr)
        return Space::rr;
    if (udf)
        return Space::udf;
    if (joliet)
        return Space::joliet;
    return Space::iso;
}

Space image_space(const isolib::PyCdlib& image)
{
    // A Joliet tree that could not be read leaves the ISO 9660 names to show.
    return preferred_space(image.has_rock_ridge(), image.has_udf(), image.has_joliet() && !image.joliet_unreadable());
}

bool image_has(const isolib::PyCdlib& image, Space space)
{
    switch (space) {
    case Space::rr:
        return image.has_rock_ridge();
    case Space::udf:
        return image.has_udf();
    case Space::joliet:
        return image.has_joliet();
    case Space::iso:
        break;
    }
    return image.pvd != nullptr;
}

isolib::PathArg path_in(Space space, const std::string& path)
{
    switch (space) {
    case Space::udf:
        return isolib::udf_path(path);
    case Space::joliet:
        return isolib::joliet_path(path);
    case Space::rr:
        return isolib::rr_path(path);
    case Space::iso:
        break;
    }
    return isolib::iso_path(path);
}

EntryKind entry_kind(const isolib::Record& rec)
{
    if (rec.udf) {
        if (rec.udf->is_dir())
            return EntryKind::folder;
        return is_special_udf_type(rec.udf->file_type) ? EntryKind::special : EntryKind::file;
    }
    if (rec.is_dir())
        return EntryKind::folder;
    if (const isolib::RockRidge* info = rec.rock_ridge()) {
        if (info->has_sl)
            return EntryKind::special;
        if (info->posix_file_mode()) {
            const std::uint32_t type = *info->posix_file_mode() & mode_type_mask;
            if (type != 0 && type != mode_regular && type != mode_directory)
                return EntryKind::special;
        }
    }
    return EntryKind::file;
}

EntryName entry_name(const isolib::Record& rec, Space space)
{
    if (rec.udf) {
        // The library hands UDF identifiers over already converted to UTF-8.
        const std::string text = rec.file_identifier();
        return text_of(text, text);
    }
    if (space == Space::joliet) {
        // What cannot be decoded (a lone surrogate, an odd byte count) is read as U+FFFD, by which
        // name the library finds the record again.
        const std::string raw = rec.dr ? isolib::utils::utf16be_to_utf8(rec.dr->file_ident) : std::string();
        return text_of(without_version(raw, rec.is_dir(), false), raw);
    }
    if (space == Space::rr) {
        // The library names an entry without a usable NM by its identifier, as it is found.
        if (const isolib::RockRidge* info = rec.rock_ridge(); info && !info->name().empty())
            return text_of(info->name(), info->name());
    }
    // Plain ISO 9660: d-characters in practice, but hand-made images hold any byte.
    const std::string id = rec.file_identifier();
    return text_of(without_version(id, rec.is_dir(), true), id);
}

bool is_refused_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return true;
    // A plain loop: this runs for every listed entry.
    for (const char c : name)
        if (c == '/' || c == '\0' || (backslash_separates() && c == '\\'))
            return true;
#if defined(TV_OS_WINDOWS)
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
#endif
    return false;
}

std::string shown_name(const std::string& s)
{
    // Copied in runs between NUL bytes: the listing names every entry this way.
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    for (std::size_t start = 0;;) {
        const std::size_t nul = s.find('\0', start);
        out.append(s, start, nul == std::string::npos ? std::string::npos : nul - start);
        if (nul == std::string::npos)
            break;
        out += "\\0";
        start = nul + 1;
    }
    out += '\'';
    return out;
}

} // namespace entry_names
