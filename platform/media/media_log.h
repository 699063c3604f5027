#pragma once
// Where the media layer's log lines go. libmpv's messages and the layer's own notes are
// written only through the sink that start-up installs (the application's error log, which
// scrubs addresses and credentials); with no sink they are dropped, never printed.
#include <QString>
#include <functional>

namespace media_log {

// level: libmpv's level name ("fatal", "error", "warn", "info", ...); prefix: the module
// that wrote it ("ffmpeg", "cplayer", "media" for the layer's own notes); text: one line.
using Sink = std::function<void(const QString& level, const QString& prefix, const QString& text)>;

// Installs the sink (nullptr drops every line). Call on the UI thread.
void setSink(Sink sink);
bool hasSink();
// Hands a line to the sink (UI thread).
void write(const QString& level, const QString& prefix, const QString& text);

}  // namespace media_log
