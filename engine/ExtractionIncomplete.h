#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// An extraction that wrote every entry it could and names those it could not, each as
// "'<path in the image>': <reason>". Each was logged once already, where it failed: whoever catches
// this reports the entries, and logs nothing more of them. Its text is the one reason when a
// single entry failed, else a count with the first.
class ExtractionIncomplete : public std::runtime_error {
public:
    ExtractionIncomplete(std::vector<std::string> failed, const std::string& first_reason)
        : std::runtime_error(failed.size() == 1 ? first_reason
                                                : std::to_string(failed.size()) +
                                                      " entries could not be extracted; the first: " + failed.front()),
          failed_(std::move(failed))
    {
    }
    const std::vector<std::string>& failed() const { return failed_; }

private:
    std::vector<std::string> failed_;
};
