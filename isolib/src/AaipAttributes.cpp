#include "AaipAttributes.h"

#include <string>

namespace isolib {

namespace {

// The name space code an attribute name starts with (AAIP 2.0): the "isofs." name space.
constexpr char isofs_prefix = 0x04;
constexpr unsigned char continues_bit = 0x01;

// One name or value: components joined until one that does not continue. False when the list
// ends inside it.
bool take_field(std::string_view& rest, std::string& field)
{
    field.clear();
    while (rest.size() >= 2) {
        const auto flags = static_cast<unsigned char>(rest[0]);
        const auto length = static_cast<unsigned char>(rest[1]);
        if (rest.size() < 2u + length)
            return false;
        field.append(rest.substr(2, length));
        rest.remove_prefix(2u + length);
        if (!(flags & continues_bit))
            return true;
    }
    return false;
}

} // namespace

AaipAttributes AaipAttributes::of(std::string_view components)
{
    AaipAttributes found;
    std::string name, value;
    while (take_field(components, name)) {
        const bool has_value = take_field(components, value);
        if (name.empty() || name[0] != isofs_prefix)
            found.xattrs_or_acls = true; // an empty name holds the ACL
        else if (name == std::string{isofs_prefix} + "cx" || name == std::string{isofs_prefix} + "ca")
            found.md5 = true;
        if (!has_value)
            break;
    }
    return found;
}

} // namespace isolib
