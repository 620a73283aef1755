#include "FolderNames.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_set>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

#include "Utf8.h"

using namespace entry_names;

namespace {

// The most bytes a local file name may have.
constexpr std::size_t name_max = 255;

// The ";N" version of a stored ISO 9660 or Joliet identifier; 0 without one.
unsigned long version_of(const EntryName& entry)
{
    const std::string& stored = entry.stored();
    const auto semi = stored.find_last_of(';');
    if (semi == std::string::npos || semi + 1 == stored.size() || semi + 10 < stored.size())
        return 0;
    unsigned long version = 0;
    for (std::size_t i = semi + 1; i < stored.size(); ++i) {
        if (stored[i] < '0' || stored[i] > '9')
            return 0;
        version = version * 10 + static_cast<unsigned long>(stored[i] - '0');
    }
    return version;
}

std::string joined(const std::string& raw_dir, const std::string& name)
{
    return (raw_dir.back() == '/' ? raw_dir : raw_dir + "/") + name;
}

// The child first holding each name, in one flat table of child numbers: no node per name, so
// that a folder of 100,000 entries costs per entry what a small one does. Sized for every child
// up front (at most half full), it never grows.
class FirstHolders {
public:
    explicit FirstHolders(const std::vector<FolderNames::Child>& children) : children_(children)
    {
        std::size_t slots = 16;
        while (slots < children.size() * 2)
            slots <<= 1;
        slots_.assign(slots, empty);
    }

    // {the first holder of child `index`'s name, whether that is `index` itself, just entered}.
    std::pair<std::size_t, bool> emplace(std::size_t index)
    {
        std::size_t& slot = slots_[find(children_[index].entry.name)];
        if (slot != empty)
            return {slot, false};
        slot = index;
        return {index, true};
    }
    std::size_t count(std::string_view name) const { return slots_[find(name)] != empty ? 1 : 0; }

private:
    static constexpr std::size_t empty = std::size_t(-1);
    std::size_t find(std::string_view name) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t s = std::hash<std::string_view>{}(name) & mask;
        while (slots_[s] != empty && children_[slots_[s]].entry.name != name)
            s = (s + 1) & mask;
        return s;
    }

    const std::vector<FolderNames::Child>& children_;
    std::vector<std::size_t> slots_;
};

} // namespace

FolderNames::FolderNames(isolib::PyCdlib& image, Space space, const std::string& raw_dir)
{
    const std::vector<isolib::Record> records = image.list_children(path_in(space, raw_dir));
    children_.reserve(records.size());
    isolib::Record dot;
    for (const isolib::Record& rec : records) {
        if (rec && rec.is_dot())
            dot = rec;
        if (!rec || rec.is_dot() || rec.is_dotdot())
            continue;
        Child child;
        child.rec = rec;
        try {
            child.entry = entry_name(rec, space);
        } catch (const std::exception& e) {
            child.use = Use::unreadable;
            child.error = e.what();
        }
        if (child.use == Use::listed && is_refused_name(child.entry.name))
            child.use = Use::refused;
        if (child.use == Use::listed) {
            child.kind = entry_kind(rec);
            if (child.kind == EntryKind::special)
                child.use = Use::special;
        }
        children_.push_back(std::move(child));
    }
    add_read_losses(dot, space);
    drop_hidden_by_special(image, space, raw_dir);
    give_own_names(image, space, raw_dir);
}

void FolderNames::drop_hidden_by_special(isolib::PyCdlib& image, Space space, const std::string& raw_dir)
{
    // A link, device or FIFO stored under the name of a listed sibling may be what a look-up by that
    // name reaches: the sibling can then be neither extracted nor saved, and is left out as a twin.
    std::unordered_set<std::string> special;
    for (const Child& c : children_)
        if (c.use == Use::special)
            special.insert(c.entry.stored());
    if (special.empty())
        return;
    for (Child& c : children_) {
        if (c.use != Use::listed || !special.contains(c.entry.stored()))
            continue;
        try {
            if (image.get_record(path_in(space, joined(raw_dir, c.entry.stored()))) == c.rec)
                continue;
        } catch (const std::exception&) {
        }
        c.use = Use::duplicate;
    }
}

void FolderNames::add_read_losses(const isolib::Record& dot, Space space)
{
    const isolib::DirectoryRecord* dir = dot.dr ? dot.dr->target() : nullptr;
    const isolib::FolderReadLosses* losses = dir ? dir->read_losses() : nullptr;
    if (!losses)
        return;
    damage_ = losses->damage;
    const auto add = [&](isolib::DirectoryRecord* rec, Use use) {
        Child child;
        child.rec = rec;
        child.use = use;
        child.kind = use == Use::duplicate ? EntryKind::file : EntryKind::folder;
        try {
            child.entry = entry_name(child.rec, space);
        } catch (const std::exception& e) {
            child.use = Use::unreadable;
            child.error = e.what();
        }
        children_.push_back(std::move(child));
    };
    for (const std::shared_ptr<isolib::DirectoryRecord>& twin : losses->twins)
        add(twin.get(), Use::duplicate);
    for (const std::shared_ptr<isolib::DirectoryRecord>& broken : losses->no_folder) {
        // A relocated folder is shown only where its placeholder stands, which names it there.
        if (space == Space::rr && broken->rock_ridge && broken->rock_ridge->relocated_record())
            continue;
        add(broken.get(), Use::no_folder);
    }
    for (const std::shared_ptr<isolib::DirectoryRecord>& circular : losses->circular)
        add(circular.get(), Use::circular);
    // The other views list the placeholders as the plain entries they are.
    if (space == Space::rr)
        for (isolib::DirectoryRecord* link : losses->refused_links)
            add(link, Use::looped);
}

