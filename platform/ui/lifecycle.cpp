#include "platform/ui/lifecycle.h"

#include "platform/ui/animation_controller.h"

#include <QCoreApplication>

namespace ui {

const char* name(AppLifecycleState s) {
    switch (s) {
    case AppLifecycleState::resumed: return "resumed";
    case AppLifecycleState::inactive: return "inactive";
    case AppLifecycleState::hidden: return "hidden";
    case AppLifecycleState::paused: return "paused";
    case AppLifecycleState::detached: return "detached";
    }
    return "resumed";
}

Lifecycle& Lifecycle::instance() {
    static Lifecycle l;
    return l;
}

void Lifecycle::setWindowState(bool exposed, bool focused, Qt::ApplicationState app) {
    AppLifecycleState s;
    if (app == Qt::ApplicationSuspended)
        s = AppLifecycleState::paused;
    else if (!exposed || app == Qt::ApplicationHidden)
        s = AppLifecycleState::hidden;
    else if (!focused || app == Qt::ApplicationInactive)
        s = AppLifecycleState::inactive;
    else
        s = AppLifecycleState::resumed;
    setState(s);
}

void Lifecycle::setState(AppLifecycleState s) {
    if (s == _state) return;
    _state = s;
    auto list = _observers;
    for (auto& [id, fn] : list) fn(s);
}

ListenerId Lifecycle::addObserver(std::function<void(AppLifecycleState)> fn) {
    _observers.emplace_back(_next, std::move(fn));
    return _next++;
}
void Lifecycle::removeObserver(ListenerId id) {
    std::erase_if(_observers, [id](const auto& p) { return p.first == id; });
}
ListenerId Lifecycle::addBackHandler(std::function<bool()> fn) {
    _back.emplace_back(_next, std::move(fn));
    return _next++;
}
void Lifecycle::removeBackHandler(ListenerId id) {
    std::erase_if(_back, [id](const auto& p) { return p.first == id; });
}
bool Lifecycle::handleSystemBack() {
    auto list = _back;
    for (auto& [id, fn] : list)
        if (fn()) return true;
    return false;
}

namespace platform_services {
namespace {
struct Services {
    std::function<void()> quit;
    std::function<void(bool)> keepOn;
    bool screenOn = false;
    QString orientations;
    bool immersive = false;
    bool tv = false;
};
Services& s() {
    static Services v;
    return v;
}
}  // namespace

void quit() {
    if (s().quit)
        s().quit();
    else
        QCoreApplication::quit();
}
void setQuitHandler(std::function<void()> fn) { s().quit = std::move(fn); }
void setKeepScreenOn(bool on) {
    s().screenOn = on;
    if (s().keepOn) s().keepOn(on);
}
bool keepScreenOn() { return s().screenOn; }
void setKeepScreenOnHandler(std::function<void(bool)> fn) { s().keepOn = std::move(fn); }
void setPreferredOrientations(const QString& o) { s().orientations = o; }
QString preferredOrientations() { return s().orientations; }
void setImmersive(bool on) { s().immersive = on; }
bool immersive() { return s().immersive; }
bool isTelevision() { return s().tv; }
void setTelevision(bool tv) { s().tv = tv; }
}  // namespace platform_services

}  // namespace ui
