#pragma once

// Rock Ridge entries of an image xorriso wrote, spoiled in place as random mutation and other
// writers spoil them (tests/tools/spoil_rock_ridge.py does the same for the bash-made tables).
#include <cstdint>
#include <string>

namespace spoil {

enum class Nm {
    signature,   // the NM entry's signature made one nobody knows: no NM at all
    current,     // flagged CURRENT ("."), which no entry but a dot record can be
    parent,      // flagged PARENT ("..")
    too_short,   // length 4: no name bytes, the name read as further entries
    too_long,    // a length that runs past the end of its record
    length_3,    // length 3, shorter than any SUSP entry
    first_entry, // the record's first SUSP entry of length 3: none of its entries can be read
};

enum class Sp {
    skip,   // a skip length that misses every entry of every record
    check,  // the check bytes spoiled
    length, // the SP entry's own length spoiled
};

// Spoils the NM entry holding `name` (a short name whose ISO 9660 identifier is its upper-case
// form, with ";1" for a file). False when there is no single such entry.
inline bool nm(std::string& img, const std::string& name, Nm kind)
{
    const std::string entry = std::string("NM") + char(5 + name.size()) + '\x01' + '\x00' + name;
    const size_t at = img.find(entry);
    if (at == std::string::npos || img.find(entry, at + 1) != std::string::npos)
        return false;
    switch (kind) {
    case Nm::signature:
        img.replace(at, 2, "ZQ");
        return true;
    case Nm::current:
        img[at + 4] = '\x02';
        return true;
    case Nm::parent:
        img[at + 4] = '\x04';
        return true;
    case Nm::too_short:
        img[at + 2] = '\x04';
        return true;
    case Nm::too_long:
        img[at + 2] = char(uint8_t(img[at + 2]) + 40);
        return true;
    case Nm::length_3:
        img[at + 2] = '\x03';
        return true;
    case Nm::first_entry:
        break;
    }
    std::string upper = name;
    for (char& c : upper)
        c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    for (const std::string& ident : {upper + ";1", upper}) {
        const size_t found = img.rfind(char(ident.size()) + ident, at);
        if (found != std::string::npos && at - found < 255) {
            const size_t first = found + 1 + ident.size() + (ident.size() % 2 == 0 ? 1 : 0);
            img[first + 2] = '\x03';
            return true;
        }
    }
    return false;
}

// Spoils the root's SP entry. False when there is none.
inline bool sp(std::string& img, Sp kind)
{
    const size_t at = img.find(std::string("SP\x07\x01\xBE\xEF", 6));
    if (at == std::string::npos)
        return false;
    switch (kind) {
    case Sp::skip:
        img[at + 6] = '\x01';
        break; // inside the first entry: its version read as a length
    case Sp::check:
        img[at + 5] = '\xEE';
        break;
    case Sp::length:
        img[at + 2] = '\x03';
        break;
    }
    return true;
}

} // namespace spoil
