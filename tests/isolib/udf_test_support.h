#pragma once

// Test-side helpers for the UDF tests: a tiny image assembler around UdfWriter (UDF only, no ISO 9660:
// sectors 0-15 zero, the recognition sequence at 16, file data after the metadata), a file-backed
// ByteSource, and a runner for the outside tools.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// The UDF headers are private to the library; the tests reach them by path.
#include "../../isolib/src/udf/ByteSource.h"
#include "../../isolib/src/udf/UdfLayout.h"
#include "../../isolib/src/udf/UdfPrimitives.h"
#include "../../isolib/src/udf/UdfVolume.h"
#include "../../isolib/src/udf/UdfWriter.h"

namespace udftest {

namespace fs = std::filesystem;
using isolib::udf::UdfWriter;
constexpr uint32_t S = 2048;

class FileSource : public isolib::udf::ByteSource {
public:
    explicit FileSource(const fs::path& p) : in_(p, std::ios::binary), size_(fs::file_size(p)) {}
    uint64_t size() const override { return size_; }
    void read_exact(uint64_t offset, void* dst, size_t len) const override
    {
        if (offset > size_ || len > size_ - offset)
            throw std::runtime_error("short read");
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(dst), static_cast<std::streamsize>(len));
        if (!in_)
            throw std::runtime_error("short read");
    }

private:
    mutable std::ifstream in_;
    uint64_t size_;
};

