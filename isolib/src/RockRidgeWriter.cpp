#include "RockRidgeWriter.h"

#include "Codec.h"
#include "isolib/Errors.h"
#include "isolib/RecordDate.h"

namespace isolib::rrw {

namespace {

constexpr uint32_t max_record = 255;
constexpr size_t nm_chunk = 250;  // an entry's length byte caps its name part

struct ExtText {
    const char* id;
    const char* des;
    const char* src;
};

ExtText ext_text(const std::string& version)
{
    if (version == "1.12")
        return {"IEEE_1282", "THE IEEE 1282 PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS.",
                "PLEASE CONTACT THE IEEE STANDARDS DEPARTMENT, PISCATAWAY, NJ, USA FOR THE 1282 SPECIFICATION."};
    if (version == "1.10")
        return {"IEEE_P1282", "THE IEEE P1282 PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS.",
                "PLEASE CONTACT THE IEEE STANDARDS DEPARTMENT, PISCATAWAY, NJ, USA FOR THE P1282 SPECIFICATION."};
    return {"RRIP_1991A", "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS",
            "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE.  SEE PUBLISHER IDENTIFIER IN PRIMARY "
            "VOLUME DESCRIPTOR FOR CONTACT INFORMATION."};
}

uint32_t er_len(const std::string& version)
{
    ExtText t = ext_text(version);
    return uint32_t(8 + std::char_traits<char>::length(t.id) + std::char_traits<char>::length(t.des) +
                    std::char_traits<char>::length(t.src));
}

uint32_t px_len(const std::string& v) { return v == "1.12" ? 44 : 36; }
uint32_t rr_len(const std::string& v) { return v == "1.12" ? 0 : 5; }  // the RR entry left RRIP after 1.10
constexpr uint32_t tf_len = 5 + 3 * 7;
constexpr uint32_t ce_entry_len = 28;
constexpr uint32_t sp_len = 7;

uint32_t nm_total(size_t n)
{
    if (n == 0)
        return 0;
    uint32_t total = 0;
    while (n > 0) {
        size_t k = n < nm_chunk ? n : nm_chunk;
        total += uint32_t(5 + k);
        n -= k;
    }
    return total;
}

// A record is of even length (ECMA-119 9.1.13): entries of odd total length are closed by a 00
// byte. The record's fixed part with its identifier is always even, so the entries decide.
uint32_t padded(uint32_t entries) { return entries + entries % 2; }

void put_head(std::string& out, char a, char b, size_t len)
{
    out += a;
    out += b;
    out += char(uint8_t(len));
    out += char(1);
}

void put_both32(std::string& out, uint32_t v)
{
    uint8_t b[8];
    codec::write_both_endian_32(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

void put_nm(std::string& out, const std::string& name)
{
    size_t i = 0;
    while (i < name.size()) {
        size_t k = std::min(nm_chunk, name.size() - i);
        put_head(out, 'N', 'M', 5 + k);
        out += char(i + k < name.size() ? 0x01 : 0x00);  // CONTINUE on all but the last part
        out.append(name, i, k);
        i += k;
    }
}

}  // namespace

Sizes plan(Kind kind, const std::string& v, uint32_t base, size_t name_len)
{
    Sizes s;
    const uint32_t common = rr_len(v) + px_len(v) + tf_len;
    switch (kind) {
    case Kind::root_dot:
        s.inline_len = sp_len + common + ce_entry_len;
        s.ce_len = er_len(v);
        break;
    case Kind::dot:
    case Kind::dotdot:
        s.inline_len = common;
        break;
    case Kind::entry: {
        const uint32_t nm = nm_total(name_len);
        if (base + padded(common + nm) <= max_record) {
            s.inline_len = common + nm;
        } else {
            s.inline_len = common + ce_entry_len;
            s.ce_len = nm;
        }
        break;
    }
    }
    s.inline_len = padded(s.inline_len);
    if (base + s.inline_len > max_record)
        throw PyCdlibInvalidInput("The ISO 9660 name is too long to carry Rock Ridge entries");
    return s;
}

std::string inline_entries(Kind kind, const std::string& v, const RockRidge& rr, const DirectoryRecordDate& date,
                           uint32_t nlinks, uint32_t base, uint32_t ce_loc, uint32_t ce_off)
{
    const Sizes sz = plan(kind, v, base, rr.nm.size());
    std::string out;
    out.reserve(sz.inline_len);
    if (kind == Kind::root_dot) {
        put_head(out, 'S', 'P', sp_len);
        out += char(0xBE);
        out += char(0xEF);
        out += char(0);
    }
    if (rr_len(v)) {
        uint8_t flags = RockRidge::RR_PX | RockRidge::RR_TF;
        if (kind == Kind::entry && !rr.nm.empty())
            flags |= RockRidge::RR_NM;
        put_head(out, 'R', 'R', 5);
        out += char(flags);
    }
    if (kind == Kind::entry && sz.ce_len == 0 && !rr.nm.empty())
        put_nm(out, rr.nm);
    put_head(out, 'P', 'X', px_len(v));
    put_both32(out, rr.posix_file_mode().value_or(0));
    put_both32(out, nlinks);
    put_both32(out, rr.posix_uid);
    put_both32(out, rr.posix_gid);
    if (v == "1.12")
        put_both32(out, rr.extra && rr.extra->posix_serial ? *rr.extra->posix_serial : 0);
    put_head(out, 'T', 'F', tf_len);
    out += char(0x0E);  // modification, access, attributes; short form
    // Times the entry carries (kept from the image it came from), else the record's date.
    for (RockRidge::Time which : {RockRidge::Time::modified, RockRidge::Time::accessed, RockRidge::Time::changed}) {
        const std::optional<int64_t> kept = rr.time(which);
        const DirectoryRecordDate d = kept ? record_date_of(*kept) : date;
        out += char(d.years_since_1900);
        out += char(d.month);
        out += char(d.day);
        out += char(d.hour);
        out += char(d.minute);
        out += char(d.second);
        out += char(d.gmtoffset);
    }
    if (sz.ce_len) {
        put_head(out, 'C', 'E', ce_entry_len);
        put_both32(out, ce_loc);
        put_both32(out, ce_off);
        put_both32(out, sz.ce_len);
    }
    out.resize(padded(uint32_t(out.size())), '\0');
    return out;
}

std::string ce_entries(Kind kind, const std::string& v, const RockRidge& rr, uint32_t base)
{
    std::string out;
    if (kind == Kind::root_dot) {
        ExtText t = ext_text(v);
        const size_t li = std::char_traits<char>::length(t.id), ld = std::char_traits<char>::length(t.des),
                     ls = std::char_traits<char>::length(t.src);
        put_head(out, 'E', 'R', 8 + li + ld + ls);
        out += char(li);
        out += char(ld);
        out += char(ls);
        out += char(1);
        out += t.id;
        out += t.des;
        out += t.src;
    } else if (kind == Kind::entry && plan(kind, v, base, rr.nm.size()).ce_len) {
        put_nm(out, rr.nm);
    }
    return out;
}

}  // namespace isolib::rrw
