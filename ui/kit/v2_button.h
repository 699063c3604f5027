#pragma once
// V2Button: the standard push button. A rounded face (white at 14 %, the accent when
// primary, white with dark content and the lift shadow when highlighted) around a centred
// row: a spinner while busy, else the icon, then the one-line label and an optional value.
// A busy button keeps its focus and highlight but runs nothing.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <functional>
#include <optional>

struct V2Button {
    ui::Key key;
    QString label;
    std::optional<QString> icon;   // a KrvIcon name
    std::optional<QString> value;  // trailing value text; shown when not empty
    std::function<void()> onTap;   // none: inactive
    bool primary = false;
    bool busy = false;
    double height = 76;
    double padding = 34;  // left and right
    double fontSize = 25;
    double minWidth = 0;
    bool autofocus = false;
    ui::FocusNode* focusNode = nullptr;
    std::function<void()> onFocus;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
