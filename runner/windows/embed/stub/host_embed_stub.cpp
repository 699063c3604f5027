// The embedding for tests: an engine that loads the module and calls its entry, and a view
// that is a plain painted child window. Every call is logged (call_log.h). The environment
// steers it:
//   KORVANE_EMBED_DPI    the DPI of every monitor (default 96)
//   KORVANE_EMBED_FAIL   "engine" or "view": that creation fails
//   KORVANE_EMBED_FRAME  "manual": a frame is ready only when the view window receives the
//                        registered message "KorvaneEmbedFrame"; otherwise each redraw makes one
// Keeping the display awake is done as the engine would do it (SetThreadExecutionState).
// The view window also answers "KorvaneEmbedBlur" by giving the focus to its parent, and the
// controller answers the registered message "KorvaneEmbedAnswer" with lparam + 1.
#include "runner/windows/embed/host_embed.h"
#include "runner/windows/embed/stub/call_log.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct krv_embed_registrar {
    std::string name;
};

struct krv_embed_engine {
    std::wstring assets;
    std::wstring icuData;
    std::wstring module;
    std::vector<std::string> arguments;
    krv_embed_frame_callback frameCallback = nullptr;
    void* frameData = nullptr;
    std::map<std::string, std::unique_ptr<krv_embed_registrar>> registrars;
    HMODULE loadedModule = nullptr;
};

struct krv_embed_view {
    HWND window = nullptr;
    krv_embed_engine* engine = nullptr;
};

struct krv_embed_controller {
    krv_embed_engine* engine = nullptr;
    krv_embed_view* view = nullptr;
};

