#include "Utf8.h"

#include <stdexcept>

namespace utf8 {
namespace {

// Returns the code point at `i` and advances `i`; -1 when the sequence is malformed.
long next(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return -1;
    }
    if (i + static_cast<std::size_t>(len) > s.size())
        return -1;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i += static_cast<std::size_t>(len);
    return static_cast<long>(cp);
}

// Appends the UTF-8 form of `c` (no temporary string: names are converted by the thousand).
void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char buf[4];
    std::size_t n = 0;
    if (c < 0x800) {
        buf[n++] = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        buf[n++] = static_cast<char>(0xE0 | (c >> 12));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        buf[n++] = static_cast<char>(0xF0 | (c >> 18));
        buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    out.append(buf, n);
}

} // namespace

std::u32string decode(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const long cp = next(bytes, i);
        if (cp < 0)
            throw std::invalid_argument("invalid UTF-8 sequence at byte " + std::to_string(i));
        out.push_back(static_cast<char32_t>(cp));
    }
    return out;
}

std::u32string decode_lenient(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const long cp = next(bytes, i);
        if (cp < 0) {
            out.push_back(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            out.push_back(static_cast<char32_t>(cp));
        }
    }
    return out;
}

bool is_valid(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size())
        if (next(bytes, i) < 0)
            return false;
    return true;
}

std::string encode(char32_t c)
{
    std::string out;
    append(out, c);
    return out;
}

std::string encode(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text)
        append(out, c);
    return out;
}

char32_t to_upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    if (c == 0xB5)
        return 0x39C;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131)
            return U'I';
        if (c == 0x17F)
            return U'S';
        if (c == 0x138 || c == 0x149 || c == 0x178)
            return c;
        const bool odd_is_lower = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        if (odd_is_lower)
            return (c & 1) ? c - 1 : c;
        return (c & 1) ? c : c - 1; // 0x139..0x148, 0x179..0x17E: even code points are lower case
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 37;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 63;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return (c & 1) ? c - 1 : c;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c & 1) ? c : c - 1;
    if (c == 0x4CF)
        return 0x4C0;
    if (c >= 0x561 && c <= 0x586)
        return c - 0x30;
    if (c >= 0x1E00 && c <= 0x1EFF && c != 0x1E96 && !(c >= 0x1E97 && c <= 0x1E9F))
        return (c & 1) ? c - 1 : c;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

std::u32string to_upper(std::u32string_view text)
{
    std::u32string out(text);
    for (auto& c : out)
        c = to_upper(c);
    return out;
}

std::string_view cut_at_boundary(std::string_view bytes, std::size_t max_bytes)
{
    if (bytes.size() <= max_bytes)
        return bytes;
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the lead byte of the split character.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.substr(0, end);
}

std::size_t utf16_units(std::u32string_view text)
{
    std::size_t units = 0;
    for (const char32_t c : text)
        units += c > 0xFFFF ? 2 : 1;
    return units;
}

std::string from_utf16be(std::string_view bytes)
{
    if (bytes.size() % 2 != 0)
        throw std::invalid_argument("odd number of bytes in UTF-16 text");
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t u = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
        if (u < 0x80) {  // ASCII, the common case in names
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                throw std::invalid_argument("truncated UTF-16 surrogate pair");
            const char32_t lo =
                (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
            if (lo < 0xDC00 || lo > 0xDFFF)
                throw std::invalid_argument("unpaired UTF-16 surrogate");
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            throw std::invalid_argument("unpaired UTF-16 surrogate");
        }
        append(out, u);
    }
    return out;
}

std::string to_utf16be(std::string_view utf8_text)
{
    std::string out;
    for (char32_t c : decode(utf8_text)) {
        auto put = [&out](char32_t u) {
            out.push_back(static_cast<char>(u >> 8));
            out.push_back(static_cast<char>(u & 0xFF));
        };
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            put(0xD800 + (v >> 10));
            put(0xDC00 + (v & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

std::string from_latin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes)
        append(out, static_cast<char32_t>(b));
    return out;
}

} // namespace utf8
