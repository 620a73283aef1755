#include "Predefined.h"

#include <fstream>
#include <iterator>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

std::string_view os_type_value(OSType type)
{
    switch (type) {
    case OSType::WIN32:
        return "win32";
    case OSType::MACOS:
        return "macos";
    case OSType::LINUX:
        return "linux";
    case OSType::NONE:
        break;
    }
    return "none";
}

std::filesystem::path executable_dir()
{
    std::error_code ec;
#if defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    auto exe = std::filesystem::weakly_canonical(buffer, ec);
#else
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
    if (ec)
        return {};
    return exe.parent_path();
}

namespace {

// The file is read as UTF-8 text; bytes that do not decode make it unreadable.
bool is_valid_utf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (extra != 0 && i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// Unicode white space (not only the ASCII blanks): a version written by an
// editor that pads with no-break or ideographic spaces still trims clean.
bool is_unicode_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the valid UTF-8 sequence of `len` bytes at `pos`.
char32_t code_point_at(const std::string& text, std::size_t pos, std::size_t len)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    char32_t code = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    return code;
}

std::size_t sequence_length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Bytes of the white-space character starting at `pos`, 0 when it is none.
std::size_t space_length_at(const std::string& text, std::size_t pos)
{
    const std::size_t len = sequence_length(static_cast<unsigned char>(text[pos]));
    return is_unicode_space(code_point_at(text, pos, len)) ? len : 0;
}

// Bytes of the white-space character ending just before `end`, 0 when it is none.
std::size_t space_length_before(const std::string& text, std::size_t end)
{
    std::size_t pos = end - 1;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        --pos;
    const std::size_t len = end - pos;
    return is_unicode_space(code_point_at(text, pos, len)) ? len : 0;
}

} // namespace

std::string get_version(const std::filesystem::path& dir)
{
    try {
        const auto file = dir / "version.txt";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            return std::string(DEFAULT_VERSION);
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::string(DEFAULT_VERSION);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad() || !is_valid_utf8(text))
            return std::string(DEFAULT_VERSION);
        std::size_t first = 0;
        while (first < text.size()) {
            const std::size_t len = space_length_at(text, first);
            if (len == 0)
                break;
            first += len;
        }
        std::size_t last = text.size();
        while (last > first) {
            const std::size_t len = space_length_before(text, last);
            if (len == 0)
                break;
            last -= len;
        }
        return text.substr(first, last - first);
    } catch (...) {
        return std::string(DEFAULT_VERSION);
    }
}

std::string get_version()
{
    return get_version(executable_dir());
}
