#pragma once

#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

// The rules by which the item commands walk a local folder they are about
// to add, the same ones the tree view follows when it builds items: links
// are followed, only regular files and folders are taken (sockets, FIFOs
// and devices have no content an image can hold), and a folder whose real
// path is already open further up the walk is not entered again, so a link
// back up the tree can never make the walk endless.
class LocalTreeWalk {
public:
    enum class Kind { File, Folder, Other };

    // A missing path (a dangling link, say) counts as a file, as the tree
    // view's builder treats it.
    static Kind kind_of(const QString& path);

    // The full paths of the entries of `dir`, in the order the file system
    // lists them ("." and ".." never among them). Throws std::runtime_error
    // when the folder cannot be listed.
    static QStringList list_folder(const QString& dir);

    // `dir` and `name` joined by the platform's separator; none is added
    // when `dir` already ends with one.
    static QString join(const QString& dir, const QString& name);

    // The size of an addition, which decides its road (direct or batch):
    // one for `path`, and for a folder one for every entry below it, special
    // files included. A link to a folder counts once and is not entered;
    // folders that cannot be listed count as empty.
    static int count_entries(const QString& path);

    // Loop guard of one walk: `enter` is false (and nothing is recorded)
    // when the folder itself (its device and inode, the folder every path to
    // it leads to) is already open; every successful `enter` is matched by one
    // `leave`.
    bool enter(const QString& dir);
    void leave();

private:
    // The open folders, in the order entered (a folder that cannot be looked at holds no place in
    // `open_set_`). One look at a folder and one look-up: its real path, spelled out component by
    // component, cost a deep tree the cube of its depth.
    using FolderId = std::pair<unsigned long long, unsigned long long>;
    std::vector<std::pair<FolderId, bool>> open_folders_;
    std::set<FolderId> open_set_;
};
