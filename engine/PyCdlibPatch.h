#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <isolib/DirectoryRecord.h>
#include <isolib/PyCdlib.h>

// The record type the engine installs. Its insertion, which keeps same-named records as fragments
// of one file, is the library's own.
class Patch_DirectoryRecord : public isolib::DirectoryRecord {
public:
    // The maker installed as the process-wide record type.
    static std::shared_ptr<isolib::DirectoryRecord> make();
};

// The image object the engine uses: large files as fragments, Joliet names of up to 64
// characters, fragmented files read back whole, shared data written once per place.
class Patch_PyCdlib : public isolib::PyCdlib {
public:
    Patch_PyCdlib();

    uint64_t _add_fp(isolib::FileSource fp, uint64_t length, bool manage_fp, const isolib::OptStr& iso_path,
                     const isolib::OptStr& rr_name, const isolib::OptStr& joliet_path, const isolib::OptStr& udf_path,
                     std::optional<uint32_t> file_mode, bool eltorito_catalog) override;
    std::vector<isolib::DataRun> _udf_file_runs(const std::string& udf_path) override;
    std::pair<std::string, isolib::DirectoryRecord*>
    _joliet_name_and_parent_from_path(const std::string& joliet_path) override;
    std::vector<isolib::DataRun> _file_runs(const isolib::OptStr& iso_path, const isolib::OptStr& rr_path,
                                            const isolib::OptStr& joliet_path) override;
    uint64_t _output_file_data(isolib::Stream& outfp, size_t blocksize, isolib::Inode& ino) override;

    static constexpr uint64_t FRAGMENT_SIZE = 0xFFFFF800ULL; // 4 GiB less one 2048-byte block
    static constexpr uint32_t DEFAULT_FILE_MODE = 0100444;
    static constexpr size_t JOLIET_NAME_LIMIT = 64;
};
