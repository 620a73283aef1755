#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace isolib {

class Inode;

// One run of a UDF file's bytes, already resolved to an absolute byte offset in the image.
struct UdfExtent {
    uint64_t offset = 0;  // absolute byte offset in the image (0 when not recorded)
    uint64_t length = 0;  // bytes of the file this run supplies
    bool recorded = true; // false: the run reads as zeros
};

// What a damaged UDF structure cost: the entry at `path` left out (or, where the damage lies in a
// folder's identifiers, the rest of that folder), and why.
struct UdfLoss {
    std::string path;   // UTF-8, "/"-separated
    std::string reason; // a few words
};

// A file or folder of a UDF file system, as read from an image or made for a new one.
class UDFFileEntry {
public:
    // ICB file types of ECMA-167 4/14.6.6 that the engine tells apart.
    static constexpr uint8_t file_type_directory = 4;
    static constexpr uint8_t file_type_file = 5;
    static constexpr uint8_t file_type_symlink = 12;

    struct FileIdent {
        std::string text;     // the name in UTF-8
        std::string encoding; // "latin-1" (8-bit CS0) or "utf-16_be" (16-bit CS0)
    };

    std::optional<FileIdent> file_ident; // empty for the root
    uint8_t file_type = 0;
    uint64_t info_len = 0;
    std::vector<UdfExtent> extents; // in file order; their lengths add up to info_len
    std::string embedded_data;      // data kept inside the ICB (holds info_len bytes when used)
    bool is_embedded = false;
    std::shared_ptr<Inode> inode;
    std::vector<std::unique_ptr<UDFFileEntry>> children; // folders: in directory order, no parent entry
    UDFFileEntry* parent = nullptr;
    int64_t mtime = 0; // unix seconds
    uint32_t permissions = 0;
    uint32_t uid = 0xFFFFFFFF, gid = 0xFFFFFFFF; // 0xFFFFFFFF: not recorded
    uint64_t unique_id = 0;
    uint32_t icb_block = 0;           // logical block of the entry within its partition
    uint16_t icb_partition = 0;       // partition reference number of the entry
    uint8_t file_characteristics = 0; // of the identifier descriptor that names it (hidden bit etc.)

    bool is_dir() const { return file_type == file_type_directory; }
    bool is_file() const { return file_type == file_type_file; }
    bool is_symlink() const { return file_type == file_type_symlink; }
    std::string file_identifier() const { return file_ident ? file_ident->text : std::string("/"); }
    uint64_t get_data_length() const { return info_len; }
    // The child of that UTF-8 name (the first one, should names repeat), or nullptr.
    // Children are only ever appended, so a large folder keeps an index that grows with them:
    // looking up or adding every entry of a folder of 100,000 stays linear.
    UDFFileEntry* find_child(const std::string& name) const
    {
        if (children.size() < small_folder) {
            for (const auto& c : children)
                if (c->file_ident && c->file_ident->text == name)
                    return c.get();
            return nullptr;
        }
        if (!name_index_)
            name_index_ = std::make_unique<NameIndex>();
        for (; name_index_->indexed < children.size(); ++name_index_->indexed) {
            UDFFileEntry* c = children[name_index_->indexed].get();
            if (c->file_ident)
                name_index_->by_name.emplace(c->file_ident->text, c);
        }
        const auto it = name_index_->by_name.find(name);
        return it == name_index_->by_name.end() ? nullptr : it->second;
    }

    // Lets go of the folder's entries, and of theirs (PyCdlib::release_folder).
    void release_children()
    {
        name_index_.reset();
        children.clear();
    }

private:
    static constexpr std::size_t small_folder = 32;
    struct NameIndex {
        std::unordered_map<std::string_view, UDFFileEntry*> by_name; // views into the children's names
        std::size_t indexed = 0;                                     // children[0, indexed) are in by_name
    };
    mutable std::unique_ptr<NameIndex> name_index_; // only for folders past small_folder
};

} // namespace isolib
