/*
 * Gathers stateless helpers for paths, stream copying, padding and text encoding, plus one
 * process-wide setting: a time that can stand in for the clock. Both functions that take a path
 * apart at its last name share one search for that name, so they agree on trailing slashes and
 * both reject the root. The text conversions share one strict UTF-8 decoder and throw on malformed
 * input, while the way back from UTF-16 never refuses: it puts U+FFFD where the input is broken.
 */
#include "isolib/Utils.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "isolib/Errors.h"

namespace isolib::utils {

// Empty names vanish, so leading, doubled and trailing slashes make no difference: "/a//b/" gives
// {"a", "b"}, and both "" and "/" give an empty list.
std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i)
            out.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

namespace {

// Where the last name of `path` begins and ends (trailing "/" left out); the root has none.
std::pair<size_t, size_t> last_span(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    // Nothing but slashes, or an empty path, leaves no name to point at. Throwing here also keeps
    // `end - 1` below from wrapping around.
    if (end == 0)
        throw PyCdlibInvalidInput("Must provide a path other than the root");
    // The search starts before the trailing slashes: for "/a/b/", `end` is 4 and the slash found
    // is at 2, which gives the span {3, 4}, the name "b".
    const size_t slash = path.rfind('/', end - 1);
    return {slash == std::string::npos ? 0 : slash + 1, end};
}

} // namespace

