// The host's top-level window: creation at the monitor's DPI, the window procedure, content
// child, theme of the title bar and quitting when it closes.
#pragma once

#include <windows.h>

#include <string>

namespace runner {

class Win32Window {
public:
    struct Point {
        unsigned x;
        unsigned y;
    };
    struct Size {
        unsigned width;
        unsigned height;
    };

    // How the title bar's theme is read and applied; tests replace them.
    struct ThemeCalls {
        // "AppsUseLightTheme" of the current user; false when it cannot be read.
        bool (*readAppsUseLightTheme)(DWORD* value);
        // Switches the window's dark title bar on or off.
        void (*setDarkTitleBar)(HWND window, BOOL dark);
    };
    static ThemeCalls& themeCalls();

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window hidden, at origin and size given in 96-dpi units and scaled to the
    // DPI of the nearest monitor. False when the window or its content cannot be made.
    bool create(const std::wstring& title, const Point& origin, const Size& size);
    // Destroys the window; the window class goes with the last window object.
    void destroy();

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void applyTheme(HWND window);

    // Makes content the only child, filling the client area, with the keyboard focus.
    void setContent(HWND content);
    RECT clientArea() const;
    void show();
    // Whether closing the window ends the message loop.
    void quitOnClose(bool quit);

    HWND hwnd() const { return _hwnd; }
    HWND child() const { return _child; }
    static int liveWindows();
    static bool classRegistered();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreated();
    virtual void onDestroyed();

private:
    HWND _hwnd = nullptr;
    HWND _child = nullptr;
    bool _quitOnClose = false;
    bool _inDestroyMessage = false;
};

}  // namespace runner
