// The program's window: hosts the engine's view as its only child.
#pragma once

#include "runner/windows/project.h"
#include "runner/windows/view_controller.h"
#include "runner/windows/win32_window.h"

#include <memory>

namespace runner {

class HostWindow : public Win32Window {
public:
    explicit HostWindow(const Project& project);
    // Deletes the controller while the window still knows it is a host window.
    ~HostWindow() override;

    const Project& project() const { return _project; }
    ViewController* controller() const { return _controller.get(); }

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreated() override;
    void onDestroyed() override;

private:
    Project _project;
    std::unique_ptr<ViewController> _controller;
};

}  // namespace runner