// The result starts with "/" and has no empty names, even for a relative path: "/a/b" gives "/a",
// "a/b" gives "/a", and "/a" gives "/". The root throws, through last_span.
std::string parent_path(const std::string& path)
{
    const size_t begin = last_span(path).first;
    // A path without empty names (the usual one) holds its parent's path as it stands.
    if (begin > 1 && path.front() == '/' && path.find("//") >= begin - 1)
        return path.substr(0, begin - 1);
    // Rebuilds the parent name by name when the shortcut does not apply: in "/a//b" the name
    // begins at 4 and "//" is found at 2, before 3, so the loop joins "/a" afresh.
    std::string out;
    for (size_t i = 0; i < begin;) {
        size_t j = path.find('/', i);
        if (j == std::string::npos || j > begin)
            j = begin;
        if (j > i)
            out.append("/").append(path, i, j - i);
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

std::string last_name(const std::string& path)
{
    const auto [begin, end] = last_span(path);
    return path.substr(begin, end - begin);
}

// Copies exactly `data_length` bytes from where `infp` stands, or throws if the source runs dry
// first; what was copied until then stays in `outfp`. Short reads are fine, since the loop goes on
// from the count it really got.
void copy_data(uint64_t data_length, size_t blocksize, Stream& infp, Stream& outfp)
{
    if (blocksize == 0)
        blocksize = 1 << 16;
    // The buffer is no larger than the data needs, yet holds at least one byte. A small file does
    // not pay for a large block size.
    std::vector<uint8_t> buf(std::min<uint64_t>(blocksize, std::max<uint64_t>(data_length, 1)));
    uint64_t left = data_length;
    while (left > 0) {
        size_t want = size_t(std::min<uint64_t>(left, buf.size()));
        size_t got = infp.read(buf.data(), want);
        if (got == 0)
            throw PyCdlibIOError("Source ended " + std::to_string(left) + " bytes early");
        outfp.write(buf.data(), got);
        left -= got;
    }
}

// Writes zeros at the current position of `fp` up to the next multiple of `pad_size` and returns
// how many: 2000 bytes padded to 2048 take 48. Data already at a multiple, or a `pad_size` of 0,
// writes nothing.
uint64_t zero_pad(Stream& fp, uint64_t data_size, uint32_t pad_size)
{
    if (pad_size == 0)
        return 0;
    uint64_t rem = data_size % pad_size;
    if (rem == 0)
        return 0;
    uint64_t n = pad_size - rem;
    static const std::vector<uint8_t> zeros(65536, 0);
    uint64_t left = n;
    while (left > 0) {
        size_t k = size_t(std::min<uint64_t>(left, zeros.size()));
        fp.write(zeros.data(), k);
        left -= k;
    }
    return n;
}

namespace {
// Decodes one code point at s[i]; returns false on malformed input.
bool decode_utf8(const std::string& s, size_t& i, uint32_t& cp)
{
    auto c = uint8_t(s[i]);
    int extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        return false;
    }
    // Checked before the loop reads ahead, so that a sequence cut off by the end of the text is
    // rejected, not read past.
    if (extra > 0 && i + size_t(extra) >= s.size())
        return false;
    for (int k = 1; k <= extra; ++k) {
        auto d = uint8_t(s[i + size_t(k)]);
        if ((d & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Least value that needs each length. It rejects overlong forms: C0 80 decodes to 0, which is
    // below 0x80 for two bytes.
    static const uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += size_t(extra) + 1;
    return true;
}

// Encodes without checking, so callers must pass a code point up to 0x10FFFF that is no surrogate.
// U+00E9 becomes C3 A9.
void append_utf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::string utf8_to_utf16be(const std::string& utf8)
{
    std::string out;
    // Twice the input is enough for any text: one byte becomes at most two, and a four-byte
    // sequence becomes a pair of units, four bytes.
    out.reserve(utf8.size() * 2);
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp;
        if (!decode_utf8(utf8, i, cp))
            throw PyCdlibInvalidInput("Invalid UTF-8 text");
        auto put = [&out](uint32_t u) {
            out += char(u >> 8);
            out += char(u & 0xFF);
        };
        if (cp >= 0x10000) {
            // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
            // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string utf16be_to_utf8(const std::string& u16)
{
    std::string out;
    out.reserve(u16.size());
    size_t n = u16.size() / 2;
    for (size_t k = 0; k < n; ++k) {
        uint32_t u = (uint32_t(uint8_t(u16[2 * k])) << 8) | uint8_t(u16[2 * k + 1]);
        // A high surrogate counts only with a low one right after it. Otherwise just this unit is
        // replaced below, and the next is decoded on its own, so no good character is lost with
        // it.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n) {
            uint32_t lo = (uint32_t(uint8_t(u16[2 * k + 2])) << 8) | uint8_t(u16[2 * k + 3]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD; // lone surrogate in a damaged image
        append_utf8(out, u);
    }
    if (u16.size() % 2 != 0)
        append_utf8(out, 0xFFFD); // half a unit: a damaged identifier length
    return out;
}

// Counts code points, not bytes or UTF-16 units: a character beyond U+FFFF counts once here but
// takes two units in utf8_to_utf16be.
size_t utf8_length(const std::string& utf8)
{
    size_t i = 0, n = 0;
    while (i < utf8.size()) {
        uint32_t cp;
        if (!decode_utf8(utf8, i, cp))
            throw PyCdlibInvalidInput("Invalid UTF-8 text");
        ++n;
    }
    return n;
}

// Strips a file's version and then one final dot: "FOO.TXT;1" gives "FOO.TXT" and "FOO.;1" gives
// "FOO". Directory names pass through unchanged.
std::string identifier_name(const std::string& ident, bool is_dir)
{
    if (is_dir)
        return ident;
    std::string name = ident;
    const size_t semi = name.find_last_of(';');
    // Only digits, or nothing, may follow the last semicolon for it to count as a version, so
    // "A;B" keeps its whole name.
    if (semi != std::string::npos && name.find_first_not_of("0123456789", semi + 1) == std::string::npos)
        name.erase(semi);
    // Must come after the version is cut, as only then is the dot at the end. A name that is just
    // "." is kept.
    if (name.size() > 1 && name.back() == '.')
        name.pop_back();
    return name;
}

namespace {
// Marks that the clock is to be used, so fixing the time to -1 has the same effect as passing no
// time.
constexpr std::time_t no_fixed_time = -1;
std::atomic<std::time_t> fixed_time{no_fixed_time};
} // namespace

std::time_t current_time()
{
    const std::time_t t = fixed_time.load(std::memory_order_relaxed);
    return t == no_fixed_time ? std::time(nullptr) : t;
}

// Affects every later current_time() in the process, on all threads; an empty value returns to the
// system clock.
void fix_current_time(std::optional<std::time_t> t)
{
    fixed_time.store(t.value_or(no_fixed_time));
}

} // namespace isolib::utils
