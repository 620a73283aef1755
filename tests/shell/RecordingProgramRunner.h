#pragma once

#include "ProgramRunner.h"

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

// Records each call as the program followed by its arguments and answers
// with `exit_status` (or, with `cannot_start`, fails as a missing program
// does), for checking platform behaviour without the programs.
class RecordingProgramRunner : public ProgramRunner {
public:
    int run(const std::string& program, const std::vector<std::string>& arguments) override
    {
        std::vector<std::string> call{program};
        call.insert(call.end(), arguments.begin(), arguments.end());
        calls.push_back(std::move(call));
        if (cannot_start)
            throw std::system_error(ENOENT, std::generic_category(), "cannot run " + program);
        return exit_status;
    }

    int exit_status = 0;
    bool cannot_start = false;
    std::vector<std::vector<std::string>> calls;
};
