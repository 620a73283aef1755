#include "isolib/DirectoryRecord.h"

#include <algorithm>
#include <atomic>

#include "isolib/BlockPool.h"
#include "isolib/Errors.h"
#include "isolib/LookupSteps.h"

namespace isolib {

namespace dr {
namespace {
std::shared_ptr<DirectoryRecord> make_plain() { return pool::make_shared<DirectoryRecord>(); }
std::atomic<Factory> g_factory{&make_plain};
}  // namespace

void install(Factory factory) { g_factory.store(factory ? factory : &make_plain); }
Factory installed() { return g_factory.load(); }
std::shared_ptr<DirectoryRecord> make() { return g_factory.load()(); }
}  // namespace dr

std::string DirectoryRecord::file_identifier() const
{
    if (is_dot())
        return ".";
    if (is_dotdot())
        return "..";
    return file_ident;
}

const std::vector<DirectoryRecord*>& DirectoryRecord::rr_children() const
{
    static const std::vector<DirectoryRecord*> none;
    return rare_ ? rare_->rr_children : none;
}

std::optional<uint32_t> DirectoryRecord::extent_location() const
{
    if (has_new_extent_loc_)
        return new_extent_loc_;
    if (inode && inode->extent_location())
        return inode->extent_location();
    if (!isdir && inode)
        return std::nullopt;  // a new file whose data has no place yet
    return orig_extent_loc;
}

uint32_t DirectoryRecord::dr_len() const
{
    uint32_t fi = uint32_t(file_ident.size());
    return 33 + fi + ((fi % 2 == 0) ? 1 : 0) + susp_len;
}

namespace {

// Records are compared on every insertion while an image is read, so the comparison works on the
// stored bytes directly, with the unit width (1 byte, or 2 for UCS-2) fixed at compile time.
template <size_t W>
inline uint32_t unit_at(const unsigned char* s, size_t i)
{
    if constexpr (W == 1)
        return s[i];
    else
        return (uint32_t(s[2 * i]) << 8) | s[2 * i + 1];
}

// Unit ranges of name, extension and version: "NAME.EXT;VER".
struct IdentParts {
    size_t name_end, ext_begin, ext_end, ver_begin, ver_end;
};

template <size_t W>
IdentParts split_ident(const unsigned char* s, size_t n)
{
    // The first ';' ends name and extension; the first '.' before it starts the extension.
    size_t semi = n, dot = n;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = unit_at<W>(s, i);
        if (c == ';') {
            semi = i;
            break;
        }
        if (c == '.' && dot == n)
            dot = i;
    }
    IdentParts p{};
    p.name_end = std::min(dot, semi);
    p.ext_begin = dot < semi ? dot + 1 : semi;
    p.ext_end = semi;
    p.ver_begin = semi < n ? semi + 1 : n;
    p.ver_end = n;
    return p;
}

// Compares two ranges padded with blanks (ECMA-119 9.3 a, b).
template <size_t W>
int compare_padded(const unsigned char* a, size_t ab, size_t ae, const unsigned char* b, size_t bb, size_t be)
{
    const size_t la = ae - ab, lb = be - bb, common = std::min(la, lb);
    for (size_t i = 0; i < common; ++i) {
        const uint32_t ca = unit_at<W>(a, ab + i), cb = unit_at<W>(b, bb + i);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // The longer range goes on against blanks.
    for (size_t i = common; i < la; ++i) {
        const uint32_t ca = unit_at<W>(a, ab + i);
        if (ca != 0x20)
            return ca < 0x20 ? -1 : 1;
    }
    for (size_t i = common; i < lb; ++i) {
        const uint32_t cb = unit_at<W>(b, bb + i);
        if (cb != 0x20)
            return 0x20 < cb ? -1 : 1;
    }
    return 0;
}

template <size_t W>
uint64_t version_value(const unsigned char* s, size_t b, size_t e)
{
    uint64_t v = 0;
    for (size_t i = b; i < e && i < b + 10; ++i) {
        const uint32_t c = unit_at<W>(s, i);
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
    }
    return v;
}

template <size_t W>
bool ident_less(std::string_view x, std::string_view y)
{
    const auto* a = reinterpret_cast<const unsigned char*>(x.data());
    const auto* b = reinterpret_cast<const unsigned char*>(y.data());
    // Most pairs differ early in the name: while neither has reached a '.' or ';', both are still
    // inside their names, so the first differing unit decides as the full rule would.
    {
        const size_t n = std::min(x.size(), y.size()) / W;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t ca = unit_at<W>(a, i), cb = unit_at<W>(b, i);
            if (ca == '.' || ca == ';' || cb == '.' || cb == ';')
                break;
            if (ca != cb)
                return ca < cb;
        }
    }
    const IdentParts pa = split_ident<W>(a, x.size() / W), pb = split_ident<W>(b, y.size() / W);
    int c = compare_padded<W>(a, 0, pa.name_end, b, 0, pb.name_end);
    if (c != 0)
        return c < 0;
    c = compare_padded<W>(a, pa.ext_begin, pa.ext_end, b, pb.ext_begin, pb.ext_end);
    if (c != 0)
        return c < 0;
    // Higher versions first (9.3 d).
    const uint64_t va = version_value<W>(a, pa.ver_begin, pa.ver_end);
    const uint64_t vb = version_value<W>(b, pb.ver_begin, pb.ver_end);
    if (va != vb)
        return va > vb;
    // Identifiers that differ only in ways the rules above ignore still need a fixed order.
    return x < y;
}

}  // namespace

