#pragma once
// Box decorations: a fill colour or gradient, a border, corner radii or a circle, shadows.
#include "platform/ui/geometry.h"

#include <QColor>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace ui {

// Colours at stops from 0 to 1; without stops the colours are spread evenly.
struct LinearGradient {
    Alignment begin = Alignment::centerLeft();
    Alignment end = Alignment::centerRight();
    std::vector<QColor> colors;
    std::vector<double> stops;
    bool operator==(const LinearGradient&) const = default;
};

// Radius as a fraction of the box's shorter side.
struct RadialGradient {
    Alignment center;
    double radius = 0.5;
    std::vector<QColor> colors;
    std::vector<double> stops;
    bool operator==(const RadialGradient&) const = default;
};

using Gradient = std::variant<std::monostate, LinearGradient, RadialGradient>;

struct BorderSide {
    double width = 0;
    QColor color = Qt::transparent;
    bool operator==(const BorderSide&) const = default;
};

enum class BoxShape { rectangle, circle };

struct BoxShadow {
    QColor color = QColor(0, 0, 0, 128);
    QPointF offset;
    double blur = 0;
    double spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

struct BoxDecoration {
    std::optional<QColor> color;
    Gradient gradient;
    BorderSide border;  // drawn inside the box
    BorderRadius radius;
    BoxShape shape = BoxShape::rectangle;
    std::vector<BoxShadow> shadows;
    bool operator==(const BoxDecoration&) const = default;

    QPainterPath shapePath(const QRectF& rect) const;
    bool contains(const QRectF& rect, QPointF p) const;
    // How far the shadows reach beyond the box.
    Insets overflow() const;
    void paint(QPainter& painter, const QRectF& rect) const;
    void paintShadows(QPainter& painter, const QRectF& rect) const;
};

}  // namespace ui
