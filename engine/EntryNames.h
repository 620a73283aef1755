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

enum class Space { udf, joliet, rr, iso };

isolib::PathArg path_in(Space space, const std::string& path);
// The name space the held image offers, asked anew each time.
Space library_space(isolib::PyCdlib& image);
// The entry's name by the listing rule; strict decoding throws.
std::string decode_name(const isolib::Record& rec, bool udf, bool joliet, bool rr);
// True when a decoded name could address another entry or leave the target
// folder: empty, ".", "..", a separator, NUL, or (Windows) a drive prefix.
bool is_unsafe_name(const std::string& name);
// The name quoted for a log line, NUL shown as "\0".
std::string shown_name(const std::string& s);

} // namespace entry_names
