#include "isolib/RunStream.h"

#include <algorithm>
#include <cstring>

#include "isolib/Errors.h"
#include "isolib/Utils.h"

namespace isolib {

RunStream::RunStream(std::vector<DataRun> runs, std::string label) : runs_(std::move(runs)), label_(std::move(label))
{
    for (const DataRun& run : runs_)
        size_ += run.length;
}

size_t RunStream::read(void* dst, size_t len)
{
    auto* out = static_cast<uint8_t*>(dst);
    size_t done = 0;
    uint64_t start = 0; // of the current run within the stream
    for (const DataRun& run : runs_) {
        if (done == len)
            break;
        const uint64_t end = start + run.length;
        if (pos_ < end) {
            const size_t k = size_t(std::min<uint64_t>(len - done, end - pos_));
            try {
                read_run(run, pos_ - start, out + done, k);
            } catch (const std::exception& e) {
                throw PyCdlibInvalidISO("Cannot read " + label_ + " from the opened image: " + e.what());
            }
            done += k;
            pos_ += k;
        }
        start = end;
    }
    return done;
}

size_t RunStream::read_run(const DataRun& run, uint64_t within, uint8_t* dst, size_t len) const
{
    if (!run.source) {
        std::memset(dst, 0, len);
        return len;
    }
    // Other streams share the source: every read names its place.
    run.source->seek(run.offset + within);
    size_t got = 0;
    while (got < len) {
        const size_t k = run.source->read(dst + got, len - got);
        if (k == 0)
            throw PyCdlibIOError("its data ends " + std::to_string(len - got) + " bytes early");
        got += k;
    }
    return got;
}

void RunStream::write(const void*, size_t)
{
    throw PyCdlibInternalError("A file of an image is read-only");
}

void copy_runs(const std::vector<DataRun>& runs, size_t blocksize, Stream& out)
{
    for (const DataRun& run : runs) {
        if (run.source) {
            run.source->seek(run.offset);
            utils::copy_data(run.length, blocksize, *run.source, out);
            continue;
        }
        static const std::vector<uint8_t> zeros(65536, 0);
        for (uint64_t left = run.length; left > 0;) {
            const size_t k = size_t(std::min<uint64_t>(left, zeros.size()));
            out.write(zeros.data(), k);
            left -= k;
        }
    }
}

} // namespace isolib
