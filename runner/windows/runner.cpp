#include "runner/windows/runner.h"

#include "runner/windows/host_window.h"

#include <objbase.h>

namespace runner {

int winMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    // Before anything can load a library by name (the module loads libmpv so): a library
    // planted in the working folder must never be picked up.
    restrictLibrarySearch();
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) openConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Beside the program, whatever folder it was started from.
    Project project = projectIn(programFolder() + L"\\data");
    project.entryArguments = commandLineArguments();

    HostWindow window(project);
    if (!window.create(L"Korvane", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) return 1;
    window.quitOnClose(true);

    MSG message;
    // GetMessageW gives -1 on failure: that ends the loop too.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
}

}  // namespace runner
