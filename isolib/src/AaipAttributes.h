#pragma once

#include <string_view>

namespace isolib {

// What the AAIP attribute list of one record holds (the payloads of its AL entries after their
// flags byte, joined): extended attributes and ACLs of the file, or the MD5 checksum records of
// the writer's own "isofs." name space. The writer's other "isofs." attributes are neither.
struct AaipAttributes {
    bool xattrs_or_acls = false;
    bool md5 = false;

    static AaipAttributes of(std::string_view components);
};

} // namespace isolib
