#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "isolib/Stream.h"

namespace isolib {

// One piece of a file's content: `length` bytes of `source` from `offset`. A run without a
// source reads as zeros (an unrecorded UDF extent).
struct DataRun {
    std::shared_ptr<Stream> source;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// A read-only stream over a file's runs, joined in order. The sources are read only when the
// stream is, so a new image can take a file of an opened one while it is written, with no copy
// in between. A source that fails or ends early fails the read with PyCdlibInvalidISO naming
// `label`, the file's path.
class RunStream : public Stream {
public:
    RunStream(std::vector<DataRun> runs, std::string label);

    size_t read(void* dst, size_t len) override;
    void write(const void* src, size_t len) override;
    void seek(uint64_t offset) override { pos_ = offset; }
    uint64_t tell() const override { return pos_; }
    uint64_t size() const override { return size_; }

    const std::vector<DataRun>& runs() const { return runs_; }

private:
    size_t read_run(const DataRun& run, uint64_t within, uint8_t* dst, size_t len) const;

    std::vector<DataRun> runs_;
    std::string label_;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

// Copies every run, in order, to `out`.
void copy_runs(const std::vector<DataRun>& runs, size_t blocksize, Stream& out);

} // namespace isolib
