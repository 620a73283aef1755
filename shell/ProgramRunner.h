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

// Records each call as the program followed by its arguments and answers
// with `exit_status` (or, with `cannot_start`, fails as a missing program
// does), for checking platform behaviour without the programs.
class RecordingProgramRunner : public ProgramRunner {
public:
    int run(const std::string& program, const std::vector<std::string>& arguments) override;

    int exit_status = 0;
    bool cannot_start = false;
    std::vector<std::vector<std::string>> calls;
};
