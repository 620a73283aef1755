/*
 * Puts a few window functions behind one interface, so callers need no platform checks. On Windows
 * create() returns a forwarder to the system; elsewhere it returns a recorder that notes each call
 * as text and answers from its own fields.
 */
#include "User32Api.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Window titles are ASCII here; keep the record readable.
std::string narrow(const wchar_t* text)
{
    // A null pointer is recorded as "null", which keeps it distinct from an empty title.
    if (!text)
        return "null";
    std::string out;
    for (; *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

#if defined(_WIN32)
class SystemUser32 : public User32Api {
public:
    WindowHandle FindWindowW(const wchar_t* class_name, const wchar_t* window_name) override
    {
        // The leading :: selects the system function; without it the method would call itself.
        return ::FindWindowW(class_name, window_name);
    }
    bool IsIconic(WindowHandle window) override { return ::IsIconic(static_cast<HWND>(window)) != 0; }
    bool ShowWindow(WindowHandle window, int command) override
    {
        // Windows returns here whether the window was visible before, so false does not mean
        // failure.
        return ::ShowWindow(static_cast<HWND>(window), command) != 0;
    }
    bool SetForegroundWindow(WindowHandle window) override
    {
        return ::SetForegroundWindow(static_cast<HWND>(window)) != 0;
    }
    bool BringWindowToTop(WindowHandle window) override { return ::BringWindowToTop(static_cast<HWND>(window)) != 0; }
};
#endif

} // namespace

std::unique_ptr<User32Api> User32Api::create()
{
#if defined(_WIN32)
    return std::make_unique<SystemUser32>();
#else
    return std::make_unique<RecordingUser32>();
#endif
}

User32Api::WindowHandle RecordingUser32::FindWindowW(const wchar_t* class_name, const wchar_t* window_name)
{
    calls.push_back("FindWindowW(" + narrow(class_name) + ", " + narrow(window_name) + ")");
    // The handle is the index plus one: the first title gives 1, which keeps it apart from null
    // for "not found". A null title matches nothing, and the class name is recorded but not
    // compared.
    for (std::size_t i = 0; window_name && i < window_titles.size(); ++i) {
        if (window_titles[i] == window_name)
            return reinterpret_cast<WindowHandle>(i + 1);
    }
    return nullptr;
}

bool RecordingUser32::IsIconic(WindowHandle)
{
    calls.emplace_back("IsIconic");
    // Answers from the field alone; a recorded ShowWindow does not change it.
    return minimised;
}

bool RecordingUser32::ShowWindow(WindowHandle, int command)
{
    calls.push_back("ShowWindow(" + std::to_string(command) + ")");
    return true;
}

bool RecordingUser32::SetForegroundWindow(WindowHandle)
{
    calls.emplace_back("SetForegroundWindow");
    return true;
}

bool RecordingUser32::BringWindowToTop(WindowHandle)
{
    calls.emplace_back("BringWindowToTop");
    return true;
}