namespace {
constexpr wchar_t kViewClass[] = L"KORVANE_EMBED_STUB_VIEW";

std::wstring env(const wchar_t* name) {
    wchar_t value[512];
    const DWORD n = GetEnvironmentVariableW(name, value, 512);
    return n > 0 && n < 512 ? std::wstring(value, n) : std::wstring();
}

bool failing(const wchar_t* what) { return env(L"KORVANE_EMBED_FAIL") == what; }
bool manualFrames() { return env(L"KORVANE_EMBED_FRAME") == L"manual"; }

UINT frameMessage() {
    static const UINT id = RegisterWindowMessageW(L"KorvaneEmbedFrame");
    return id;
}
UINT blurMessage() {
    static const UINT id = RegisterWindowMessageW(L"KorvaneEmbedBlur");
    return id;
}
UINT answerMessage() {
    static const UINT id = RegisterWindowMessageW(L"KorvaneEmbedAnswer");
    return id;
}

void frameReady(krv_embed_engine* engine) {
    krv_embed_frame_callback callback = engine->frameCallback;
    void* data = engine->frameData;
    engine->frameCallback = nullptr;
    engine->frameData = nullptr;
    stub_log::line("frame_ready callback=%d", callback ? 1 : 0);
    if (callback) callback(data);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* view = reinterpret_cast<krv_embed_view*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (view && message == frameMessage()) {
        frameReady(view->engine);
        return 0;
    }
    if (message == blurMessage()) {
        SetFocus(GetParent(window));
        return 0;
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x18, 0x2a));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE:
        stub_log::line("view_size %d %d", LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_SETFOCUS:
        stub_log::line("view_focus");
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void registerViewClass() {
    static bool done = false;
    if (done) return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &viewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    done = RegisterClassW(&wc) != 0;
}

using ModuleMain = int (*)(int, const char* const*);

// What a real engine does when it runs: load the module and call its entry with the arguments.
void startModule(krv_embed_engine* engine) {
    engine->loadedModule = LoadLibraryW(engine->module.c_str());
    if (!engine->loadedModule) {
        stub_log::line("module_missing %s error=%lu", stub_log::utf8(engine->module.c_str()).c_str(), GetLastError());
        return;
    }
    auto entry = reinterpret_cast<ModuleMain>(
        reinterpret_cast<void*>(GetProcAddress(engine->loadedModule, "korvane_module_main")));
    if (!entry) {
        stub_log::line("module_no_entry");
        return;
    }
    std::vector<const char*> argv;
    for (const std::string& a : engine->arguments) argv.push_back(a.c_str());
    const int code = entry(static_cast<int>(argv.size()), argv.data());
    stub_log::line("module_started code=%d", code);
}

void destroyEngine(krv_embed_engine* engine) {
    if (!engine) return;
    if (engine->loadedModule) FreeLibrary(engine->loadedModule);
    delete engine;
    stub_log::line("engine_shutdown");
}
}  // namespace

extern "C" {

KRV_EMBED_API void krv_embed_resync_output_streams(void) { stub_log::line("resync_output_streams"); }

KRV_EMBED_API unsigned krv_embed_monitor_dpi(HMONITOR) {
    const std::wstring value = env(L"KORVANE_EMBED_DPI");
    const unsigned dpi = value.empty() ? 96u : static_cast<unsigned>(std::wcstoul(value.c_str(), nullptr, 10));
    stub_log::line("monitor_dpi %u", dpi);
    return dpi;
}

KRV_EMBED_API krv_embed_engine* krv_embed_engine_create(const krv_embed_project* project) {
    if (!project || project->struct_size != sizeof(krv_embed_project)) return nullptr;
    if (failing(L"engine")) {
        std::fprintf(stderr, "embedding: the engine could not be created\n");
        stub_log::line("engine_create failed");
        return nullptr;
    }
    auto* engine = new krv_embed_engine;
    engine->assets = project->assets_path ? project->assets_path : L"";
    engine->icuData = project->icu_data_path ? project->icu_data_path : L"";
    engine->module = project->module_path ? project->module_path : L"";
    for (int i = 0; i < project->entry_argc; ++i) engine->arguments.emplace_back(project->entry_argv[i]);
    stub_log::line("engine_create assets=%s icu=%s module=%s argc=%d", stub_log::utf8(engine->assets.c_str()).c_str(),
                   stub_log::utf8(engine->icuData.c_str()).c_str(), stub_log::utf8(engine->module.c_str()).c_str(),
                   project->entry_argc);
    for (size_t i = 0; i < engine->arguments.size(); ++i)
        stub_log::line("engine_argument %zu %s", i, stub_log::hex(engine->arguments[i]).c_str());
    return engine;
}

KRV_EMBED_API krv_embed_controller* krv_embed_controller_create(int width, int height, krv_embed_engine* engine) {
    auto* controller = new krv_embed_controller;
    stub_log::line("controller_create %d %d engine=%d", width, height, engine ? 1 : 0);
    if (!engine) return controller;
    controller->engine = engine;
    startModule(engine);
    if (failing(L"view")) {
        std::fprintf(stderr, "embedding: the view could not be created\n");
        stub_log::line("view_create failed");
        return controller;
    }
    registerViewClass();
    auto* view = new krv_embed_view;
    view->engine = engine;
    view->window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!view->window) {
        delete view;
        stub_log::line("view_create failed");
        return controller;
    }
    SetWindowLongPtrW(view->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    controller->view = view;
    stub_log::line("view_create window=%p", static_cast<void*>(view->window));
    return controller;
}

KRV_EMBED_API krv_embed_engine* krv_embed_controller_engine(krv_embed_controller* controller) {
    return controller->engine;
}

KRV_EMBED_API krv_embed_view* krv_embed_controller_view(krv_embed_controller* controller) { return controller->view; }

KRV_EMBED_API void krv_embed_controller_destroy(krv_embed_controller* controller) {
    if (!controller) return;
    stub_log::line("controller_destroy");
    if (controller->view) {
        DestroyWindow(controller->view->window);
        delete controller->view;
    }
    destroyEngine(controller->engine);
    delete controller;
}

KRV_EMBED_API int krv_embed_controller_handle_message(krv_embed_controller* controller, HWND, UINT message, WPARAM,
                                                      LPARAM lparam, LRESULT* result) {
    if (!controller->engine || message != answerMessage()) return 0;
    stub_log::line("message_answered %ld", static_cast<long>(lparam));
    *result = lparam + 1;
    return 1;
}

KRV_EMBED_API HWND krv_embed_view_window(krv_embed_view* view) { return view->window; }

KRV_EMBED_API void krv_embed_view_force_redraw(krv_embed_view* view) {
    stub_log::line("force_redraw");
    InvalidateRect(view->window, nullptr, FALSE);
    if (!manualFrames()) PostMessageW(view->window, frameMessage(), 0, 0);
}

KRV_EMBED_API void krv_embed_engine_reload_system_fonts(krv_embed_engine*) { stub_log::line("reload_system_fonts"); }

KRV_EMBED_API void krv_embed_engine_on_next_frame(krv_embed_engine* engine, krv_embed_frame_callback callback,
                                                  void* user_data) {
    stub_log::line("on_next_frame");
    engine->frameCallback = callback;
    engine->frameData = user_data;
}

KRV_EMBED_API void krv_embed_keep_screen_on(int on) {
    // What a real engine does for its video views: continuous display and system requirement
    // while video plays, back to continuous alone when it stops.
    const EXECUTION_STATE state = on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    const EXECUTION_STATE previous = SetThreadExecutionState(state);
    stub_log::line("keep_screen_on %d previous=0x%08lx", on ? 1 : 0, static_cast<unsigned long>(previous));
}

KRV_EMBED_API krv_embed_registrar* krv_embed_engine_registrar(krv_embed_engine* engine, const char* plugin_name) {
    std::unique_ptr<krv_embed_registrar>& slot = engine->registrars[plugin_name];
    if (!slot) slot = std::make_unique<krv_embed_registrar>(krv_embed_registrar{plugin_name});
    stub_log::line("registrar %s %p", plugin_name, static_cast<void*>(slot.get()));
    return slot.get();
}

}  // extern "C"
