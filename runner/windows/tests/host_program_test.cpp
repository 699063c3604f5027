// korvane.exe itself under wine, with the stub embedding: each test starts the program,
// reads what the embedding, the plugins and the module were asked (the call log), looks at
// its window from outside and sends it messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;
constexpr DWORD kWaitMs = 20000;

std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

std::wstring binFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return folderOf(path);
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A new empty folder under the temporary folder.
std::wstring newFolder() {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"korvane-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++counter);
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

void copyFile(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(folderOf(to).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << utf8(from) << " -> " << utf8(to);
}

// A copy of the program with its libraries and module, for tests that add files beside it.
std::wstring installCopy() {
    const std::wstring bin = binFolder();
    const std::wstring to = newFolder();
    for (const wchar_t* file : {L"korvane.exe", L"korvane_embed.dll", L"korvane_video_libraries.dll",
                                L"korvane_video_output.dll", L"data\\app.so"})
        copyFile(bin + L"\\" + file, to + L"\\" + file);
    return to;
}

// Any small library will do as a stand-in for libmpv or a planted module.
std::wstring someLibrary() { return binFolder() + L"\\data\\app.so"; }

UINT registered(const wchar_t* name) { return RegisterWindowMessageW(name); }

template <typename F>
bool waitUntil(F&& done, DWORD ms = kWaitMs) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(10);
    }
    return true;
}

struct Launch {
    std::wstring arguments;
    Env env;
    std::wstring workingFolder;
    std::wstring program = binFolder() + L"\\korvane.exe";
};

