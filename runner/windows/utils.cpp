#include "runner/windows/runner.h"

#include "runner/windows/embed/host_embed.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iostream>

namespace runner {

namespace {
// A command line holds at most this many UTF-16 units, so no argument is longer.
constexpr size_t kMaxInput = 32767;

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void reopenOnConsole(FILE* stream, int descriptor) {
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) _dup2(_fileno(stdout), descriptor);
}
}  // namespace

void openConsole() {
    if (!AllocConsole()) return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio(true);
    krv_embed_resync_output_streams();
}

std::string toUtf8(const wchar_t* text) {
    if (!text) return {};
    size_t length = wcsnlen(text, kMaxInput);
    // A cut at the limit must not leave half of a surrogate pair behind, or a valid text
    // would convert to nothing.
    if (length == kMaxInput && isHighSurrogate(text[length - 1]) && isLowSurrogate(text[length])) --length;
    const int input = static_cast<int>(length);
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, input, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, input, out.data(), size, nullptr, nullptr);
    if (written <= 0) return {};
    out.resize(static_cast<size_t>(written));
    return out;
}

namespace detail {
std::vector<std::string> argumentsOf(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return {};
    std::vector<std::string> out;
    for (int i = 1; i < count; ++i) out.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return out;
}
}  // namespace detail

std::vector<std::string> commandLineArguments() { return detail::argumentsOf(GetCommandLineW()); }

std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void restrictLibrarySearch() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace runner
