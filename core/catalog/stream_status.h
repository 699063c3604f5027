#pragma once
// The stream status probe: one GET for a stream URL that gives the HTTP status and, for 403
// and 409, the start of the body (a server's notice), read with a hard limit so that a server
// streaming forever cannot hold the probe; and the short notice a body may carry.
#include "platform/net/http.h"

#include <QString>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

struct StreamStatus {
    int status = 0;  // HTTP status; 0 without an answer (failure or time-out)
    QString body;    // 403 / 409: the first 2048 body bytes as UTF-8 (malformed replaced); else ""
    bool operator==(const StreamStatus&) const = default;
};

namespace stream_status {

inline constexpr qint64 kBodyLimit = 2048;

// Sends one request; the probe uses http::send unless a caller hands in its own sender.
using HttpClient = std::function<QCoro::Task<http::Response>(http::Request)>;

struct ProbeOptions {
    HttpClient client;                                       // none: the platform HTTP client
    std::chrono::milliseconds timeout = std::chrono::seconds(6);  // bounds the whole probe
};

// Never fails: a bad URL, a transport failure or the time-out give status 0 and body "".
QCoro::Task<StreamStatus> fetchStreamStatus(QString url, ProbeOptions options = {});

// The probe the screens call; by default fetchStreamStatus.
using Probe = std::function<QCoro::Task<StreamStatus>(QString url, ProbeOptions options)>;
QCoro::Task<StreamStatus> checkStreamStatus(QString url, ProbeOptions options = {});
// Replaces the probe behind checkStreamStatus; nullptr restores the default.
void setCheckStreamStatus(Probe probe);

// The body's short plain notice: a JSON object's "message", else "msg", else "error" (trimmed
// text), or the trimmed body itself; "" when empty, over 120 characters, holding markup,
// braces, line breaks or a link, or not readable.
QString serverNotice(const QString& body);

}  // namespace stream_status
