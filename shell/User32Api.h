#pragma once

#include <memory>
#include <string>
#include <vector>

// The few user32 window functions the single-instance guard needs. On
// Windows they reach the system; elsewhere a stand-in records each call, so
// the Windows behaviour can be checked on any machine.
class User32Api {
public:
    using WindowHandle = void*;

    virtual ~User32Api() = default;
    virtual WindowHandle FindWindowW(const wchar_t* class_name, const wchar_t* window_name) = 0;
    virtual bool IsIconic(WindowHandle window) = 0;
    virtual bool ShowWindow(WindowHandle window, int command) = 0;
    virtual bool SetForegroundWindow(WindowHandle window) = 0;
    virtual bool BringWindowToTop(WindowHandle window) = 0;

    // The system's functions on Windows, the recording stand-in elsewhere.
    static std::unique_ptr<User32Api> create();
};

// Records every call as one line ("FindWindowW(null, Tessel Vantor 2.3.5)",
// "IsIconic", "ShowWindow(9)", ...). `window_titles` are the windows that
// exist; `minimised` says whether they are minimised.
class RecordingUser32 : public User32Api {
public:
    WindowHandle FindWindowW(const wchar_t* class_name, const wchar_t* window_name) override;
    bool IsIconic(WindowHandle window) override;
    bool ShowWindow(WindowHandle window, int command) override;
    bool SetForegroundWindow(WindowHandle window) override;
    bool BringWindowToTop(WindowHandle window) override;

    std::vector<std::wstring> window_titles;
    bool minimised = false;
    std::vector<std::string> calls;
};
