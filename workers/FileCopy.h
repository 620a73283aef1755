#pragma once

#include <filesystem>
#include <functional>

// Copies a local file with its content, permission bits and access and
// modification times. The data goes to a new file beside `to`, which takes
// the place of `to` only once complete, so a failed or stopped copy leaves an
// existing `to` as it was and nothing stray beside it. `stop_requested` is
// asked between blocks; a true answer throws StopRequested.
class FileCopy {
public:
    static void copy_with_metadata(const std::filesystem::path& from, const std::filesystem::path& to,
                                   const std::function<bool()>& stop_requested = {});

    static constexpr std::size_t block_size = 1024 * 1024;
};
