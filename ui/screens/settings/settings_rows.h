#pragma once
// The rows the settings panels are made of, and the question both the settings page and the
// history panel ask. Every row draws its face through Focusable and is revealed centred when
// focus reaches it while hidden.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace settings_screen::detail {

// A menu item: icon circle, title and description, value, chevron; 100 high.
struct MenuRow {
    ui::Key key;
    ui::FocusNode* focusNode = nullptr;
    QString icon, title, description, value;
    std::function<void()> onFocus, onTap;
    bool autofocus = false;
    bool selected = false;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// A single-choice option: radio, label and, when selected, a check.
struct Option {
    ui::Key key;
    QString label;
    bool selected = false;
    std::function<void()> onTap, onFocus;
    ui::FocusNode* focusNode = nullptr;
    double height = 88;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// A switch row: label, "on"/"off" and the switch; 72 high.
struct Toggle {
    ui::Key key;
    QString label;
    bool value = false;
    std::function<void()> onTap, onFocus;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// A check box row; 72 high.
struct CheckRow {
    ui::Key key;
    QString label;
    bool checked = false;
    std::function<void()> onTap;
    ui::FocusNode* focusNode = nullptr;
    ui::ViewPtr build(ui::BuildContext& context) const;
};

// The look of a confirmation question; the defaults are the settings page's.
struct ConfirmLook {
    double titleSize = 44, textHeight = 1.45, gap = 40;
    int textWeight = 500;
    bool wrap = false;  // buttons in a wrapping row (16 between lines) instead of one row
};

// Asks with "cancel" (primary, focused) and the yes label; true only when confirmed.
QCoro::Task<bool> confirm(ui::BuildContext& context, QString title, QString text, QString yesLabel,
                          std::optional<QString> yesIcon, ConfirmLook look = {});

}  // namespace settings_screen::detail
