#pragma once
// Process and system services: start a program detached, leave the program with a code
// after what must be flushed is flushed.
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

}  // namespace sys
