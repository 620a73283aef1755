#include "EntryNames.h"

#include <cctype>
#include <stdexcept>

#include <isolib/PyCdlib.h>
#include <isolib/Record.h>
#include <isolib/RockRidge.h>
#include <isolib/UDFFileEntry.h>

#include "Utf8.h"

namespace entry_names {

bool is_unsafe_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return true;
    // A plain loop: this runs for every listed entry.
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return true;
#if defined(TV_OS_WINDOWS)
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return true;
#endif
    return false;
}

std::string shown_name(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out + "'";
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

std::string decode_name(const isolib::Record& rec, bool udf, bool joliet, bool rr)
{
    if (udf && rec.udf && rec.udf->file_ident && !rec.udf->file_ident->text.empty()) {
        // The library hands UDF identifiers over already converted to UTF-8.
        const std::string text = rec.file_identifier();
        if (!utf8::is_valid(text))
            throw std::invalid_argument("UDF file identifier is not valid text");
        return text;
    }
    if (joliet) {
        // The stored bytes as they are, without a copy (dot and dotdot never get here by name).
        if (rec.dr && !rec.dr->is_dot() && !rec.dr->is_dotdot())
            return utf8::from_utf16be(rec.dr->file_ident);
        return utf8::from_utf16be(rec.file_identifier());
    }
    if (rr) {
        if (const isolib::RockRidge* info = rec.rock_ridge(); info && info->has_nm) {
            const std::string name = info->name();
            if (!utf8::is_valid(name))
                throw std::invalid_argument("Rock Ridge name is not valid UTF-8");
            return name;
        }
    }
    const std::string id = rec.file_identifier();
    if (!utf8::is_valid(id))
        throw std::invalid_argument("file identifier is not valid UTF-8");
    return id;
}

Space library_space(isolib::PyCdlib& image)
{
    if (image.has_udf())
        return Space::udf;
    if (image.has_joliet())
        return Space::joliet;
    if (image.has_rock_ridge())
        return Space::rr;
    return Space::iso;
}

} // namespace entry_names
