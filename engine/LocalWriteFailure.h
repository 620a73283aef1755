#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// A failure to write one extracted entry on the local disk, in plain words: what stood in the way
// of `target` (the file or folder being written), never the name of a part file nor the raw text
// of the file-system library.
namespace local_write_failure {

std::string reason(const std::error_code& code, const std::filesystem::path& target);

// Throws a std::runtime_error with reason(code, target).
[[noreturn]] void raise(const std::error_code& code, const std::filesystem::path& target);

} // namespace local_write_failure
