#pragma once
// EntryScreen: the screen of the entry phase. It offers the two ways in which a list reaches
// the device: the MAC way (the user adds a list for this device on the panel's web site, then
// presses the button) and the partner way (a partner code, a user name and a password), with
// tabs between them when the panel allows both. The session's account operations do the work
// and answer a text key, which the screen shows. Typed text survives a switch of way; a second
// submit never starts while one runs. Back returns to the issue screen it was opened from, or
// asks whether to leave the program.
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>
#include <optional>

struct EntryScreen {
    ui::Key key;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace entry_screen::detail {

// The layout on a canvas of the given size (design units).
struct Layout {
    bool narrow = false;     // no brand panel
    double brandWidth = 0;   // wide only
    double formWidth = 0;
    double formPadding = 0;  // above and below the form column
    double brandBottom = 0;  // the brand panel's bottom margin
    static Layout of(QSizeF canvas);
};

// Which control takes the focus after a submit that gave outcome (none: success).
enum class Fault { code, user, password, button };
Fault faultFocus(const QString& outcome, bool codeError, const QString& user);
// Whether the code field is drawn in its error state after the outcome.
bool codeFault(const QString& outcome, const QString& code);

}  // namespace entry_screen::detail
