#pragma once
// Application lifecycle notices and platform services.
//
// The state follows the window and the application:
//   resumed  - the window is shown and has the input focus, the application is active;
//   inactive - shown but without focus (another window took it: losing window focus alone is
//              only inactive), or the application is inactive;
//   hidden   - the window is not exposed (minimised, covered), the application still runs;
//   paused   - the application is suspended (Qt::ApplicationSuspended);
//   detached - the window is gone or the program is ending.
// The window host reports what it sees (setWindowState, from the window's exposure, minimised
// state and focus and the application's state; detached when the window closes or the program
// ends); observers (screens, video views, the session) hear every change once.
//
// The system's back request (the mouse's back button, or a Back key that the page left
// unhandled) also comes from the window host: the back handlers are asked in the order added
// until one answers true; the root navigator is one of them and closes its top page.
#include "platform/ui/listenable.h"

#include <QString>
#include <functional>

namespace ui {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
const char* name(AppLifecycleState s);

class Lifecycle {
public:
    static Lifecycle& instance();
    AppLifecycleState state() const { return _state; }
    // From the window host: the window's visibility and focus and the application's state.
    void setWindowState(bool exposed, bool focused, Qt::ApplicationState app);
    // Sets the state directly (the tester; the host at exit sends detached).
    void setState(AppLifecycleState s);
    ListenerId addObserver(std::function<void(AppLifecycleState)> fn);
    void removeObserver(ListenerId id);
    // The system's back request: observers answer true when they handled it.
    ListenerId addBackHandler(std::function<bool()> fn);
    void removeBackHandler(ListenerId id);
    bool handleSystemBack();

private:
    AppLifecycleState _state = AppLifecycleState::resumed;
    std::vector<std::pair<ListenerId, std::function<void(AppLifecycleState)>>> _observers;
    std::vector<std::pair<ListenerId, std::function<bool()>>> _back;
    ListenerId _next = 1;
};

// Platform services that a desktop records (orientation, immersive mode) or forwards (quit,
// keeping the display awake). The television and reduced-motion flags are injectable.
namespace platform_services {
void quit();
void setQuitHandler(std::function<void()> fn);  // tests and the host replace it
void setKeepScreenOn(bool on);
bool keepScreenOn();
void setKeepScreenOnHandler(std::function<void(bool)> fn);
// Recorded only on a desktop.
void setPreferredOrientations(const QString& orientations);
QString preferredOrientations();
void setImmersive(bool on);
bool immersive();
bool isTelevision();
void setTelevision(bool tv);
}  // namespace platform_services

}  // namespace ui
