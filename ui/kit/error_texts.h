#pragma once
// Texts that several screens share: why a list failed to open, and what went wrong in
// playback.
#include <QString>
#include <optional>

namespace kit {

// The reason's text ("" counts as "invalid"), followed by a blank and the "may have expired"
// sentence unless the reason is "expired".
QString listIssueReasonText(const QString& reason);

// The title of a failed playback by connectivity: offline, online (a channel or a video), or
// unknown (the desktop's answer), which gives the plain "could not be played" text.
QString playErrorTitle(bool live, std::optional<bool> online);
// What to do about it; none when connectivity is unknown.
std::optional<QString> playErrorHint(std::optional<bool> online);

}  // namespace kit
