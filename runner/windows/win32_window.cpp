#include "runner/windows/win32_window.h"

#include "runner/windows/embed/host_embed.h"
#include "runner/windows/resources/resource.h"

#include <dwmapi.h>

namespace runner {

namespace {
constexpr wchar_t kClassName[] = L"HOST_WIN32_WINDOW";
// The immersive dark-mode attribute of the title bar (Windows 10 20H1 and later).
constexpr DWORD kDarkModeAttribute = 20;

int gLiveWindows = 0;
bool gClassRegistered = false;

bool readAppsUseLightTheme(DWORD* value) {
    DWORD size = sizeof(*value);
    return RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
}

void setDarkTitleBar(HWND window, BOOL dark) {
    DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof(dark));
}

void registerClassOnce() {
    if (gClassRegistered) return;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Win32Window::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(KORVANE_ICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    gClassRegistered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void unregisterClass() {
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    gClassRegistered = false;
}

// Scales the caption and borders with the monitor's DPI where the system offers it.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using Enable = BOOL(WINAPI*)(HWND);
    if (auto enable = reinterpret_cast<Enable>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

Win32Window* objectOf(HWND window) {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int scaled(unsigned value, double scale) { return static_cast<int>(value * scale); }
}  // namespace

Win32Window::ThemeCalls& Win32Window::themeCalls() {
    static ThemeCalls calls{&readAppsUseLightTheme, &setDarkTitleBar};
    return calls;
}

Win32Window::Win32Window() { ++gLiveWindows; }

Win32Window::~Win32Window() {
    --gLiveWindows;
    destroy();
}

int Win32Window::liveWindows() { return gLiveWindows; }

bool Win32Window::classRegistered() { return gClassRegistered; }

bool Win32Window::create(const std::wstring& title, const Point& origin, const Size& size) {
    destroy();
    registerClassOnce();
    const POINT at{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    const HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
    const double scale = krv_embed_monitor_dpi(monitor) / 96.0;
    const HWND window = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                        scaled(origin.y, scale), scaled(size.width, scale),
                                        scaled(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    applyTheme(window);
    return onCreated();
}

void Win32Window::destroy() {
    onDestroyed();
    if (_hwnd) {
        DestroyWindow(_hwnd);
        _hwnd = nullptr;
    }
    // Not while the window is still being destroyed (destroy() runs again from its
    // WM_DESTROY): the class cannot go while it has a window, and would stay for good.
    if (gLiveWindows == 0 && gClassRegistered && !_inDestroyMessage) unregisterClass();
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->_hwnd = window;
    } else if (Win32Window* self = objectOf(window)) {
        return self->handleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        _hwnd = nullptr;
        _inDestroyMessage = true;
        destroy();
        _inDestroyMessage = false;
        if (_quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (_child) {
            const RECT area = clientArea();
            MoveWindow(_child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_child) SetFocus(_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::onCreated() { return true; }

void Win32Window::onDestroyed() {}

void Win32Window::applyTheme(HWND window) {
    DWORD light = 0;
    const ThemeCalls& calls = themeCalls();
    if (!calls.readAppsUseLightTheme(&light)) return;
    calls.setDarkTitleBar(window, light == 0 ? TRUE : FALSE);
}

void Win32Window::setContent(HWND content) {
    _child = content;
    SetParent(content, _hwnd);
    const RECT area = clientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::clientArea() const {
    RECT area{};
    GetClientRect(_hwnd, &area);
    return area;
}

void Win32Window::show() { ShowWindow(_hwnd, SW_SHOWNORMAL); }

void Win32Window::quitOnClose(bool quit) { _quitOnClose = quit; }

}  // namespace runner
