#include <optional>
#include <set>

#include "AaipAttributes.h"
#include "Codec.h"
#include "TreeReader.h"
#include "isolib/Errors.h"
#include "isolib/Utils.h"

namespace isolib {

using namespace codec;

namespace {

// Unix seconds of a civil date and time at `offset` quarter hours east of UTC; nullopt for a month or
// day that cannot be.
std::optional<int64_t> unix_seconds(int y, int mo, int d, int h, int mi, int sec, int offset)
{
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    // days from civil (Howard Hinnant's algorithm)
    y -= mo <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t days = int64_t(era) * 146097 + int64_t(doe) - 719468;
    return days * 86400 + h * 3600 + mi * 60 + sec - int64_t(offset) * 15 * 60;
}

// Unix seconds from a 7-byte directory record date (9.1.5).
int64_t from_dr_date(const uint8_t* p)
{
    return unix_seconds(1900 + p[0], p[1], p[2], p[3], p[4], p[5], int8_t(p[6])).value_or(0);
}

// Unix seconds from a 17-byte date of digits (8.4.26.1), as a TF entry's LONG_FORM flag gives them;
// nullopt for one that is not given (all zeros) or not digits.
std::optional<int64_t> from_long_date(const uint8_t* p)
{
    int v[7] = {};
    const int widths[7] = {4, 2, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int f = 0; f < 7; ++f) {
        for (int k = 0; k < widths[f]; ++k, ++at) {
            if (p[at] < '0' || p[at] > '9')
                return std::nullopt;
            v[f] = v[f] * 10 + (p[at] - '0');
        }
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0)
        return std::nullopt;
    return unix_seconds(v[0], v[1], v[2], v[3], v[4], v[5], int8_t(p[16]));
}

// A Rock Ridge name longer than this (over several NM entries) is cut to what Linux takes.
constexpr size_t max_rr_name = 1024;
constexpr size_t max_shown_name = 255;

// Cuts `nm`, of `bytes` bytes in all, as other readers do: to 255 bytes, at a character's start.
// What was done, for the open's warning.
std::string cut_long_name(std::string& nm, size_t bytes)
{
    size_t end = max_shown_name;
    while (end > 0 && (uint8_t(nm[end]) & 0xC0) == 0x80)
        --end;
    nm.resize(end);
    return "a Rock Ridge name of " + std::to_string(bytes) + " bytes (over several NM entries) was cut to its first " +
           std::to_string(end) + ": '" + nm.substr(0, 40) + (end > 40 ? "...'" : "'");
}

} // namespace

// System Use Sharing Protocol entries of one record, continuation areas followed.
void TreeReader::parse_susp(const uint8_t* p, size_t len, DirectoryRecord& rec, bool root_dot)
{
    auto rrd = std::make_unique<RockRidge>();
    bool any = false;
    std::set<std::pair<uint32_t, uint32_t>> seen_ce;
    std::vector<uint8_t> ce_buf;
    size_t total = 0, hops = 0;
    bool sl_continue_component = false;
    size_t nm_bytes = 0; // of the NM entries, all of them
    std::string aaip;    // the AL entries' attribute components, joined
    while (true) {
        uint32_t ce_loc = 0, ce_off = 0, ce_len = 0;
        bool has_ce = false;
        size_t pos = 0;
        while (pos + 4 <= len) {
            const uint8_t* e = p + pos;
            const uint8_t elen = e[2];
            if (elen < 4 || pos + elen > len)
                break; // damaged or padding: stop this area
            const char s0 = char(e[0]), s1 = char(e[1]);
            const uint8_t* d = e + 4;
            const size_t dl = elen - 4u;
            auto sig = [&](char a, char b) { return s0 == a && s1 == b; };
            if (sig('S', 'T')) {
                break;
            } else if (sig('C', 'E') && dl >= 24) {
                has_ce = true;
                ce_loc = read_both_endian_32(d);
                ce_off = read_both_endian_32(d + 8);
                ce_len = read_both_endian_32(d + 16);
            } else if (sig('S', 'P') && dl >= 3) {
                if (root_dot && d[0] == 0xBE && d[1] == 0xEF) {
                    susp_skip = d[2];
                    rr = true;
                }
            } else if (sig('E', 'R') && dl >= 4) {
                const size_t id_len = d[0];
                if (4 + id_len <= dl) {
                    std::string id(reinterpret_cast<const char*>(d + 4), id_len);
                    if (id == "RRIP_1991A")
                        rr_version = "1.09";
                    else if (id == "IEEE_P1282")
                        rr_version = "1.10";
                    else if (id == "IEEE_1282")
                        rr_version = "1.12";
                }
            } else if (sig('R', 'R') && dl >= 1) {
                rrd->has_rr_entry = true;
                rrd->rr_flags = d[0];
                any = true;
            } else if (sig('N', 'M') && dl >= 1) {
                const uint8_t fl = d[0];
                if (!(fl & 0x06)) {
                    // Past the bound only the length counts: such a name is cut below.
                    if (rrd->nm.size() <= max_rr_name)
                        rrd->nm.append(reinterpret_cast<const char*>(d + 1), dl - 1);
                    nm_bytes += dl - 1;
                    rrd->has_nm = true;
                }
                any = true;
            } else if (sig('P', 'X') && dl >= 32) {
                rrd->set_posix_file_mode(read_both_endian_32(d));
                rrd->posix_nlinks = read_both_endian_32(d + 8);
                rrd->posix_uid = read_both_endian_32(d + 16);
                rrd->posix_gid = read_both_endian_32(d + 24);
                if (dl >= 40)
                    rrd->ensure_extra().posix_serial = read_both_endian_32(d + 32);
                any = true;
            } else if (sig('S', 'L') && dl >= 1) {
                rrd->has_sl = true;
                size_t q = 1;
                while (q + 2 <= dl) {
                    const uint8_t cf = d[q], cl = d[q + 1];
                    if (q + 2 + cl > dl)
                        break;
                    std::string comp;
                    if (cf & 0x02)
                        comp = ".";
                    else if (cf & 0x04)
                        comp = "..";
                    else if (cf & 0x08)
                        comp = "";
                    else
                        comp.assign(reinterpret_cast<const char*>(d + q + 2), cl);
                    std::string& target = rrd->ensure_extra().symlink_target;
                    if (cf & 0x08) {
                        target = "/";
                    } else {
                        if (!sl_continue_component && !target.empty() && target.back() != '/')
                            target += '/';
                        target += comp;
                    }
                    sl_continue_component = (cf & 0x01) != 0;
                    q += 2u + cl;
                }
                // Links are not kept: a target longer than any path is cut, its entry still counted.
                if (rrd->extra && rrd->extra->symlink_target.size() > 4096)
                    rrd->extra->symlink_target.resize(4096);
                any = true;
            } else if (sig('T', 'F') && dl >= 1) {
                const uint8_t fl = d[0];
                const size_t w = (fl & 0x80) ? 17 : 7;
                size_t q = 1;
                for (int bit = 0; bit < 7; ++bit) {
                    if (!(fl & (1 << bit)))
                        continue;
                    if (q + w > dl)
                        break;
                    const std::optional<int64_t> t = w == 7 ? from_dr_date(d + q) : from_long_date(d + q);
                    if (t && bit == 1)
                        rrd->set_time(RockRidge::Time::modified, *t);
                    else if (t && bit == 2)
                        rrd->set_time(RockRidge::Time::accessed, *t);
                    else if (t && bit == 3)
                        rrd->set_time(RockRidge::Time::changed, *t);
                    q += w;
                }
                any = true;
            } else if (sig('C', 'L') && dl >= 8) {
                rrd->has_cl = true;
                rrd->ensure_extra().cl_location = read_both_endian_32(d);
                any = true;
            } else if (sig('P', 'L') && dl >= 8) {
                rrd->has_pl = true;
                rrd->ensure_extra().pl_location = read_both_endian_32(d);
                any = true;
            } else if (sig('R', 'E')) {
                rrd->has_re = true;
                any = true;
            } else if (sig('A', 'L') && dl >= 1) {
                aaip.append(reinterpret_cast<const char*>(d + 1), dl - 1);
            } else if (sig('Z', 'F') || sig('Z', '2')) {
                // Z2 is the same entry under a name that readers of the first format pass by.
                pending_zf = ZisofsEntry::parse(d, dl, sig('Z', '2') ? 2 : e[3]);
            }
            pos += elen;
        }
        if (!has_ce || ce_len == 0)
            break;
        // A continuation area that cannot be right costs the entries it would hold, not the image.
        const uint64_t start = uint64_t(ce_loc) * sector_size + ce_off;
        const char* fault = nullptr;
        if (++hops > limits::max_ce_hops)
            fault = "more continuation areas than an entry can need";
        else if (!seen_ce.insert({ce_loc, ce_off}).second)
            fault = "continuation areas that lead back to one read before";
        else if ((ce_bytes_read += ce_len) > limits::max_ce_bytes_per_image)
            fault = "more continuation data than the image reads";
        else if ((total += ce_len) > limits::max_susp_bytes)
            fault = "continuation areas longer than an entry can need";
        else if (start > size_ || ce_len > size_ - start)
            fault = "a continuation area past the end of the image";
        ce_buf.resize(fault ? 0 : ce_len);
        if (!fault && img_.pread(start, ce_buf.data(), ce_len) != ce_len)
            fault = "a continuation area past the end of the image";
        if (fault) {
            note_continuation_fault(fault, ce_loc);
            break;
        }
        p = ce_buf.data();
        len = ce_len;
    }
    if (nm_bytes > max_rr_name)
        note_oddity(cut_long_name(rrd->nm, nm_bytes));
    if (!aaip.empty()) {
        const AaipAttributes attributes = AaipAttributes::of(aaip);
        rrd->has_xattrs = attributes.xattrs_or_acls;
        rrd->has_md5 = attributes.md5;
    }
    if (any && !root_dot)
        ++rr_records;
    // NM is optional (RRIP 4.1.4), and a damaged one names nothing: the identifier is then the name,
    // so that the entry is found by the name it is shown by.
    if (any && rrd->nm.empty() && !rec.is_dot() && !rec.is_dotdot())
        rrd->nm = utils::identifier_name(rec.file_ident, rec.isdir);
    if (any || root_dot) {
        rec.rock_ridge = std::move(rrd);
    }
}

void TreeReader::note_continuation_fault(const char* fault, uint32_t block)
{
    // Once for each kind of fault: a spoiled image may have it in every entry.
    if (ce_faults_noted.insert(fault).second)
        note_oddity(std::string("Rock Ridge entries give ") + fault + " (the first at block " + std::to_string(block) +
                    "); the entries there were not read");
}

bool TreeReader::drop_unusable_rock_ridge(DirectoryRecord& root)
{
    // An image without entries has nothing of Rock Ridge to lose.
    const bool has_entries = root.children.size() > 2;
    // Nothing is dropped unless Rock Ridge was signalled and the folder has more than its dot and
    // dotdot records. Both a sound SP entry and at least one record read are needed to keep the
    // data.
    if (!rr_signalled || !has_entries || (rr && rr_records > 0))
        return false;
    // Half-read entries would still give modes and owners to some records: the tree is read as
    // one without Rock Ridge.
    std::vector<DirectoryRecord*> stack{&root};
    // An explicit stack keeps deep trees from using up the call stack.
    while (!stack.empty()) {
        DirectoryRecord* dir = stack.back();
        stack.pop_back();
        dir->rock_ridge.reset();
        if (!dir->rr_children().empty())
            dir->mutable_rr_children().clear();
        // Dot and dotdot records lose their entries as well, but are not descended into.
        for (const auto& c : dir->children) {
            c->rock_ridge.reset();
            if (c->isdir && !c->is_dot() && !c->is_dotdot())
                stack.push_back(c.get());
        }
    }
    // The CL and RE lists point at records whose entries are now gone, so they are emptied along
    // with the flag.
    rr = false;
    cl_records.clear();
    re_records.clear();
    return true;
}

} // namespace isolib
