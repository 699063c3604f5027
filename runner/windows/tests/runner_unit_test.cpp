// The host program's helpers, run under wine: text conversion, argument splitting, the title
// bar's theme and the window class's lifetime.
#include "runner/windows/runner.h"
#include "runner/windows/win32_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(ToUtf8, ConvertsValidTextsAndGivesEmptyForInvalidOnes) {
    struct Case {
        const char* what;
        std::wstring input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ascii", L"abc", "abc"},
        {"accents", L"a\u00e7\u00e3o", "a\xc3\xa7\xc3\xa3o"},
        {"pair outside the BMP", L"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
        {"empty", L"", ""},
        {"lone high surrogate", std::wstring(L"ab") + wchar_t(0xD83D) + L"c", ""},
        {"lone low surrogate", std::wstring(L"ab") + wchar_t(0xDE00), ""},
        {"pair in the wrong order", std::wstring() + wchar_t(0xDE00) + wchar_t(0xD83D), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(runner::toUtf8(c.input.c_str()), c.expected) << c.what;
    EXPECT_EQ(runner::toUtf8(nullptr), "");
}

TEST(ToUtf8, ReadsAtMostTheCommandLineLimit) {
    EXPECT_EQ(runner::toUtf8(std::wstring(32767, L'a').c_str()).size(), 32767u);
    EXPECT_EQ(runner::toUtf8(std::wstring(40000, L'a').c_str()), std::string(32767, 'a'));
    // Two-byte characters: the limit counts UTF-16 units, not bytes.
    EXPECT_EQ(runner::toUtf8(std::wstring(32768, L'\u00e9').c_str()).size(), 2u * 32767u);
    // A pair cut by the limit is left out whole rather than turning the text invalid.
    std::wstring cut(32766, L'a');
    cut += L"\U0001F600";
    EXPECT_EQ(runner::toUtf8(cut.c_str()), std::string(32766, 'a'));
}

TEST(Arguments, EveryArgumentAfterTheProgramNameInOrder) {
    struct Case {
        const wchar_t* commandLine;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {L"korvane.exe", {}},
        {L"\"C:\\Program Files\\Korvane\\korvane.exe\" a \"b c\" a\u00e7\u00e3o", {"a", "b c", "a\xc3\xa7\xc3\xa3o"}},
        {L"korvane.exe \"\" x", {"", "x"}},
        {L"korvane.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runner::detail::argumentsOf(c.commandLine), c.expected) << std::string(
            runner::toUtf8(c.commandLine));
    }
    // An argument that is not valid UTF-16 arrives empty, and the others stay in place.
    const std::wstring bad = std::wstring(L"k.exe one ") + wchar_t(0xD800) + L" three";
    EXPECT_EQ(runner::detail::argumentsOf(bad.c_str()), (std::vector<std::string>{"one", "", "three"}));
}

// The title bar's theme: the real registry of the test's own wine prefix, with the window
// attribute call replaced so that its value can be read back.
class Theme : public ::testing::Test {
protected:
    static inline std::vector<BOOL> applied;
    static void record(HWND, BOOL dark) { applied.push_back(dark); }

    void SetUp() override {
        applied.clear();
        saved = runner::Win32Window::themeCalls();
        runner::Win32Window::themeCalls().setDarkTitleBar = &record;
    }
    void TearDown() override {
        runner::Win32Window::themeCalls() = saved;
        removeValue();
    }
    static void setValue(DWORD value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value)),
                  ERROR_SUCCESS);
    }
    static void setText(const wchar_t* text) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_SZ, text,
                                  static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    static void removeValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme"); }

    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    runner::Win32Window::ThemeCalls saved{};
};

TEST_F(Theme, DarkTitleBarExactlyWhenAppsDoNotUseTheLightTheme) {
    struct Case {
        std::optional<DWORD> value;
        std::vector<BOOL> expected;
    };
    const std::vector<Case> cases = {
        {0u, {TRUE}},
        {1u, {FALSE}},
        {2u, {FALSE}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        applied.clear();
        if (c.value) {
            setValue(*c.value);
        } else {
            removeValue();
        }
        runner::Win32Window::applyTheme(nullptr);
        EXPECT_EQ(applied, c.expected) << (c.value ? std::to_string(*c.value) : "missing");
    }
    // A value of another type cannot be read as a number: the system default stays.
    applied.clear();
    setText(L"0");
    runner::Win32Window::applyTheme(nullptr);
    EXPECT_TRUE(applied.empty());
}

TEST_F(Theme, FollowsAChangeWhileTheWindowIsOpen) {
    setValue(1);
    runner::Win32Window window;
    ASSERT_TRUE(window.create(L"theme", {10, 10}, {320, 200}));
    setValue(0);
    SendMessageW(window.hwnd(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(applied, (std::vector<BOOL>{FALSE, TRUE}));
}

bool classExists() {
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), L"HOST_WIN32_WINDOW", &info) != 0;
}

TEST(WindowClass, RegisteredOnceAndGoneWithTheLastWindow) {
    ASSERT_EQ(runner::Win32Window::liveWindows(), 0);
    {
        runner::Win32Window first;
        runner::Win32Window second;
        EXPECT_EQ(runner::Win32Window::liveWindows(), 2);
        ASSERT_TRUE(first.create(L"one", {10, 10}, {320, 200}));
        ASSERT_TRUE(second.create(L"two", {20, 20}, {320, 200}));
        EXPECT_TRUE(classExists());
        EXPECT_FALSE(IsWindowVisible(first.hwnd()));
        first.destroy();
        EXPECT_EQ(first.hwnd(), nullptr);
        // The other window object still lives, so the class stays.
        EXPECT_TRUE(classExists());
        EXPECT_TRUE(IsWindow(second.hwnd()));
    }
    EXPECT_EQ(runner::Win32Window::liveWindows(), 0);
    EXPECT_FALSE(runner::Win32Window::classRegistered());
    EXPECT_FALSE(classExists());
    // It comes back for a new window, and goes when the object goes with its window open.
    {
        runner::Win32Window again;
        ASSERT_TRUE(again.create(L"again", {10, 10}, {320, 200}));
        EXPECT_TRUE(classExists());
    }
    EXPECT_FALSE(classExists());
}

TEST(WindowClass, ClosingPostsQuitOnlyWhenAsked) {
    for (bool quit : {false, true}) {
        runner::Win32Window window;
        ASSERT_TRUE(window.create(L"close", {10, 10}, {320, 200}));
        window.quitOnClose(quit);
        SendMessageW(window.hwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(window.hwnd(), nullptr);
        MSG message;
        const bool posted = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
        EXPECT_EQ(posted, quit);
        if (posted) {
            EXPECT_EQ(message.wParam, 0u);
        }
    }
}

}  // namespace

namespace {

TEST(WindowClass, DpiChangeMovesTheWindowToTheSuggestedRectangle) {
    runner::Win32Window window;
    ASSERT_TRUE(window.create(L"dpi", {10, 10}, {320, 200}));
    RECT suggested{40, 50, 40 + 480, 50 + 300};
    EXPECT_EQ(SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
              0);
    RECT now{};
    GetWindowRect(window.hwnd(), &now);
    EXPECT_TRUE(EqualRect(&now, &suggested)) << now.left << "," << now.top << " " << now.right << "," << now.bottom;
    EXPECT_FALSE(IsWindowVisible(window.hwnd()));
}

}  // namespace
