#include "UdfPrimitives.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "UdfLayout.h"

namespace isolib::udf {

namespace {

constexpr std::array<uint16_t, 256> make_crc_table()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : (c << 1));
        t[i] = c;
    }
    return t;
}
constexpr auto crc_table = make_crc_table();

// The worked example of ECMA-167 7.2.6: bytes 70 6A 77 give CRC 0x3299.
constexpr uint16_t crc_of_example()
{
    uint16_t crc = 0;
    for (uint8_t b : {uint8_t{0x70}, uint8_t{0x6A}, uint8_t{0x77}})
        crc = static_cast<uint16_t>((crc << 8) ^ crc_table[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}
static_assert(crc_of_example() == 0x3299);

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

} // namespace

uint16_t crc_itu_t(const uint8_t* data, size_t len)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < len; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ crc_table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

uint8_t tag_checksum(const uint8_t* t)
{
    unsigned sum = 0;
    for (size_t i = 0; i < tag::size; ++i)
        if (i != tag::checksum)
            sum += t[i];
    return static_cast<uint8_t>(sum);
}

void finish_tag(uint8_t* d, uint16_t identifier, uint32_t location, size_t length, uint16_t version, uint16_t serial)
{
    put16(d + tag::identifier, identifier);
    put16(d + tag::version, version);
    d[tag::checksum] = 0;
    d[tag::checksum + 1] = 0;
    put16(d + tag::serial, serial);
    const size_t crc_len = length - tag::size;
    put16(d + tag::crc, crc_itu_t(d + tag::size, crc_len));
    put16(d + tag::crc_length, static_cast<uint16_t>(crc_len));
    put32(d + tag::location, location);
    d[tag::checksum] = tag_checksum(d);
}

std::optional<std::string> check_tag(const uint8_t* d, size_t avail, uint16_t identifier,
                                     std::optional<uint32_t> location)
{
    if (avail < tag::size)
        return "descriptor is truncated";
    const uint16_t id = get16(d + tag::identifier);
    if (id != identifier)
        return "expected descriptor tag " + std::to_string(identifier) + ", found " + std::to_string(id);
    if (tag_checksum(d) != d[tag::checksum])
        return "descriptor tag " + std::to_string(id) + " has a bad tag checksum";
    const size_t crc_len = get16(d + tag::crc_length);
    if (crc_len > avail - tag::size)
        return "descriptor tag " + std::to_string(id) + " has a CRC length past its block";
    if (crc_itu_t(d + tag::size, crc_len) != get16(d + tag::crc))
        return "descriptor tag " + std::to_string(id) + " has a bad CRC";
    if (location && get32(d + tag::location) != *location)
        return "descriptor tag " + std::to_string(id) + " records location " +
               std::to_string(get32(d + tag::location)) + " but lies at " + std::to_string(*location);
    return std::nullopt;
}

std::u32string utf8_to_u32(const std::string& s)
{
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        }
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            i += 1;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string u32_to_utf8(const std::u32string& s)
{
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

Cs0 cs0_encode(const std::string& utf8, size_t max_bytes)
{
    Cs0 r;
    if (max_bytes < 2)
        return r;
    const std::u32string cps = utf8_to_u32(utf8);
    if (cps.empty())
        return r;
    bool fits8 = true;
    for (char32_t c : cps)
        fits8 = fits8 && c <= 0xFF;
    r.sixteen = !fits8;
    r.bytes.push_back(static_cast<char>(fits8 ? 8 : 16));
    for (char32_t c : cps) {
        if (fits8) {
            if (r.bytes.size() + 1 > max_bytes)
                break;
            r.bytes.push_back(static_cast<char>(c));
        } else if (c < 0x10000) {
            if (r.bytes.size() + 2 > max_bytes)
                break;
            r.bytes.push_back(static_cast<char>(c >> 8));
            r.bytes.push_back(static_cast<char>(c & 0xFF));
        } else {
            if (r.bytes.size() + 4 > max_bytes)
                break;
            const char32_t v = c - 0x10000;
            const char32_t hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
            r.bytes.push_back(static_cast<char>(hi >> 8));
            r.bytes.push_back(static_cast<char>(hi & 0xFF));
            r.bytes.push_back(static_cast<char>(lo >> 8));
            r.bytes.push_back(static_cast<char>(lo & 0xFF));
        }
    }
    return r;
}

std::optional<std::string> cs0_decode(const uint8_t* p, size_t len, std::string* encoding)
{
    if (len == 0) {
        if (encoding)
            *encoding = "latin-1";
        return std::string();
    }
    // 254 and 255 are the UDF 2.50 forms of 8 and 16 for names that are not meant to be shown unchanged.
    const uint8_t id = p[0];
    std::u32string cps;
    if (id == 8 || id == 254) {
        for (size_t i = 1; i < len; ++i)
            cps.push_back(p[i]);
        if (encoding)
            *encoding = "latin-1";
    } else if (id == 16 || id == 255) {
        for (size_t i = 1; i + 1 < len; i += 2) {
            char32_t u = (char32_t{p[i]} << 8) | p[i + 1];
            if (u >= 0xD800 && u <= 0xDBFF && i + 3 < len) {
                const char32_t lo = (char32_t{p[i + 2]} << 8) | p[i + 3];
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            if (u >= 0xD800 && u <= 0xDFFF)
                u = U'\uFFFD';
            cps.push_back(u);
        }
        if ((len - 1) % 2 != 0)
            cps.push_back(U'\uFFFD'); // half a unit, as a lone surrogate is read
        if (encoding)
            *encoding = "utf-16_be";
    } else {
        return std::nullopt;
    }
    return u32_to_utf8(cps);
}

void put_dstring(uint8_t* field, size_t field_len, const std::string& utf8)
{
    std::memset(field, 0, field_len);
    const Cs0 c = cs0_encode(utf8, field_len - 1);
    if (c.bytes.size() <= 1)
        return; // an empty dstring is all zeros
    std::memcpy(field, c.bytes.data(), c.bytes.size());
    field[field_len - 1] = static_cast<uint8_t>(c.bytes.size());
}

std::string get_dstring(const uint8_t* field, size_t field_len)
{
    const size_t used = field[field_len - 1];
    if (used == 0 || used > field_len - 1)
        return {};
    auto s = cs0_decode(field, used);
    return s ? *s : std::string();
}

void put_osta_charspec(uint8_t* p)
{
    std::memset(p, 0, 64);
    static const char text[] = "OSTA Compressed Unicode";
    std::memcpy(p + 1, text, sizeof text - 1);
}

void put_regid(uint8_t* p, const std::string& identifier, const uint8_t* suffix, uint8_t flags)
{
    std::memset(p, 0, 32);
    p[0] = flags;
    std::memcpy(p + 1, identifier.data(), std::min<size_t>(identifier.size(), 23));
    if (suffix)
        std::memcpy(p + 24, suffix, 8);
}

void put_domain_regid(uint8_t* p, const std::string& identifier, uint16_t revision)
{
    uint8_t suffix[8] = {};
    put16(suffix, revision); // domain flags (byte 2) stay clear: no write protection
    put_regid(p, identifier, suffix);
}

void put_udf_regid(uint8_t* p, const std::string& identifier, uint16_t revision)
{
    uint8_t suffix[8] = {};
    put16(suffix, revision); // OS class and identifier 0: undefined
    put_regid(p, identifier, suffix);
}

void put_implementation_regid(uint8_t* p)
{
    put_regid(p, "*Tessel Vantor");
}

bool regid_is(const uint8_t* p, const char* identifier)
{
    const size_t n = std::strlen(identifier);
    if (std::memcmp(p + 1, identifier, n) != 0)
        return false;
    for (size_t i = 1 + n; i < 24; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

void put_timestamp(uint8_t* p, int64_t unix_seconds)
{
    int64_t days = unix_seconds / 86400;
    int64_t rem = unix_seconds % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(days, y, m, d);
    if (y < 1 || y > 9999) { // outside what the field holds: record the epoch instead
        y = 1970;
        m = 1;
        d = 1;
        rem = 0;
    }
    put16(p, static_cast<uint16_t>(1u << 12)); // type 1 (local time), offset 0 minutes: UTC
    put16(p + 2, static_cast<uint16_t>(y));
    p[4] = static_cast<uint8_t>(m);
    p[5] = static_cast<uint8_t>(d);
    p[6] = static_cast<uint8_t>(rem / 3600);
    p[7] = static_cast<uint8_t>((rem / 60) % 60);
    p[8] = static_cast<uint8_t>(rem % 60);
    p[9] = p[10] = p[11] = 0;
}

int64_t get_timestamp(const uint8_t* p)
{
    const uint16_t tz_type = get16(p);
    const auto year = static_cast<int16_t>(get16(p + 2));
    const unsigned m = p[4], d = p[5];
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return 0;
    int64_t t = days_from_civil(year, m, d) * 86400 + int64_t{p[6]} * 3600 + int64_t{p[7]} * 60 + p[8];
    if ((tz_type >> 12) == 1) {
        int tz = tz_type & 0x0FFF;
        if (tz & 0x800)
            tz -= 0x1000;
        if (tz != -2047 && tz >= -1440 && tz <= 1440)
            t -= int64_t{tz} * 60; // local time minus its offset gives UTC
    }
    return t;
}

} // namespace isolib::udf