class Program {
public:
    explicit Program(const Launch& launch) : _log(newFolder() + L"\\calls.log") {
        Env env = launch.env;
        env.emplace_back(L"KORVANE_EMBED_LOG", _log);
        for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), value.c_str());
        std::wstring commandLine = L"\"" + launch.program + L"\"";
        if (!launch.arguments.empty()) commandLine += L" " + launch.arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        _started = CreateProcessW(launch.program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  launch.workingFolder.empty() ? nullptr : launch.workingFolder.c_str(), &startup,
                                  &_process);
        for (const auto& [name, value] : env) SetEnvironmentVariableW(name.c_str(), nullptr);
    }
    ~Program() {
        if (!_started) return;
        if (WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(_process.hProcess, 99);
            WaitForSingleObject(_process.hProcess, 5000);
        }
        CloseHandle(_process.hThread);
        CloseHandle(_process.hProcess);
    }

    bool started() const { return _started; }
    DWORD thread() const { return _process.dwThreadId; }

    // The program's top-level window, once it exists.
    HWND findWindow() const {
        struct Search {
            DWORD pid;
            HWND found;
        } search{_process.dwProcessId, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD pid = 0;
                GetWindowThreadProcessId(window, &pid);
                wchar_t name[64];
                if (pid == s->pid && GetClassNameW(window, name, 64) && std::wstring(name) == L"HOST_WIN32_WINDOW") {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND window() const {
        HWND found = nullptr;
        waitUntil([&] { return (found = findWindow()) != nullptr; });
        return found;
    }

    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        std::ifstream in(_log.c_str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool logged(const std::string& prefix) const {
        for (const std::string& line : log())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    bool waitForLog(const std::string& prefix) const {
        return waitUntil([&] { return logged(prefix); });
    }
    // The lines that start with one of the prefixes, in order.
    std::vector<std::string> logOf(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const std::string& line : log())
            for (const std::string& p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }
    // The value after "<prefix> " on the first such line.
    std::string logValue(const std::string& prefix) const {
        for (const std::string& line : log())
            if (line.rfind(prefix + " ", 0) == 0) return line.substr(prefix.size() + 1);
        return {};
    }

    bool exited() const { return WaitForSingleObject(_process.hProcess, 0) == WAIT_OBJECT_0; }
    std::optional<DWORD> waitExit() const {
        if (WaitForSingleObject(_process.hProcess, kWaitMs) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(_process.hProcess, &code);
        return code;
    }
    std::optional<DWORD> close() const {
        if (HWND w = findWindow()) PostMessageW(w, WM_CLOSE, 0, 0);
        return waitExit();
    }

private:
    std::wstring _log;
    PROCESS_INFORMATION _process{};
    bool _started = false;
};

HWND viewOf(HWND window) { return FindWindowExW(window, nullptr, L"KORVANE_EMBED_STUB_VIEW", nullptr); }

HWND focusOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Started with manual frames, and past its window's creation.
#define START_CREATED(name, launch)                                   \
    Program name(launch);                                             \
    ASSERT_TRUE(name.started());                                      \
    const HWND name##Window = name.window();                          \
    ASSERT_NE(name##Window, nullptr);                                 \
    ASSERT_TRUE(name.waitForLog("force_redraw"))

TEST(HostProgram, ArgumentsReachTheEngineAndTheModuleInOrderAsUtf8) {
    struct Case {
        std::wstring arguments;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {L"", {}},
        {L"a \"b c\" a\u00e7\u00e3o", {"a", "b c", "a\xc3\xa7\xc3\xa3o"}},
    };
    for (const Case& c : cases) {
        Program program(Launch{.arguments = c.arguments});
        ASSERT_TRUE(program.waitForLog("module_started"));
        std::vector<std::string> engine;
        std::vector<std::string> module;
        for (const std::string& line : program.log()) {
            std::istringstream fields(line);
            std::string what, index, hex;
            fields >> what >> index >> hex;
            if (what == "engine_argument") engine.push_back(unhex(hex));
            if (what == "module_argument") module.push_back(unhex(hex));
        }
        EXPECT_EQ(engine, c.expected) << utf8(c.arguments);
        EXPECT_EQ(module, c.expected) << utf8(c.arguments);
        EXPECT_NE(program.logValue("module_main").find("argc=" + std::to_string(c.expected.size())),
                  std::string::npos);
        EXPECT_EQ(program.close(), 0u);
    }
}

TEST(HostProgram, WindowIsCreatedHiddenAtTheMonitorsDpi) {
    struct Case {
        const wchar_t* dpi;
        RECT expected;
    };
    const std::vector<Case> cases = {
        {L"96", {10, 10, 10 + 1280, 10 + 720}},
        {L"120", {12, 12, 12 + 1600, 12 + 900}},
        {L"144", {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const Case& c : cases) {
        START_CREATED(program, (Launch{.env = {{L"KORVANE_EMBED_DPI", c.dpi}, {L"KORVANE_EMBED_FRAME", L"manual"}}}));
        RECT r{};
        GetWindowRect(programWindow, &r);
        EXPECT_EQ(r.left, c.expected.left) << utf8(c.dpi);
        EXPECT_EQ(r.top, c.expected.top) << utf8(c.dpi);
        EXPECT_EQ(r.right - r.left, c.expected.right - c.expected.left) << utf8(c.dpi);
        EXPECT_EQ(r.bottom - r.top, c.expected.bottom - c.expected.top) << utf8(c.dpi);
        wchar_t title[64];
        GetWindowTextW(programWindow, title, 64);
        EXPECT_EQ(std::wstring(title), L"Korvane");
        EXPECT_FALSE(IsWindowVisible(programWindow));
        // The view was made for the client area.
        RECT client{};
        GetClientRect(programWindow, &client);
        EXPECT_EQ(program.logValue("controller_create"),
                  std::to_string(client.right) + " " + std::to_string(client.bottom) + " engine=1");
        EXPECT_EQ(program.close(), 0u);
    }
}

TEST(HostProgram, ShownOnlyWhenTheFirstFrameIsReady) {
    START_CREATED(program, (Launch{.env = {{L"KORVANE_EMBED_FRAME", L"manual"}}}));
    // The callback is set before the redraw that makes the frame.
    EXPECT_EQ(program.logOf({"on_next_frame", "force_redraw"}),
              (std::vector<std::string>{"on_next_frame", "force_redraw"}));
    EXPECT_FALSE(IsWindowVisible(programWindow));
    const HWND view = viewOf(programWindow);
    ASSERT_NE(view, nullptr);
    PostMessageW(view, registered(L"KorvaneEmbedFrame"), 0, 0);
    EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(programWindow) != FALSE; }));
    EXPECT_TRUE(program.logged("frame_ready callback=1"));
    EXPECT_EQ(program.close(), 0u);

    // With frames of its own the engine shows the window by itself.
    Program automatic(Launch{});
    const HWND window = automatic.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return IsWindowVisible(window) != FALSE; }));
    EXPECT_EQ(automatic.close(), 0u);
}

TEST(HostProgram, PluginsRegisterInOrderEachWithItsRegistrar) {
    START_CREATED(program, (Launch{.env = {{L"KORVANE_EMBED_FRAME", L"manual"}}}));
    const std::vector<std::string> lines =
        program.logOf({"view_create", "registrar", "plugin_registered", "on_next_frame"});
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("view_create", 0), 0u);
    const std::string libraries = lines[1].substr(lines[1].rfind(' ') + 1);
    const std::string output = lines[3].substr(lines[3].rfind(' ') + 1);
    EXPECT_EQ(lines[1], "registrar KorvaneVideoLibrariesPlugin " + libraries);
    EXPECT_EQ(lines[2], "plugin_registered KorvaneVideoLibrariesPlugin " + libraries);
    EXPECT_EQ(lines[3], "registrar KorvaneVideoOutputPlugin " + output);
    EXPECT_EQ(lines[4], "plugin_registered KorvaneVideoOutputPlugin " + output);
    EXPECT_NE(libraries, output);
    EXPECT_EQ(lines[5], "on_next_frame");
    EXPECT_EQ(program.close(), 0u);
}

TEST(HostProgram, ContentFillsTheClientAreaAndTakesTheFocusOnActivation) {
    Program program(Launch{});
    const HWND window = program.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(window) != FALSE; }));
    const HWND view = viewOf(window);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), window);
    auto fills = [&] {
        RECT client{}, child{};
        GetClientRect(window, &client);
        GetWindowRect(view, &child);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&child), 2);
        return EqualRect(&client, &child) != FALSE;
    };
    EXPECT_TRUE(fills());
    for (const SIZE size : {SIZE{900, 640}, SIZE{1400, 500}}) {
        SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_TRUE(waitUntil(fills)) << size.cx << "x" << size.cy;
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_TRUE(program.logged("view_size " + std::to_string(client.right) + " " + std::to_string(client.bottom)));
    }

    EXPECT_EQ(focusOf(program.thread()), view);
    SendMessageW(view, registered(L"KorvaneEmbedBlur"), 0, 0);
    ASSERT_EQ(focusOf(program.thread()), window);
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(focusOf(program.thread()), view);
    EXPECT_EQ(program.close(), 0u);
}

