#pragma once
// KrvIcon: the one icon component. It draws a built-in line icon by name: every icon is an SVG
// drawing on a 24 x 24 grid, unfilled lines 2.2 wide with round ends and corners in the current
// colour (a few shapes filled in it), rendered at the icon's size and kept as an image by the
// toolkit's SVG cache. "heart-fill" and "star" keep their own red and yellow.
//
//   KrvIcon{.name = "search", .size = 30}                        // the text style's colour
//   KrvIcon{.name = "check", .size = 24, .color = QColor(0xFF8FD3FF)}
#include "platform/ui/view.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

struct KrvIcon {
    ui::Key key;
    // An unknown name draws nothing and still takes its size.
    QString name;
    double size = 24;
    // Unset: the colour of the enclosing default text style, else white.
    std::optional<QColor> color;

    ui::ViewPtr build(ui::BuildContext& context) const;

    // The full SVG document of a named icon, empty for an unknown name. The same bytes every
    // call, so the rendered images are found again in the cache.
    static const QByteArray& document(const QString& name);
    // Every icon name in table order.
    static const QStringList& names();
};
