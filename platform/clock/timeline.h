#pragma once
// The program's timeline: one line per stage of its start (the window shown, the engine
// loaded, the panel's answer, the login, each catalogue part's first and last byte, its
// parse, the cache written, the live build, home's first frame...), each with the time since
// the process started. The lines go to Qt's log at the debug level under the category
// "korvane.timeline", which is off unless asked for:
//   QT_LOGGING_RULES="korvane.timeline.debug=true" korvane
// A line reads "korvane.timeline: <ms since start> <stage>[ <detail>]"; bench/start_home.sh
// reads them. The times are real time, not the replaceable clock's: they measure the program.
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTimeline)

namespace timeline {

// Whether the lines are written (cheap: callers may skip building a detail).
inline bool enabled() { return lcTimeline().isDebugEnabled(); }
// Writes the stage's line when the category is on.
void mark(const char* stage, const QString& detail = QString());
// Milliseconds since the process started.
double sinceStart();

}  // namespace timeline
