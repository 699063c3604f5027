#pragma once
// Key events as the toolkit sees them: a logical key (what the key means, independent of the
// keyboard layout or the remote), the phase (down, repeat, up), modifiers and the text the key
// produces. The window host converts Qt's key events with keyEventFromQt.
#include <QString>
#include <Qt>

class QKeyEvent;

namespace ui {

enum class LogicalKey {
    none,
    // navigation
    arrowUp, arrowDown, arrowLeft, arrowRight,
    home, end, pageUp, pageDown,
    tab,
    // activation and dismissal
    select,        // the remote's OK / centre key
    enter,         // Return on the main block
    numpadEnter,   // Enter on the numeric pad
    gameButtonA,
    escape,
    goBack,        // the remote's Back key
    browserBack,
    // editing
    space, backspace, del,
    // digits: the main row and the numeric pad
    digit0, digit1, digit2, digit3, digit4, digit5, digit6, digit7, digit8, digit9,
    numpad0, numpad1, numpad2, numpad3, numpad4, numpad5, numpad6, numpad7, numpad8, numpad9,
    // television and media keys
    channelUp, channelDown,
    mediaPlayPause, mediaPlay, mediaPause, mediaStop,
    mediaFastForward, mediaRewind, mediaTrackNext, mediaTrackPrevious,
    // a key that only produces text (letters, punctuation)
    character,
    // anything else (the Qt key is kept in KeyEvent::qtKey)
    other,
};

// A stable name for a logical key ("arrowUp", "numpadEnter", ...).
const char* name(LogicalKey key);
// The digit of a digit key (main row or numeric pad), or -1.
int digitOf(LogicalKey key);
bool isArrow(LogicalKey key);

enum class KeyPhase { down, repeat, up };

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    bool operator==(const KeyModifiers&) const = default;
    bool any() const { return shift || control || alt || meta; }
};

struct KeyEvent {
    KeyPhase phase = KeyPhase::down;
    LogicalKey key = LogicalKey::none;
    KeyModifiers modifiers;
    // The text the key types (empty for keys that type nothing, and for key-up).
    QString text;
    // The Qt key code it came from (0 when made up by code or the tester).
    int qtKey = 0;

    bool isDown() const { return phase == KeyPhase::down; }
    bool isRepeat() const { return phase == KeyPhase::repeat; }
    bool isUp() const { return phase == KeyPhase::up; }
    // Down or repeat: the phases that act.
    bool isPress() const { return phase != KeyPhase::up; }

    static KeyEvent down(LogicalKey k, KeyModifiers m = {}, QString text = {});
    static KeyEvent repeat(LogicalKey k, KeyModifiers m = {}, QString text = {});
    static KeyEvent up(LogicalKey k, KeyModifiers m = {});
};

// The logical key of a Qt key code (the keypad modifier tells numeric-pad keys apart).
LogicalKey logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
KeyModifiers keyModifiersFromQt(Qt::KeyboardModifiers modifiers);
// A Qt key event (press, auto-repeated press or release) as a toolkit key event.
KeyEvent keyEventFromQt(const QKeyEvent& event);

}  // namespace ui
