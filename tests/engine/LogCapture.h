/*
 * Gives a test its own log folder, so that it can read and count only the text logged after a
 * chosen point.
 */
#pragma once

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "shell/LogSetup.h"
#include "shell/Logger.h"

namespace testsupport {

// Sends the process log to a temporary folder and reads back what was written since `mark()`.
class LogCapture {
public:
    LogCapture()
    {
        reset_logging_for_tests();
        dir_ = setup_logging_in(tmp_.path()).value_or(tmp_.path());
        mark();
    }
    // Runs before the members are destroyed, so logging is reset while the temporary folder still
    // exists.
    ~LogCapture() { reset_logging_for_tests(); }
    void mark() { offset_ = all().size(); }
    // The clamp keeps substr from throwing if the log is now shorter than the stored offset.
    std::string since_mark() const { return all().substr(std::min(offset_, all().size())); }
    std::string all() const
    {
        std::string out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tmp_.path()))
            if (e.path().filename() == "app.log")
                out += read_file(e.path());
        return out;
    }
    static std::size_t count(const std::string& hay, const std::string& needle)
    {
        std::size_t n = 0;
        // Matches do not overlap: "aa" is counted twice in "aaaa".
        for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + needle.size()))
            ++n;
        return n;
    }

private:
    TempDir tmp_;
    std::filesystem::path dir_;
    std::size_t offset_ = 0;
};

} // namespace testsupport
