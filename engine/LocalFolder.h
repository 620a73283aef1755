#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

struct ExtractedMetadata;

// A folder on the local disk held open while extraction fills it. Each entry is made relative to
// it, by one name: the kernel walks no long path, and a symbolic link put in the way is never
// followed. Only the nearest `kept_open` folders of a chain hold their descriptor, so that no depth
// runs out of descriptors; a folder whose descriptor was let go takes it back through its child's
// "..", checked to be the same folder.
//
// Failures throw std::runtime_error in plain words naming the entry's local path.
class LocalFolder {
public:
    static constexpr int kept_open = 64;

    // Makes `path` (and its parents) where missing and opens it; refuses a symbolic link there
    // unless `link_allowed` (the folder the user chose for a file, which may be a link to one).
    explicit LocalFolder(const std::filesystem::path& path, bool link_allowed = false);
    // Makes the child folder `name` of `parent` where missing and opens it. A file or a symbolic
    // link of that name stands in the way.
    LocalFolder(LocalFolder& parent, const std::string& name);
    ~LocalFolder();
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;

    // The descriptor for the *at calls; fails where it was let go and a child could not take it back.
    int fd();
    // The local path of the entry `name` in this folder, for messages; built on demand.
    std::string path_of(const std::string& name) const;
    std::string path() const;
    // Sets the folder's own mode and time; throws std::filesystem::filesystem_error.
    void apply(const ExtractedMetadata& metadata);

    // Throws unless `name` is one plain component: not empty, ".", ".." nor holding '/'.
    static void check_component(const std::string& name);

private:
    void open_at(int dir_fd, bool link_allowed = false);
    void let_go();
    void take_back_parent();

    LocalFolder* parent_ = nullptr;
    std::string name_; // the whole path for the first folder of a chain
    int fd_ = -1;
    bool path_only_ = false; // opened without read access (O_PATH)
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};
