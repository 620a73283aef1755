#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <isolib/Record.h>

#include "EntryNames.h"

namespace isolib {
class PyCdlib;
}

// The children of one folder of an open image, each listed child under a
// name no sibling shares. Names that become equal once decoded ("A.TXT;1" and
// "A.TXT;2", a Latin-1 and a UTF-8 spelling) would otherwise list as one path,
// so that a look-up, an extraction or a save reaches only one of them.
//
// Of the children sharing a decoded name, one keeps it: the one the library
// finds under that very name, else the one of the highest ";N" version, else
// the first. Each other gets "_N" before its extension, N its version where it
// has one, else the first number giving a name no sibling has. A child stored
// under the very name of another (a damaged or hand-made folder) cannot be
// told apart by any path: only the one the library finds is listed; so are the
// ones the library itself held apart while reading the folder.
class FolderNames {
public:
    // `duplicate`: stored under the very name of a sibling (a link or FIFO too), so that no path reaches it.
    // `looped`: a Rock Ridge child link the library refused: it leads back up its own path, or to a
    // folder shown elsewhere or named otherwise.
    // `no_folder`: a damaged record that says "folder" where no folder is stored.
    // `circular`: a folder record that leads back to a folder above it, or lies too deep to read.
    enum class Use { listed, unreadable, refused, special, duplicate, looped, no_folder, circular };
    struct Child {
        isolib::Record rec;
        entry_names::EntryName entry; // for a listed child, `name` is its own in the folder
        entry_names::EntryKind kind = entry_names::EntryKind::file;
        Use use = Use::listed;
        std::string error;   // why the name cannot be read
        std::string decoded; // the decoded name another child keeps; "" when the child keeps its own
    };

    // Reads the folder `raw_dir` (a path in stored form) of `image` in `space`.
    FolderNames(isolib::PyCdlib& image, entry_names::Space space, const std::string& raw_dir);

    // In the library's record order, dot entries left out.
    const std::vector<Child>& children() const { return children_; }
    // Why the library's records of the folder end early (a damaged record); "" when it read them all.
    const std::string& damage() const { return damage_; }
    // The listed child shown as `name`, or nullptr.
    const Child* find(const std::string& name) const;

    // The name of the `number`ed twin of `name`: "_number" before the extension
    // of a file, at the end of a folder name, cut to fit a local name (255 bytes).
    static std::string numbered(const std::string& name, bool is_dir, unsigned long number);

private:
    void give_own_names(isolib::PyCdlib& image, entry_names::Space space, const std::string& raw_dir);
    // Of the children in `group` stored under one name, keeps the one the library finds; returns those left.
    std::vector<std::size_t> drop_unreachable(isolib::PyCdlib& image, entry_names::Space space,
                                              const std::string& raw_dir, const std::vector<std::size_t>& group);

    // Leaves out, as twins, the listed children that a look-up by their stored name misses for a
    // link, device or FIFO stored under it.
    void drop_hidden_by_special(isolib::PyCdlib& image, entry_names::Space space, const std::string& raw_dir);

    // Takes in what the library left out of the folder whose dot record is `dot`.
    void add_read_losses(const isolib::Record& dot, entry_names::Space space);

    std::vector<Child> children_;
    std::string damage_;
    mutable std::unordered_map<std::string, std::size_t> by_name_; // filled on the first find()
};
