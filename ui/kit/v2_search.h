#pragma once
// V2Search: the search pill of the film, series, live and global search. A rounded box with
// the search icon and the text, its hint while empty; a white border only while focused in
// remote mode (or on a television). It never scrolls itself into view.
//
// On a television the pill is a focusable, read-only control that opens the on-screen
// keyboard, which reports edits and the submission through the same callbacks.
#include "platform/ui/editable_text.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <functional>
#include <memory>

struct V2Search {
    ui::Key key;
    QString hint;  // shown while empty; also the keyboard's caption
    ui::TextEditingController* controller = nullptr;  // the caller's
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    bool autofocus = false;
    double height = 64;
    double fontSize = 24;

    // The width at which the pill shows its whole hint on its one line.
    double hintWidth() const;
    std::unique_ptr<ui::StateBase> createState() const;
};