void FolderNames::give_own_names(isolib::PyCdlib& image, Space space, const std::string& raw_dir)
{
    // One hash look-up per child: most folders have no two equal names at all.
    FirstHolders taken(children_);
    std::map<std::string, std::vector<std::size_t>> twins; // name -> its children, in record order
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].use != Use::listed)
            continue;
        const auto [holder, fresh] = taken.emplace(i);
        if (fresh)
            continue;
        std::vector<std::size_t>& group = twins[children_[i].entry.name];
        if (group.empty())
            group.push_back(holder);
        group.push_back(i);
    }
    if (twins.empty())
        return;

    std::unordered_set<std::string> given;
    std::vector<std::pair<std::size_t, std::string>> renames;
    for (const auto& [name, all] : twins) {
        const std::vector<std::size_t> group = drop_unreachable(image, space, raw_dir, all);
        if (group.size() < 2)
            continue;
        // The child stored under the shown name itself keeps it, as the library finds
        // it: a look-up by that name must reach the same child as the listing.
        std::size_t keeper = group.front();
        bool literal = false;
        for (const std::size_t i : group) {
            if (children_[i].entry.raw.empty()) {
                keeper = i;
                literal = true;
                break;
            }
        }
        if (literal) {
            try {
                const isolib::Record found = image.get_record(path_in(space, joined(raw_dir, name)));
                for (const std::size_t i : group)
                    if (children_[i].rec == found && children_[i].entry.raw.empty())
                        keeper = i;
            } catch (const std::exception&) {
            }
        } else {
            for (const std::size_t i : group)
                if (version_of(children_[i].entry) > version_of(children_[keeper].entry))
                    keeper = i;
        }
        // A twin keeps its own version as its number where that name is free;
        // the others take the first free number after.
        std::vector<std::size_t> unnamed;
        for (const std::size_t i : group) {
            if (i == keeper)
                continue;
            const unsigned long version = version_of(children_[i].entry);
            std::string candidate = numbered(name, children_[i].kind == EntryKind::folder, version);
            if (version > 0 && !taken.count(candidate) && given.insert(candidate).second)
                renames.emplace_back(i, std::move(candidate));
            else
                unnamed.push_back(i);
        }
        for (const std::size_t i : unnamed) {
            const bool is_dir = children_[i].kind == EntryKind::folder;
            unsigned long number = 1;
            std::string candidate = numbered(name, is_dir, number);
            while (taken.count(candidate) || given.count(candidate))
                candidate = numbered(name, is_dir, ++number);
            given.insert(candidate);
            renames.emplace_back(i, std::move(candidate));
        }
    }
    // Applied last: `taken` views the names being replaced.
    for (auto& [i, name] : renames) {
        Child& child = children_[i];
        child.decoded = child.entry.name;
        if (child.entry.raw.empty())
            child.entry.raw = child.entry.name;
        child.entry.name = std::move(name);
    }
}

std::vector<std::size_t> FolderNames::drop_unreachable(isolib::PyCdlib& image, Space space, const std::string& raw_dir,
                                                       const std::vector<std::size_t>& group)
{
    std::map<std::string, std::vector<std::size_t>> by_stored;
    for (const std::size_t i : group)
        by_stored[children_[i].entry.stored()].push_back(i);
    if (by_stored.size() == group.size())
        return group;
    std::set<std::size_t> dropped;
    for (const auto& [stored, same] : by_stored) {
        if (same.size() < 2)
            continue;
        std::size_t reached = same.front();
        try {
            const isolib::Record found = image.get_record(path_in(space, joined(raw_dir, stored)));
            for (const std::size_t i : same)
                if (children_[i].rec == found)
                    reached = i;
        } catch (const std::exception&) {
        }
        for (const std::size_t i : same) {
            if (i != reached) {
                children_[i].use = Use::duplicate;
                dropped.insert(i);
            }
        }
    }
    std::vector<std::size_t> left;
    for (const std::size_t i : group)
        if (!dropped.count(i))
            left.push_back(i);
    return left;
}

const FolderNames::Child* FolderNames::find(const std::string& name) const
{
    if (by_name_.empty()) {
        by_name_.reserve(children_.size());
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (children_[i].use == Use::listed)
                by_name_.emplace(children_[i].entry.name, i);
    }
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &children_[it->second];
}

std::string FolderNames::numbered(const std::string& name, bool is_dir, unsigned long number)
{
    const std::string suffix = "_" + std::to_string(number);
    std::string ext;
    if (const auto dot = name.find_last_of('.'); !is_dir && dot != std::string::npos && dot > 0)
        ext = name.substr(dot);
    if (ext.size() + suffix.size() >= name_max)
        ext.clear();
    const std::string_view stem = std::string_view(name).substr(0, name.size() - ext.size());
    return std::string(utf8::cut_at_boundary(stem, name_max - suffix.size() - ext.size())) + suffix + ext;
}