bool DirectoryRecord::operator<(const DirectoryRecord& other) const
{
    return ident_before(file_ident, is_joliet, other.file_ident, other.is_joliet);
}

bool DirectoryRecord::ident_before(std::string_view a, bool a_joliet, std::string_view b, bool b_joliet)
{
    // The dot and dotdot records come first (their identifiers are 0x00 and 0x01).
    const bool a_special = a.size() == 1 && uint8_t(a[0]) <= 1;
    const bool b_special = b.size() == 1 && uint8_t(b[0]) <= 1;
    if (a_special || b_special) {
        if (a_special && b_special)
            return a[0] < b[0];
        return a_special;
    }
    if (a_joliet && b_joliet)
        return ident_less<2>(a, b);
    return ident_less<1>(a, b);
}

std::pair<uint32_t, uint32_t> DirectoryRecord::_recalculate_extents_and_offsets(size_t index,
                                                                              uint32_t logical_block_size)
{
    uint32_t extents = 1, offset = 0;
    if (index > children.size())
        index = children.size();
    if (index > 0) {
        const auto& prev = children[index - 1];
        extents = prev->extents_to_here;
        offset = prev->offset_to_here;
    }
    for (size_t i = index; i < children.size(); ++i) {
        DirectoryRecord& c = *children[i];
        uint32_t len = c.dr_len();
        // A record never crosses a block boundary (ECMA-119 6.8.1.1).
        if (offset + len > logical_block_size) {
            ++extents;
            offset = 0;
        }
        offset += len;
        c.extents_to_here = extents;
        c.offset_to_here = offset;
    }
    return {extents, offset};
}

size_t DirectoryRecord::chain_end(size_t first) const
{
    const DirectoryRecord& like = *children[first];
    // Fragments read from an image arrive in order: the last child is tried before the search.
    ++lookup_steps;
    size_t last = children.size() - 1;
    if (like < *children.back())
        last = size_t(std::upper_bound(
                          children.begin() + std::ptrdiff_t(first), children.end(), like,
                          [](const DirectoryRecord& a, const std::shared_ptr<DirectoryRecord>& b) { return a < *b; }) -
                      children.begin()) -
               1;
    // Associated files of the name that were there before the file stand behind its fragments.
    while (last > first && children[last]->is_associated_file()) {
        ++lookup_steps;
        --last;
    }
    return last;
}

bool DirectoryRecord::_add_child(std::shared_ptr<DirectoryRecord> child, uint32_t logical_block_size,
                                 bool allow_duplicate, bool check_overflow)
{
    if (!isdir)
        throw PyCdlibInvalidInput("Trying to add a child to a record that is not a directory");
    auto cmp = [](const std::shared_ptr<DirectoryRecord>& a, const std::shared_ptr<DirectoryRecord>& b) {
        return *a < *b;
    };
    // Records read from an image arrive in order: try the end before searching.
    size_t index = (children.empty() || *children.back() < *child)
                       ? children.size()
                       : size_t(std::lower_bound(children.begin(), children.end(), child, cmp) - children.begin());
    if (index < children.size() && children[index]->file_ident == child->file_ident &&
        !children[index]->is_associated_file() && !child->is_associated_file() &&
        !(rock_ridge && file_identifier() == "RR_MOVED")) {
        if (!allow_duplicate)
            throw PyCdlibInvalidInput("Failed adding duplicate name to parent");
        // The new record continues the chain of that name: it goes right behind its last fragment.
        const size_t last = chain_end(index);
        children[last]->set_data_continuation(child.get());
        children[last]->file_flags |= uint8_t(1U << FILE_FLAG_MULTI_EXTENT_BIT);
        index = last + 1;
    }
    children.insert(children.begin() + std::ptrdiff_t(index), child);
    if (child->rock_ridge && !child->is_dot() && !child->is_dotdot()) {
        const std::string& nm = child->rock_ridge->name();
        // Records read from an image mostly arrive in name order: then the place is the end.
        auto& rr_children = mutable_rr_children();
        const bool at_end = !rr_children.empty() && rr_children.back()->rock_ridge &&
                            rr_children.back()->rock_ridge->name() < nm;
        auto by_name = [](DirectoryRecord* r, const std::string& n) {
            if (!r->rock_ridge)
                throw PyCdlibInternalError("Expected all children to have Rock Ridge, but one did not");
            return r->rock_ridge->name() < n;
        };
        auto pos = at_end ? rr_children.end() : std::lower_bound(rr_children.begin(), rr_children.end(), nm, by_name);
        rr_children.insert(pos, child.get());
    }
    auto [extents, unused] = _recalculate_extents_and_offsets(index, logical_block_size);
    (void)unused;
    bool overflow = false;
    if (check_overflow && uint64_t(extents) * logical_block_size > data_length) {
        overflow = true;
        data_length += logical_block_size;
        if (!children.empty())
            children[0]->data_length = data_length;
        if (parent == nullptr && children.size() > 1)
            children[1]->data_length = data_length;
        // The subfolders' dotdot records read the new length here (get_data_length).
        dotdots_follow_growth = true;
    }
    return overflow;
}

}  // namespace isolib
