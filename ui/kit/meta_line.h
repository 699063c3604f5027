#pragma once
// MetaLine: one line of facts (year, genre, duration) joined by " · ", then the star and the
// provider's rating with one decimal. Empty facts are skipped; a rating of 0, missing or not a
// number shows no star. The facts shrink with an ellipsis; the rating never does.
#include "platform/ui/view.h"

#include <QColor>
#include <QString>
#include <QStringList>

struct MetaLine {
    ui::Key key;
    QStringList parts;
    QString rating;  // as received from the provider
    double size = 20;
    QColor color = QColor::fromRgba(0xFFC4C8D0);
    QString separator = QStringLiteral(" \u00B7 ");

    ui::ViewPtr build(ui::BuildContext& context) const;
};
