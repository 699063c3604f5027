#include "platform/clock/timeline.h"

#include <chrono>

Q_LOGGING_CATEGORY(lcTimeline, "korvane.timeline", QtWarningMsg)

namespace {
// Taken when the engine library is loaded, which the dynamic loader does before the
// program's main: the start of the timeline.
const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();
}  // namespace

namespace timeline {

double sinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kStart).count();
}

void mark(const char* stage, const QString& detail) {
    if (!enabled()) return;
    const QString when = QString::number(sinceStart(), 'f', 1);
    if (detail.isEmpty()) qCDebug(lcTimeline, "%s %s", qPrintable(when), stage);
    else qCDebug(lcTimeline, "%s %s %s", qPrintable(when), stage, qPrintable(detail));
}

}  // namespace timeline
