#include "platform/ui/key_event.h"

#include <QKeyEvent>

namespace ui {

const char* name(LogicalKey key) {
    switch (key) {
    case LogicalKey::none: return "none";
    case LogicalKey::arrowUp: return "arrowUp";
    case LogicalKey::arrowDown: return "arrowDown";
    case LogicalKey::arrowLeft: return "arrowLeft";
    case LogicalKey::arrowRight: return "arrowRight";
    case LogicalKey::home: return "home";
    case LogicalKey::end: return "end";
    case LogicalKey::pageUp: return "pageUp";
    case LogicalKey::pageDown: return "pageDown";
    case LogicalKey::tab: return "tab";
    case LogicalKey::select: return "select";
    case LogicalKey::enter: return "enter";
    case LogicalKey::numpadEnter: return "numpadEnter";
    case LogicalKey::gameButtonA: return "gameButtonA";
    case LogicalKey::escape: return "escape";
    case LogicalKey::goBack: return "goBack";
    case LogicalKey::browserBack: return "browserBack";
    case LogicalKey::space: return "space";
    case LogicalKey::backspace: return "backspace";
    case LogicalKey::del: return "delete";
    case LogicalKey::digit0: return "digit0";
    case LogicalKey::digit1: return "digit1";
    case LogicalKey::digit2: return "digit2";
    case LogicalKey::digit3: return "digit3";
    case LogicalKey::digit4: return "digit4";
    case LogicalKey::digit5: return "digit5";
    case LogicalKey::digit6: return "digit6";
    case LogicalKey::digit7: return "digit7";
    case LogicalKey::digit8: return "digit8";
    case LogicalKey::digit9: return "digit9";
    case LogicalKey::numpad0: return "numpad0";
    case LogicalKey::numpad1: return "numpad1";
    case LogicalKey::numpad2: return "numpad2";
    case LogicalKey::numpad3: return "numpad3";
    case LogicalKey::numpad4: return "numpad4";
    case LogicalKey::numpad5: return "numpad5";
    case LogicalKey::numpad6: return "numpad6";
    case LogicalKey::numpad7: return "numpad7";
    case LogicalKey::numpad8: return "numpad8";
    case LogicalKey::numpad9: return "numpad9";
    case LogicalKey::channelUp: return "channelUp";
    case LogicalKey::channelDown: return "channelDown";
    case LogicalKey::mediaPlayPause: return "mediaPlayPause";
    case LogicalKey::mediaPlay: return "mediaPlay";
    case LogicalKey::mediaPause: return "mediaPause";
    case LogicalKey::mediaStop: return "mediaStop";
    case LogicalKey::mediaFastForward: return "mediaFastForward";
    case LogicalKey::mediaRewind: return "mediaRewind";
    case LogicalKey::mediaTrackNext: return "mediaTrackNext";
    case LogicalKey::mediaTrackPrevious: return "mediaTrackPrevious";
    case LogicalKey::character: return "character";
    case LogicalKey::other: return "other";
    }
    return "other";
}

int digitOf(LogicalKey key) {
    const int k = static_cast<int>(key);
    if (k >= static_cast<int>(LogicalKey::digit0) && k <= static_cast<int>(LogicalKey::digit9))
        return k - static_cast<int>(LogicalKey::digit0);
    if (k >= static_cast<int>(LogicalKey::numpad0) && k <= static_cast<int>(LogicalKey::numpad9))
        return k - static_cast<int>(LogicalKey::numpad0);
    return -1;
}

bool isArrow(LogicalKey key) {
    return key == LogicalKey::arrowUp || key == LogicalKey::arrowDown || key == LogicalKey::arrowLeft ||
           key == LogicalKey::arrowRight;
}

KeyEvent KeyEvent::down(LogicalKey k, KeyModifiers m, QString text) {
    return KeyEvent{.phase = KeyPhase::down, .key = k, .modifiers = m, .text = std::move(text)};
}
KeyEvent KeyEvent::repeat(LogicalKey k, KeyModifiers m, QString text) {
    return KeyEvent{.phase = KeyPhase::repeat, .key = k, .modifiers = m, .text = std::move(text)};
}
KeyEvent KeyEvent::up(LogicalKey k, KeyModifiers m) {
    return KeyEvent{.phase = KeyPhase::up, .key = k, .modifiers = m};
}

LogicalKey logicalKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        const int d = qtKey - Qt::Key_0;
        return static_cast<LogicalKey>(static_cast<int>(keypad ? LogicalKey::numpad0 : LogicalKey::digit0) + d);
    }
    switch (qtKey) {
    case Qt::Key_Up: return LogicalKey::arrowUp;
    case Qt::Key_Down: return LogicalKey::arrowDown;
    case Qt::Key_Left: return LogicalKey::arrowLeft;
    case Qt::Key_Right: return LogicalKey::arrowRight;
    case Qt::Key_Home: return LogicalKey::home;
    case Qt::Key_End: return LogicalKey::end;
    case Qt::Key_PageUp: return LogicalKey::pageUp;
    case Qt::Key_PageDown: return LogicalKey::pageDown;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return LogicalKey::tab;
    case Qt::Key_Select: return LogicalKey::select;
    case Qt::Key_Return: return keypad ? LogicalKey::numpadEnter : LogicalKey::enter;
    case Qt::Key_Enter: return LogicalKey::numpadEnter;
    case Qt::Key_Escape: return LogicalKey::escape;
    case Qt::Key_Back: return LogicalKey::goBack;
    case Qt::Key_Space: return LogicalKey::space;
    case Qt::Key_Backspace: return LogicalKey::backspace;
    case Qt::Key_Delete: return LogicalKey::del;
    case Qt::Key_ChannelUp: return LogicalKey::channelUp;
    case Qt::Key_ChannelDown: return LogicalKey::channelDown;
    case Qt::Key_MediaTogglePlayPause: return LogicalKey::mediaPlayPause;
    case Qt::Key_MediaPlay: return LogicalKey::mediaPlay;
    case Qt::Key_MediaPause: return LogicalKey::mediaPause;
    case Qt::Key_MediaStop: return LogicalKey::mediaStop;
    case Qt::Key_AudioForward: return LogicalKey::mediaFastForward;
    case Qt::Key_AudioRewind: return LogicalKey::mediaRewind;
    case Qt::Key_MediaNext: return LogicalKey::mediaTrackNext;
    case Qt::Key_MediaPrevious: return LogicalKey::mediaTrackPrevious;
    default: break;
    }
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis) return LogicalKey::character;
    return qtKey ? LogicalKey::other : LogicalKey::none;
}

KeyModifiers keyModifiersFromQt(Qt::KeyboardModifiers m) {
    return KeyModifiers{.shift = m.testFlag(Qt::ShiftModifier),
                        .control = m.testFlag(Qt::ControlModifier),
                        .alt = m.testFlag(Qt::AltModifier),
                        .meta = m.testFlag(Qt::MetaModifier)};
}

KeyEvent keyEventFromQt(const QKeyEvent& event) {
    KeyEvent k;
    k.phase = event.type() == QEvent::KeyRelease ? KeyPhase::up
              : event.isAutoRepeat()            ? KeyPhase::repeat
                                                : KeyPhase::down;
    k.key = logicalKeyFromQt(event.key(), event.modifiers());
    k.modifiers = keyModifiersFromQt(event.modifiers());
    if (event.key() == Qt::Key_Backtab) k.modifiers.shift = true;
    if (k.phase != KeyPhase::up) {
        // Control characters (Return, Backspace, Escape...) type nothing.
        const QString t = event.text();
        if (!t.isEmpty() && t.front().isPrint()) k.text = t;
    }
    k.qtKey = event.key();
    return k;
}

}  // namespace ui
