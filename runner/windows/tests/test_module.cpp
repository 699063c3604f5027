// The application module the tests install as "data\app.so": its entry logs where it was
// loaded from and what it was given, then loads libmpv by name the way the module does, and
// logs which file that was. With KORVANE_TEST_MODULE_VIDEO set it plays a video's part for
// the display: awake while it plays, then let go.
#include "runner/windows/embed/host_embed.h"
#include "runner/windows/embed/stub/call_log.h"

#include <string>

namespace {
std::string pathOf(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? stub_log::utf8(path) : std::string();
}

HMODULE self() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&pathOf), &module);
    return module;
}

void loadLibmpv() {
    wchar_t configured[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"LIBMPV_LIBRARY_PATH", configured, MAX_PATH);
    HMODULE lib = nullptr;
    if (n > 0 && n < MAX_PATH) {
        lib = LoadLibraryW(configured);
    } else {
        for (const wchar_t* name : {L"libmpv-2.dll", L"mpv-2.dll", L"mpv-1.dll"}) {
            if ((lib = LoadLibraryW(name))) break;
        }
    }
    stub_log::line("libmpv %s", lib ? pathOf(lib).c_str() : "none");
    if (lib) FreeLibrary(lib);
}
}  // namespace

extern "C" __declspec(dllexport) int korvane_module_main(int argc, const char* const* argv) {
    stub_log::line("module_main %s argc=%d", pathOf(self()).c_str(), argc);
    for (int i = 0; i < argc; ++i) stub_log::line("module_argument %d %s", i, stub_log::hex(argv[i]).c_str());
    loadLibmpv();
    wchar_t video[8];
    if (GetEnvironmentVariableW(L"KORVANE_TEST_MODULE_VIDEO", video, 8) > 0) {
        krv_embed_keep_screen_on(1);
        krv_embed_keep_screen_on(0);
    }
    return 0;
}
