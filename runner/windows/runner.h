// The host program's entry and its helpers.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct krv_embed_engine;

namespace runner {

// The program's entry: opens the window with the engine and runs the message loop until the
// window is closed. Its parameters are ignored. Returns the exit code.
int winMain(HINSTANCE instance, HINSTANCE previous, wchar_t* commandLine, int showCommand);

// A new console with standard output and error on it.
void openConsole();

// The program's arguments after its name, as UTF-8, in order.
std::vector<std::string> commandLineArguments();

// UTF-16 to UTF-8. Null gives ""; at most the first 32767 units are read; a text that is not
// valid UTF-16 (an unpaired surrogate) gives "".
std::string toUtf8(const wchar_t* text);

// Registers the video player's two plugins with the engine, the native libraries first.
void registerPlugins(krv_embed_engine* engine);

// The folder that holds the running program, from its own file name.
std::wstring programFolder();

// Limits where libraries loaded later by name are looked for: the program's folder and the
// system folder, never the working folder.
void restrictLibrarySearch();

namespace detail {
// The arguments after the program's name in a command line.
std::vector<std::string> argumentsOf(const wchar_t* commandLine);
}  // namespace detail

}  // namespace runner
