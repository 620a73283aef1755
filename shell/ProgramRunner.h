#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs an external program ("wmctrl", "osascript") and waits for it.
class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // The program's exit status; -1 when it had to be stopped after the time
    // limit or ended by a signal. Throws std::system_error when it cannot be
    // started (for example when it is not installed).
    virtual int run(const std::string& program, const std::vector<std::string>& arguments);

    // A stuck window tool must not hold the single-instance listener.
    std::chrono::milliseconds time_limit{3000};
};
