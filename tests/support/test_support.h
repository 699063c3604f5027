#pragma once
// Shared helpers of the tests.
#include "platform/clock/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

namespace testing_support {

// Runs a task to its end on the event loop and gives its result.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Processes events until pred holds or the real-time limit passes; true when it held.
// For waits on real I/O (local servers, the worker thread); virtual time is ManualClock's.
inline bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A fresh folder removed at the end of the test.
inline QString sourceDir() { return QStringLiteral(KORVANE_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(KORVANE_BINARY_DIR); }

}  // namespace testing_support
