#pragma once
// Starting the engine with the application module: the runner calls run() with its
// command line; the module is a shared library in the program's data folder whose entry is
// the C symbol korvane_module_main.
#include <QString>
#include <QStringList>

extern "C" {
// The module's entry: the arguments without the program name, as UTF-8. Returns 0 to keep
// the engine's event loop running, any other value to leave with it as the exit code.
typedef int (*KorvaneModuleMain)(int argc, const char* const* argv);
}

namespace embed {

// The data folder beside the program: "<program folder>/data". Never the working folder.
QString dataDir(const QString& programPath);
// The module file in the data folder.
QString modulePath(const QString& dataDir);

// The allocator settings the program runs with (glibc's malloc options); run() sets them
// before anything allocates. Programs that measure what the program does set them too.
void tuneAllocator();

// Creates the application, loads the module from the data folder of argv[0]'s real
// location, calls its entry with the other arguments and runs the event loop.
// Returns the program's exit code.
int run(int argc, char** argv);

}  // namespace embed
