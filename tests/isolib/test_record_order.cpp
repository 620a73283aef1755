// Record order and buffered writes, which the reader and writer rely on for speed:
// the identifier comparison takes shortcuts, and a seek to the current position keeps the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "isolib/DirectoryRecord.h"
#include "isolib/FileStream.h"

namespace {

using isolib::DirectoryRecord;

// The sort rule spelled out plainly: name, then extension, each padded with blanks; higher
// version first; then the bytes. Units are 1 byte, or 2 (UCS-2) when both are Joliet.
bool reference_before(const std::string& a, const std::string& b, bool joliet)
{
    const bool sa = a.size() == 1 && uint8_t(a[0]) <= 1, sb = b.size() == 1 && uint8_t(b[0]) <= 1;
    if (sa || sb)
        return sa && sb ? a[0] < b[0] : sa;
    const size_t w = joliet ? 2 : 1;
    auto units = [w](const std::string& s) {
        std::vector<uint32_t> u;
        for (size_t i = 0; i + w <= s.size(); i += w)
            u.push_back(w == 1 ? uint8_t(s[i]) : (uint32_t(uint8_t(s[i])) << 8) | uint8_t(s[i + 1]));
        return u;
    };
    struct Parts {
        std::vector<uint32_t> name, ext, ver;
    };
    auto split = [](const std::vector<uint32_t>& u) {
        Parts p;
        const auto semi = std::find(u.begin(), u.end(), uint32_t(';'));
        const auto dot = std::find(u.begin(), semi, uint32_t('.'));
        p.name.assign(u.begin(), dot);
        if (dot != semi)
            p.ext.assign(dot + 1, semi);
        if (semi != u.end())
            p.ver.assign(semi + 1, u.end());
        return p;
    };
    auto padded_cmp = [](std::vector<uint32_t> x, std::vector<uint32_t> y) {
        const size_t n = std::max(x.size(), y.size());
        x.resize(n, 0x20);
        y.resize(n, 0x20);
        return x < y ? -1 : (y < x ? 1 : 0);
    };
    auto version = [](const std::vector<uint32_t>& v) {
        uint64_t n = 0;
        for (size_t i = 0; i < v.size() && i < 10 && v[i] >= '0' && v[i] <= '9'; ++i)
            n = n * 10 + (v[i] - '0');
        return n;
    };
    const Parts pa = split(units(a)), pb = split(units(b));
    if (int c = padded_cmp(pa.name, pb.name))
        return c < 0;
    if (int c = padded_cmp(pa.ext, pb.ext))
        return c < 0;
    if (version(pa.ver) != version(pb.ver))
        return version(pa.ver) > version(pb.ver);
    return a < b;
}

std::string ucs2(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

bool record_before(const std::string& a, const std::string& b, bool joliet)
{
    DirectoryRecord ra, rb;
    ra.file_ident = a;
    rb.file_ident = b;
    ra.is_joliet = rb.is_joliet = joliet;
    const bool less = ra < rb;
    EXPECT_EQ(less, DirectoryRecord::ident_before(a, joliet, b, joliet)) << a << " / " << b;
    return less;
}

struct OrderCase {
    std::string a, b;
    bool a_first;
};

TEST(RecordOrder, FollowsTheSortRuleWhereShortcutsCouldGoWrong)
{
    const std::vector<OrderCase> cases = {
        {"FILE1.DAT;1", "FILE2.DAT;1", true},  // differs inside the name
        {"A.B;1", "AB;1", true},               // '.' ends the name: "A" pads to "A " < "AB"
        {"AB;1", "A.B;1", false},
        {"A;1", "A.;1", false},                // an empty extension is no extension: bytes decide
        {"A\x01;1", "A;1", true},              // a unit below blank sorts before the padding
        {"A!;1", "A;1", false},                // and one above it after
        {"A.Z;1", "A!;1", true},               // '.' and ';' are no units of the name to compare
        {"A;1", "A!;1", true},
        {"A;2", "A;1", true},                  // higher version first
        {"A;10", "A;9", true},
        {"A.TXT;1", "A.TXT", true},            // same but for the version: 1 before none
        {"Z", std::string(1, '\1'), false},    // dotdot before every name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_before(c.a, c.b, false), c.a_first) << c.a << " / " << c.b;
        EXPECT_EQ(record_before(c.a, c.b, false), reference_before(c.a, c.b, false)) << c.a << " / " << c.b;
        EXPECT_EQ(record_before(ucs2(c.a), ucs2(c.b), true), reference_before(ucs2(c.a), ucs2(c.b), true))
            << c.a << " / " << c.b;
    }
}

TEST(RecordOrder, AgreesWithThePlainRuleOnRandomIdentifiers)
{
    std::mt19937 rng(20261221);
    const std::string alphabet = std::string("AB.;19 _\x01", 9) + std::string(1, '\0');
    auto random_ident = [&](size_t max_len) {
        std::string s(rng() % max_len, ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const bool joliet = i % 2 == 1;
        const std::string a = random_ident(joliet ? 16 : 9), b = random_ident(joliet ? 16 : 9);
        ASSERT_EQ(record_before(a, b, joliet), reference_before(a, b, joliet)) << i;
    }
}

TEST(BufferedFileStream, SeekToTheCurrentPlaceKeepsBytesAndPosition)
{
    tst::TempDir dir;
    const auto path = dir / "out.bin";
    {
        isolib::FileStream f(path, isolib::FileStream::Mode::write_truncate);
        f.write("abc", 3);
        f.seek(3);  // where it stands: nothing may be lost or moved
        EXPECT_EQ(f.tell(), 3u);
        f.write("def", 3);
        f.seek(1);  // elsewhere: the buffer goes out first
        f.write("X", 1);
        EXPECT_EQ(f.tell(), 2u);
        f.seek(f.tell());
        f.write("Y", 1);
        f.flush();
    }
    EXPECT_EQ(tst::read_file(path), "aXYdef");
}

}  // namespace
