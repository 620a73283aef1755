#include "WindowRaiser.h"

#include <unistd.h>

namespace {

constexpr int SW_RESTORE = 9;

std::wstring widen_utf8(const std::string& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t code = c;
        std::size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (extra > 0)
            code = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra + 1;
        if constexpr (sizeof(wchar_t) == 2) {
            if (code >= 0x10000) {
                code -= 0x10000;
                out += static_cast<wchar_t>(0xD800 + (code >> 10));
                out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
                continue;
            }
        }
        out += static_cast<wchar_t>(code);
    }
    return out;
}

} // namespace

WindowRaiser::WindowRaiser() : WindowRaiser(OS, User32Api::create(), std::make_unique<ProgramRunner>())
{
}

WindowRaiser::WindowRaiser(OSType os, std::unique_ptr<User32Api> user32, std::unique_ptr<ProgramRunner> runner)
    : os_(os), user32_(std::move(user32)), runner_(std::move(runner))
{
}

std::string WindowRaiser::macos_script(long pid)
{
    return "\n                tell application \"System Events\"\n"
           "                    set frontmost of the first process whose unix id is " +
           std::to_string(pid) +
           " to true\n"
           "                end tell\n"
           "                ";
}

bool WindowRaiser::bring_to_front()
{
    switch (os_) {
    case OSType::WIN32: {
        // The unmarked title: while " *" is appended nothing is found.
        const std::wstring title = widen_utf8(std::string(MAIN_TITLE) + " " + VERSION);
        User32Api::WindowHandle window = user32_->FindWindowW(nullptr, title.c_str());
        if (!window)
            return false;
        if (user32_->IsIconic(window))
            user32_->ShowWindow(window, SW_RESTORE);
        user32_->SetForegroundWindow(window);
        user32_->BringWindowToTop(window);
        return true;
    }
    case OSType::MACOS:
        runner_->run("osascript", {"-e", macos_script(static_cast<long>(::getpid()))});
        return true;
    case OSType::LINUX:
        return runner_->run("wmctrl", {"-xa", std::string(MAIN_TITLE)}) == 0;
    case OSType::NONE:
        break;
    }
    return false;
}
