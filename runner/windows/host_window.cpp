#include "runner/windows/host_window.h"

#include "runner/windows/runner.h"

namespace runner {

HostWindow::HostWindow(const Project& project) : _project(project) {}

HostWindow::~HostWindow() { _controller.reset(); }

bool HostWindow::onCreated() {
    if (!Win32Window::onCreated()) return false;
    const RECT area = clientArea();
    _controller.reset();
    _controller = std::make_unique<ViewController>(area.right - area.left, area.bottom - area.top, _project);
    if (!_controller->engine() || !_controller->view()) return false;
    registerPlugins(_controller->engine());
    setContent(_controller->viewWindow());
    // Shown only once there is a picture, so no empty frame flashes at start.
    _controller->onNextFrame([this] { show(); });
    // A frame that was ready before the callback was set would never call it.
    _controller->forceRedraw();
    return true;
}

void HostWindow::onDestroyed() { _controller.reset(); }

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (_controller) {
        if (const std::optional<LRESULT> answer = _controller->handleTopLevelMessage(window, message, wparam, lparam))
            return *answer;
    }
    if (message == WM_FONTCHANGE && _controller) _controller->reloadSystemFonts();
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

}  // namespace runner
