#pragma once
// HistoryPanel: the watch history and the recent channels of the open list, filtered by kind;
// one item or everything is removed after a question. Rows are keyed by their identity: the
// entry's kind, ":" and id, or "live:" and the channel id.
#include "platform/ui/focus_node.h"
#include "platform/ui/geometry.h"
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

struct HistoryPanel {
    ui::Key key;
    ui::FocusNode* focusNode = nullptr;  // given to the "all" filter chip
    ui::Insets end;                      // around the scrolled column: the panel's padding below it
    std::unique_ptr<ui::StateBase> createState() const;
};
