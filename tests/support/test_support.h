#pragma once
// Shared helpers of the tests.
#include "platform/clock/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace testing_support {

namespace detail {
// QCoro 0.8's waitFor never returns when the task throws: catch inside, rethrow outside.
template <typename T>
QCoro::Task<std::optional<T>> captured(QCoro::Task<T> task, std::exception_ptr& error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> capturedVoid(QCoro::Task<void> task, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}
}  // namespace detail

// Runs a task to its end on the event loop and gives its result (or rethrows its exception).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto wrapped = detail::captured<T>(std::move(task), error);
    std::optional<T> result = QCoro::waitFor(std::move(wrapped));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}
inline void await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    auto wrapped = detail::capturedVoid(std::move(task), error);
    QCoro::waitFor(std::move(wrapped));
    if (error) std::rethrow_exception(error);
}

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

// Until pred holds: processes real events (servers, workers) for at least a millisecond of
// real time per turn, so local I/O never looks like a time-out in virtual time, then moves
// virtual time by one step through advance. False after virtualLimit of virtual time or
// realLimit of real time.
inline bool driveUntil(const std::function<bool()>& pred, const std::function<void(std::chrono::milliseconds)>& advance,
                       std::chrono::milliseconds step, std::chrono::milliseconds virtualLimit, std::chrono::milliseconds realLimit) {
    QElapsedTimer real;
    real.start();
    std::chrono::milliseconds moved{0};
    while (!pred()) {
        QElapsedTimer slice;
        slice.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        } while (slice.nsecsElapsed() < 1'000'000 && !pred());
        if (pred()) break;
        if (moved >= virtualLimit || real.elapsed() > realLimit.count()) return false;
        advance(step);
        moved += step;
    }
    return true;
}

// A port of 127.0.0.1 that nothing listens on: a connection to it is refused.
inline int refusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Starts a virtual screen of 1920 x 1080 on a display that Xvfb itself finds free (it writes
// the number once it listens), so programs started together never share one; its name
// (":N"), or none. -noreset: by default Xvfb resets when its last client leaves and drops a
// client that connects during the reset, which is what a program started again right after
// one that ended does.
inline std::optional<QString> startVirtualDisplay(QProcess& xvfb) {
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000)) return std::nullopt;
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.endsWith('\n') && t.elapsed() < 20000 && xvfb.state() == QProcess::Running) {
        xvfb.waitForReadyRead(100);
        number += xvfb.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) return std::nullopt;
    return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

inline QString sourceDir() { return QStringLiteral(KORVANE_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(KORVANE_BINARY_DIR); }

}  // namespace testing_support
