#pragma once
// V2Item: a row of a list or menu, or (isInline) a chip. A list row is as wide as its parent,
// its label cut with an ellipsis so the value keeps its place at the row's end; a chip is as
// wide as its content. Selected rows are tinted with the accent; highlighted ones are white
// with dark bold text. A value keeps 12 from the label in both forms.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <functional>
#include <optional>

struct V2Item {
    ui::Key key;
    QString label;
    std::optional<QString> icon;   // a KrvIcon name
    std::optional<QString> value;  // trailing value text
    bool selected = false;
    bool isInline = false;  // the chip form
    std::function<void()> onTap;
    std::function<void()> onFocus;
    ui::FocusNode* focusNode = nullptr;
    bool autofocus = false;
    double height = 64;
    double fontSize = 24;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