TEST(HostProgram, TheEngineHearsOfFontChangesAndItsAnswersAreReturned) {
    START_CREATED(program, (Launch{.env = {{L"KORVANE_EMBED_FRAME", L"manual"}}}));
    EXPECT_FALSE(program.logged("reload_system_fonts"));
    SendMessageW(programWindow, WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(program.logged("reload_system_fonts"));
    // A message the engine answers gets its answer; one it declines goes on as usual.
    EXPECT_EQ(SendMessageW(programWindow, registered(L"KorvaneEmbedAnswer"), 0, 41), 42);
    EXPECT_TRUE(program.logged("message_answered 41"));
    EXPECT_EQ(SendMessageW(programWindow, WM_APP + 7, 0, 41), 0);
    EXPECT_EQ(program.close(), 0u);
}

TEST(HostProgram, ClosingTheWindowShutsTheEngineDownAndExitsWithZero) {
    Program program(Launch{});
    const HWND window = program.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.waitForLog("frame_ready"));
    EXPECT_FALSE(program.logged("controller_destroy"));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitExit(), 0u);
    EXPECT_EQ(program.logOf({"frame_ready", "controller_destroy", "engine_shutdown"}),
              (std::vector<std::string>{"frame_ready callback=1", "controller_destroy", "engine_shutdown"}));
}

