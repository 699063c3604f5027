// The module's entry and start-up.
#include "platform/async/async.h"
#include "platform/system/system.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int korvane_module_main(int argc, const char* const* argv) {
    (void)argc;
    (void)argv;
    // Until there are screens the start-up has nothing to show: leave cleanly at once.
    QTimer::singleShot(0, [] { sys::exitProgram(0); });
    return 0;
}
