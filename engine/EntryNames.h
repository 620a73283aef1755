#pragma once

#include <string>

#include <isolib/PathArg.h>

namespace isolib {
class PyCdlib;
class Record;
} // namespace isolib

// How the engine names and finds entries of an open image: the name spaces,
// the decoding of a record's name, and which decoded names it refuses.
namespace entry_names {

enum class Space { rr, udf, joliet, iso };

// The one preference of every listing, look-up and extraction: the name space
// that keeps names whole comes first (Rock Ridge, UDF, Joliet, ISO 9660).
Space preferred_space(bool rr, bool udf, bool joliet);
// The preferred space among those the held image has.
Space image_space(const isolib::PyCdlib& image);
bool image_has(const isolib::PyCdlib& image, Space space);
isolib::PathArg path_in(Space space, const std::string& path);

// What an entry is to the editor: links, devices, FIFOs and sockets are
// neither files nor folders and are not kept.
enum class EntryKind { file, folder, special };
EntryKind entry_kind(const isolib::Record& rec);

struct EntryName {
    std::string name;    // UTF-8, as the user sees it
    std::string raw;     // the component that finds the record again, when it differs from `name`
    bool latin1 = false; // the stored bytes were not UTF-8 and were read as ISO 8859-1
    const std::string& stored() const { return raw.empty() ? name : raw; }
};
// The record's name in `space`. Throws std::invalid_argument when the stored
// name cannot be read as text at all.
EntryName entry_name(const isolib::Record& rec, Space space);

// True for a decoded name the editor cannot use as one local entry: empty,
// ".", "..", holding "/" or NUL (on Windows also "\" or a drive prefix).
bool is_refused_name(const std::string& name);
// The name quoted for a message, NUL shown as "\0".
std::string shown_name(const std::string& s);
// True when "\" separates path components on this platform.
constexpr bool backslash_separates()
{
#if defined(TV_OS_WINDOWS)
    return true;
#else
    return false;
#endif
}

} // namespace entry_names
