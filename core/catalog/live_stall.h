#pragma once
// Turns a live stream's stall figures into at most one error-log line per stream every five
// minutes. One per live screen.
#include "core/catalog/video_fit.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class LiveStallReport {
public:
    using TimeSource = std::function<QDateTime()>;

    // The default time source is the program's clock.
    explicit LiveStallReport(TimeSource clock = {});

    TimeSource clock;
    std::map<QString, QDateTime> lastReport;  // stream id -> time of its last line

    // "live_stall id=… min=… rebuffers=… stalled=…s fmt=hls|ts mode=…", or none: nothing with two
    // rebuffers or fewer or without an id, nor within 300 s of the stream's last line.
    std::optional<QString> check(bool hls, VideoMode mode, const QDateTime& startedAt, int rebuffers, int stalledMs,
                                 const QString& streamId);
};
