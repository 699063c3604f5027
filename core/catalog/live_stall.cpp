#include "core/catalog/live_stall.h"

#include "platform/clock/clock.h"

LiveStallReport::LiveStallReport(TimeSource source) : clock(std::move(source)) {
    if (!clock) clock = [] { return Clock::current().now(); };
}

std::optional<QString> LiveStallReport::check(bool hls, VideoMode mode, const QDateTime& startedAt, int rebuffers,
                                              int stalledMs, const QString& streamId) {
    if (rebuffers <= 2 || streamId.isEmpty()) return std::nullopt;
    const QDateTime now = clock();
    if (auto it = lastReport.find(streamId); it != lastReport.end() && it->second.msecsTo(now) < 300000)
        return std::nullopt;
    lastReport[streamId] = now;
    const qint64 minutes = startedAt.msecsTo(now) / 60000;
    return QStringLiteral("live_stall id=") + streamId + QStringLiteral(" min=") + QString::number(minutes) +
           QStringLiteral(" rebuffers=") + QString::number(rebuffers) + QStringLiteral(" stalled=") +
           QString::number(stalledMs / 1000) + QStringLiteral("s fmt=") +
           (hls ? QStringLiteral("hls") : QStringLiteral("ts")) + QStringLiteral(" mode=") + name(mode);
}
