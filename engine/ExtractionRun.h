#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The state of one extraction call as it walks the image: the entry's path as shown and in stored
// form, grown by one name on the way down and cut back on the way up, so that no level of a deep
// tree holds a path of its own.
struct ExtractionRun {
    const std::atomic<bool>* stop = nullptr;
    std::uint32_t kept_bits = 0777; // ExtractedMetadata::kept_bits(), read once per call
    std::string image_path;
    std::string raw_path;

    // Appends one child's names for its lifetime.
    class Step {
    public:
        Step(ExtractionRun& run, const std::string& name, const std::string& stored)
            : run_(run), image_size_(run.image_path.size()), raw_size_(run.raw_path.size())
        {
            if (run.image_path.empty() || run.image_path.back() != '/')
                run.image_path += '/';
            run.image_path += name;
            if (run.raw_path.empty() || run.raw_path.back() != '/')
                run.raw_path += '/';
            run.raw_path += stored;
        }
        ~Step()
        {
            run_.image_path.resize(image_size_);
            run_.raw_path.resize(raw_size_);
        }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        ExtractionRun& run_;
        std::size_t image_size_;
        std::size_t raw_size_;
    };
};
