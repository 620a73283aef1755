#include "IsoReaderFuzz.h"

#include <isolib/DirectoryRecord.h>
#include <isolib/Errors.h>
#include <isolib/PyCdlib.h>
#include <isolib/RockRidge.h>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// Swallows file data: the fuzzer cares that reading ends, not what it reads.
class NullStream : public isolib::Stream {
public:
    size_t read(void*, size_t) override { return 0; }
    void write(const void*, size_t len) override { pos_ += len; }
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return pos_; }

private:
    uint64_t pos_ = 0;
};

std::string utf16be_to_utf8(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        unsigned c = (static_cast<unsigned char>(in[i]) << 8) | static_cast<unsigned char>(in[i + 1]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string name_of(const isolib::Record& r, isolib::PathKind kind)
{
    switch (kind) {
    case isolib::PathKind::rr_path:
        return r.rock_ridge() ? r.rock_ridge()->name() : std::string();
    case isolib::PathKind::joliet_path:
        return utf16be_to_utf8(r.file_identifier());
    default:
        return r.file_identifier();
    }
}

// Bounded walk: a reader that lets a loop through would show up as a run past the budget.
void walk(isolib::PyCdlib& iso, isolib::PathKind kind, const std::string& dir, int depth, int& budget)
{
    if (depth > 64 || budget <= 0)
        return;
    std::vector<isolib::Record> children;
    try {
        children = iso.list_children({kind, dir});
    } catch (const std::exception&) {
        return;
    }
    for (const auto& child : children) {
        if (--budget <= 0)
            return;
        if (child.is_dot() || child.is_dotdot())
            continue;
        std::string name = name_of(child, kind);
        if (name.empty() || name.find('/') != std::string::npos)
            continue;
        std::string path = (dir == "/" ? "/" : dir + "/") + name;
        if (child.is_dir()) {
            walk(iso, kind, path, depth + 1, budget);
        } else if (!child.is_symlink()) {
            try {
                NullStream out;
                iso.get_file_from_iso_fp(out, {kind, path});
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace

void fuzz_iso_reader(const uint8_t* data, size_t size)
{
    // The library opens images by path; a per-process file on tmpfs keeps that cheap.
    static const std::string path = "/dev/shm/tv-fuzz-" + std::to_string(getpid()) + ".iso";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return;
    }
    isolib::PyCdlib iso;
    try {
        iso.open(path);
    } catch (const std::exception&) {
        std::remove(path.c_str());
        return;
    }
    // The open image keeps its descriptor: the name can go now, so no run leaves files on tmpfs.
    std::remove(path.c_str());
    int budget = 20000;
    walk(iso, isolib::PathKind::iso_path, "/", 0, budget);
    if (iso.has_joliet())
        walk(iso, isolib::PathKind::joliet_path, "/", 0, budget);
    if (iso.has_rock_ridge())
        walk(iso, isolib::PathKind::rr_path, "/", 0, budget);
    if (iso.has_udf())
        walk(iso, isolib::PathKind::udf_path, "/", 0, budget);
    try {
        iso.close();
    } catch (const std::exception&) {
    }
}
