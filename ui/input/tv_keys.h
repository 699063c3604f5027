#pragma once
// The one place that turns keys into intents: the application's key bindings and actions, the
// debounce of Back, the remote-control mode that decides whether focus is drawn, the time of
// the last key, and a global key handler that rescues lost focus and lets up and down leave
// text fields.
//
// Remote mode starts at the television flag, turns on with a navigation key (arrows, select,
// game button A, enter, numpad enter, tab) and off with a finger touching the screen; a mouse
// never changes it. Back (escape, the remote's Back, browser back, the system's back request)
// is accepted at most once per 350 ms.
#include "platform/ui/key.h"
#include "platform/ui/key_event.h"
#include "platform/ui/listenable.h"
#include "platform/ui/shortcuts.h"

#include <chrono>

// The intent of the back keys.
struct BackIntent : ui::Intent {};

// Closes the top page of the navigator around the focused control (or of the application's
// navigator when nothing is focused), if that page allows it and the debounce lets Back in.
class BackAction final : public ui::Action {
public:
    void invoke(const ui::Intent& intent) override;
};

class TvKeys {
public:
    // Remote-control mode.
    static ui::ValueNotifier<bool>& modoControle();
    // The key of the application's navigator (the root gives it to its navigator).
    static const ui::GlobalKey& rootNavigator();

    // Sets the mode to tv; the first call also registers the system back answer, the global
    // key handler and the touch route. Later calls only set the mode.
    static void install(bool tv);
    // The toolkit's default bindings with the arrows, activation and Back keys set here.
    static ui::ShortcutMap shortcutsFor();
    // The actions to add to the toolkit's defaults: BackIntent -> BackAction.
    static ui::ActionMap actions();
    // True when this Back is accepted, false when it comes within 350 ms of the last one.
    // A clock set back counts as a new Back.
    static bool takeBack();
    // Time since the last key-down or key-repeat (the stopwatch starts at its first use).
    static std::chrono::milliseconds sinceLastKey();

    // The global key handler: true when it handled the event.
    static bool _safetyNet(const ui::KeyEvent& event);

    // Forgets the last Back and the last key, and sets the mode off (tests start clean).
    static void resetForTests();

    static constexpr std::chrono::milliseconds kBackDebounce{350};
};
