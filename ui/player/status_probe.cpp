/*
 * Probes a stream's status once with a 6 s timeout, and turns any exception into a default
 * StreamStatus so that callers need no error handling.
 */
#include "ui/player/status_probe.h"

#include <chrono>

namespace status_probe {

QCoro::Task<StreamStatus> statusOf(QString url) {
    stream_status::ProbeOptions options;
    options.timeout = std::chrono::seconds(6);
    try {
        auto probing = stream_status::checkStreamStatus(std::move(url), options);
        StreamStatus status = co_await probing;
        co_return status;
    } catch (...) {
        co_return StreamStatus{};  // a probe that failed tells nothing
    }
}

}  // namespace status_probe
