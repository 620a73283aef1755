#include "Predefined.h"

#include <cctype>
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
        auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        auto first = text.begin();
        while (first != text.end() && is_space(*first))
            ++first;
        auto last = text.end();
        while (last != first && is_space(*(last - 1)))
            --last;
        return std::string(first, last);
    } catch (...) {
        return std::string(DEFAULT_VERSION);
    }
}

std::string get_version()
{
    return get_version(executable_dir());
}
