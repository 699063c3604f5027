#pragma once
// Process and system services: start a program detached, leave the program with a code
// after what must be flushed is flushed, give freed memory back.
#include <QString>
#include <QStringList>
#include <functional>

namespace sys {

// Starts a program detached with an argument vector: no shell, no standard streams, the
// environment and working folder inherited. False when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments);

// Registers work to run before the program leaves (flushing the store and the log).
// Hooks run in the reverse order of registration.
void addExitHook(std::function<void()> hook);
// Runs the exit hooks once (idempotent).
void runExitHooks();
// Runs the exit hooks, then ends the event loop with the code (or the process, when no
// event loop runs).
void exitProgram(int code);

// The operating system's version text.
QString osVersion();

// Gives the heap's free pages back to the system. The allocator keeps freed memory between
// its mapped blocks for reuse; after a burst (a page of posters let go) that is megabytes
// the process holds but no longer uses. Costs a walk of the heap: call it when idle.
void releaseFreeMemory();

}  // namespace sys
