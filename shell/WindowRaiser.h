#pragma once

#include "Predefined.h"
#include "ProgramRunner.h"
#include "User32Api.h"

#include <memory>
#include <string>

// Brings this process's main window to the front through the platform:
// user32 on Windows, "osascript" on macOS, "wmctrl" on Linux. Touches no Qt
// object, so the single-instance listener may call it from its thread.
class WindowRaiser {
public:
    // The platform of this build with the system's functions.
    WindowRaiser();
    WindowRaiser(OSType os, std::unique_ptr<User32Api> user32, std::unique_ptr<ProgramRunner> runner);

    // True when the platform reports success; errors of the platform layer
    // (such as a missing program) reach the caller.
    bool bring_to_front();

    // The AppleScript that makes the process `pid` frontmost.
    static std::string macos_script(long pid);

    User32Api& user32() { return *user32_; }
    ProgramRunner& runner() { return *runner_; }

private:
    OSType os_;
    std::unique_ptr<User32Api> user32_;
    std::unique_ptr<ProgramRunner> runner_;
};
