#pragma once
// PosterCard: a focusable 2:3 poster of a film or series with its title and meta line. The
// art holds the image (the title's initials until it shows), an optional watched bar and an
// optional favourite mark; the highlighted card draws the art's focus ring, the title stays
// white. In rows a card focused by keys scrolls to 72 from the row's start.
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <QStringList>
#include <functional>
#include <optional>

struct PosterCard {
    ui::Key key;
    QString image;
    QString title;
    QStringList meta;
    QString rating;
    double width = 200;  // the art is 1.5 times as high
    std::optional<double> progress;
    bool favourite = false;
    std::function<void()> onTap;
    std::function<void()> onFocus;
    bool autofocus = false;
    ui::FocusNode* focusNode = nullptr;
    double revealAlignment = 0;
    double titleSize = 22;
    double gap = 16;
    bool revealIfHidden = false;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