TEST(HostProgram, FailedEngineOrViewExitsWithOneAndShowsNoWindow) {
    struct Case {
        const wchar_t* fail;
        const char* logged;
    };
    for (const Case& c : {Case{L"engine", "engine_create failed"}, Case{L"view", "view_create failed"}}) {
        Program program(Launch{.env = {{L"KORVANE_EMBED_FAIL", c.fail}}});
        ASSERT_TRUE(program.started());
        bool shown = false;
        waitUntil([&] {
            if (HWND w = program.findWindow()) shown = shown || IsWindowVisible(w);
            return program.exited();
        });
        EXPECT_EQ(program.waitExit(), 1u) << utf8(c.fail);
        EXPECT_FALSE(shown) << utf8(c.fail);
        EXPECT_TRUE(program.logged(c.logged));
        EXPECT_FALSE(program.logged("on_next_frame"));
        EXPECT_FALSE(program.logged("plugin_registered"));
        // What was made is released all the same.
        EXPECT_TRUE(program.logged("controller_destroy"));
    }
}

// The module's video keeps the display awake through the embedding until it stops.
TEST(HostProgram, PlayingVideoKeepsTheDisplayAwakeUntilItStops) {
    Program program(Launch{.env = {{L"KORVANE_TEST_MODULE_VIDEO", L"1"}}});
    ASSERT_TRUE(program.waitForLog("module_started"));
    const std::vector<std::string> lines = program.logOf({"keep_screen_on"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("keep_screen_on 1 previous=", 0), 0u) << lines[0];
    EXPECT_NE(lines[0], "keep_screen_on 1 previous=0x00000000") << "the call failed";
    // Letting go finds what playing asked for: continuous display and system requirement.
    EXPECT_EQ(lines[1], "keep_screen_on 0 previous=0x80000003");
    EXPECT_EQ(program.close(), 0u);
}

TEST(HostProgram, DataFolderIsBesideTheProgramWhateverTheWorkingFolder) {
    const std::wstring elsewhere = newFolder();
    copyFile(someLibrary(), elsewhere + L"\\data\\app.so");
    Program program(Launch{.workingFolder = elsewhere});
    ASSERT_TRUE(program.waitForLog("module_started"));
    const std::string data = lower(utf8(binFolder() + L"\\data"));
    EXPECT_EQ(lower(program.logValue("module_main")), data + "\\app.so argc=0");
    EXPECT_EQ(lower(program.logValue("engine_create")),
              "assets=" + data + "\\engine_assets icu=" + data + "\\icudtl.dat module=" + data + "\\app.so argc=0");
    EXPECT_EQ(program.close(), 0u);
}

TEST(HostProgram, LibmpvIsLoadedFromTheProgramOrSystemFolderOnly) {
    const std::wstring install = installCopy();
    const std::wstring elsewhere = newFolder();
    copyFile(someLibrary(), elsewhere + L"\\libmpv-2.dll");
    copyFile(someLibrary(), elsewhere + L"\\chosen\\mpv.dll");
    struct Case {
        const char* what;
        Env env;
        std::wstring besideProgram;  // a libmpv put beside the program first
        std::wstring expected;
    };
    const std::vector<Case> cases = {
        {"only in the working folder", {}, L"", L"none"},
        {"beside the program", {}, L"mpv-2.dll", install + L"\\mpv-2.dll"},
        {"named by LIBMPV_LIBRARY_PATH",
         {{L"LIBMPV_LIBRARY_PATH", elsewhere + L"\\chosen\\mpv.dll"}},
         L"",
         elsewhere + L"\\chosen\\mpv.dll"},
    };
    for (const Case& c : cases) {
        if (!c.besideProgram.empty()) copyFile(someLibrary(), install + L"\\" + c.besideProgram);
        Program program(Launch{.env = c.env, .workingFolder = elsewhere, .program = install + L"\\korvane.exe"});
        ASSERT_TRUE(program.waitForLog("libmpv")) << c.what;
        EXPECT_EQ(lower(program.logValue("libmpv")), lower(utf8(c.expected))) << c.what;
        EXPECT_EQ(program.close(), 0u) << c.what;
        if (!c.besideProgram.empty()) DeleteFileW((install + L"\\" + c.besideProgram).c_str());
    }
}

}  // namespace
