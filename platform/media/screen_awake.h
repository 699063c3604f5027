#pragma once
// Keeping the display awake on the Linux desktop while video plays: the platform's
// keep-screen-on switch (ui::platform_services, set by the video views) asks the session's
// screensaver service (org.freedesktop.ScreenSaver on the session bus) to hold off the
// screensaver and the display's power-off, and lets it go again when the switch goes off.
// Without a session bus or that service the media log hears of it once and nothing else
// happens.
class QDBusConnection;

namespace screen_awake {

// Makes the switch reach the screensaver service of the session bus, connected to when a
// video first plays. Call on the UI thread.
void install();

namespace detail {
// The same over a given bus.
void install(const QDBusConnection& bus);
}  // namespace detail

}  // namespace screen_awake