// A temporary folder removed at the end of the test.
struct TempDir {
    fs::path path;
    TempDir()
    {
        std::random_device rd;
        path = fs::temp_directory_path() / ("udftest_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A tree to write: folders and files with their bytes (or, for huge files, only a size and a sparse
// image).
struct Tree {
    std::deque<UdfWriter::Node> nodes;
    std::map<const UdfWriter::Node*, std::string> content;
    UdfWriter::Node* root;
    Tree()
    {
        nodes.emplace_back();
        root = &nodes.back();
        root->is_dir = true;
        root->mtime = 1700000000;
    }
    UdfWriter::Node* dir(UdfWriter::Node* parent, const std::string& name)
    {
        nodes.emplace_back();
        auto* n = &nodes.back();
        n->name = name;
        n->is_dir = true;
        n->mtime = 1700000000;
        parent->children.push_back(n);
        return n;
    }
    UdfWriter::Node* file(UdfWriter::Node* parent, const std::string& name, const std::string& bytes)
    {
        nodes.emplace_back();
        auto* n = &nodes.back();
        n->name = name;
        n->size = bytes.size();
        n->mtime = 1700000000;
        parent->children.push_back(n);
        content[n] = bytes;
        return n;
    }
    // A file whose bytes are not kept: the image holds zeros there except for a mark at its start.
    UdfWriter::Node* sparse_file(UdfWriter::Node* parent, const std::string& name, uint64_t size)
    {
        nodes.emplace_back();
        auto* n = &nodes.back();
        n->name = name;
        n->size = size;
        parent->children.push_back(n);
        return n;
    }
};

struct Written {
    std::unique_ptr<UdfWriter> writer;
    uint32_t total = 0; // sectors in the image
};

inline void collect(UdfWriter::Node* n, std::vector<UdfWriter::Node*>& out)
{
    for (auto* c : n->children) {
        if (c->is_dir)
            collect(c, out);
        else
            out.push_back(c);
    }
}

// Lays the files out after the metadata, finishes the writer and streams the image to `path`.
inline Written write_image(Tree& t, const fs::path& path, UdfWriter::Options opt = {}, uint32_t first_vrs = 16)
{
    if (opt.volume_identifier.empty())
        opt.volume_identifier = "TESTVOL";
    opt.recording_time = 1700000000;
    Written w;
    w.writer = std::make_unique<UdfWriter>(opt, t.root);
    w.writer->plan_head(first_vrs);
    uint32_t next = w.writer->partition_start() + w.writer->metadata_sectors();
    std::vector<UdfWriter::Node*> files;
    collect(t.root, files);
    for (auto* f : files) {
        if (f->size == 0)
            continue;
        f->data_lba = next;
        next += static_cast<uint32_t>((f->size + S - 1) / S);
    }
    w.writer->finish(next);
    w.total = next + w.writer->tail_sectors();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::array<uint8_t, S> buf{};
    auto owned = w.writer->owned_ranges();
    // Owned sectors first, then the data; zero gaps stay holes in a sparse file.
    for (const auto& r : owned)
        for (uint32_t lba = r.first; lba < r.first + r.count; ++lba) {
            w.writer->render(lba, buf.data());
            out.seekp(static_cast<std::streamoff>(uint64_t{lba} * S));
            out.write(reinterpret_cast<const char*>(buf.data()), S);
        }
    for (auto* f : files) {
        auto it = t.content.find(f);
        if (it == t.content.end() || f->size == 0)
            continue;
        std::string padded = it->second;
        padded.resize((padded.size() + S - 1) / S * S, '\0');
        out.seekp(static_cast<std::streamoff>(uint64_t{f->data_lba} * S));
        out.write(padded.data(), static_cast<std::streamsize>(padded.size()));
    }
    // Stand-ins for ISO 9660 volume descriptors before the recognition sequence: primary, then
    // terminator (only their identifiers matter to UDF readers).
    for (uint32_t lba = 16; lba < first_vrs; ++lba) {
        buf.fill(0);
        buf[0] = lba + 1 == first_vrs ? 255 : 1;
        std::memcpy(buf.data() + 1, "CD001", 5);
        buf[6] = 1;
        out.seekp(static_cast<std::streamoff>(uint64_t{lba} * S));
        out.write(reinterpret_cast<const char*>(buf.data()), S);
    }
    out.close();
    fs::resize_file(path, uint64_t{w.total} * S);
    return w;
}

inline std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a file's bytes out of the image by walking its extents (unrecorded runs read as zeros).
inline std::string entry_bytes(const isolib::udf::ByteSource& src, const isolib::UDFFileEntry& e)
{
    if (e.is_embedded)
        return e.embedded_data;
    std::string out;
    for (const auto& x : e.extents) {
        std::string part(x.length, '\0');
        if (x.recorded)
            src.read_exact(x.offset, part.data(), part.size());
        out += part;
    }
    return out;
}

struct Sector {
    std::array<uint8_t, S> b{};
};

inline Sector read_sector(const fs::path& img, uint64_t lba)
{
    Sector s;
    std::ifstream in(img, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lba * S));
    in.read(reinterpret_cast<char*>(s.b.data()), S);
    return s;
}

inline void write_sector(const fs::path& img, uint64_t lba, const Sector& s)
{
    std::fstream io(img, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(lba * S));
    io.write(reinterpret_cast<const char*>(s.b.data()), S);
}

// Runs a shell command, returning its standard output; the exit status goes to *status.
inline std::string run(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(("LANG=C.UTF-8 LC_ALL=C.UTF-8 " + cmd).c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = rc;
    return out;
}

inline bool have_tool(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quote(const fs::path& p)
{
    return "'" + p.string() + "'";
}

} // namespace udftest

#include <gtest/gtest.h>

namespace udftest {

// Compares path -> bytes maps, naming the paths that differ instead of printing the bytes.
inline testing::AssertionResult same_files(const std::map<std::string, std::string>& a,
                                           const std::map<std::string, std::string>& b)
{
    std::string diff;
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        if (it == b.end())
            diff += " only-left:" + k;
        else if (it->second != v)
            diff += " bytes-differ:" + k + "(" + std::to_string(v.size()) + " vs " + std::to_string(it->second.size()) +
                    ")";
    }
    for (const auto& [k, v] : b)
        if (!a.count(k))
            diff += " only-right:" + k;
    if (diff.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << diff;
}

inline testing::AssertionResult same_bytes(const std::string& a, const std::string& b)
{
    if (a == b)
        return testing::AssertionSuccess();
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at " << i;
}

} // namespace udftest
