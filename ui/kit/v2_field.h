#pragma once
// V2Field: the labelled single-line text field of the sign-in forms. An upper-cased caption
// above a 72-high box with an icon and the text; white border, lighter fill and a white glow
// while focused, the error colours when in error. While focused it keeps itself at 0.4 of
// its scroll views, also when the platform's keyboard appears.
//
// On a television the box is a focusable, read-only control: OK or a tap opens the
// on-screen keyboard (field_keyboard.h), which writes the result back into the controller.
#include "platform/ui/editable_text.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>

struct V2Field {
    ui::Key key;
    QString label;  // shown upper-cased; also the keyboard's caption
    QString icon;   // a KrvIcon name
    ui::TextEditingController* controller = nullptr;  // the caller's
    bool obscure = false;
    bool error = false;
    ui::FocusNode* focusNode = nullptr;  // required, the caller's; it outlives the field
    bool autofocus = false;
    std::function<void(const QString&)> onSubmitted;
    ui::TextInputAction action = ui::TextInputAction::done;

    std::unique_ptr<ui::StateBase> createState() const;
};
