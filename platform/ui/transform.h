#pragma once
// Transforms (scale, rotate, translate or any matrix) around an origin in the box; painting
// and hit testing both go through the transform. Layout is the child's, untransformed.
#include "platform/ui/view.h"

namespace ui {

class RenderTransform : public RenderBox {
public:
    void setTransform(const QTransform& v) { setPaintValue(_transform, v); }
    void setOrigin(Alignment v) { setPaintValue(_origin, v); }
    // The effective matrix from the child's coordinates to this box's.
    QTransform effective() const;
    QTransform childTransform(const RenderBox& child) const override;
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTest(HitTestResult& result, QPointF position) override;

private:
    QTransform _transform;
    Alignment _origin;
};

struct Transform {
    Key key;
    QTransform transform;
    Alignment origin = Alignment::center();
    ViewPtr child;
    using Box = RenderTransform;
    void update(RenderTransform& b) const {
        b.setTransform(transform);
        b.setOrigin(origin);
    }
    static Transform scale(double s, ViewPtr child, Alignment origin = Alignment::center()) {
        return {{}, QTransform::fromScale(s, s), origin, std::move(child)};
    }
    // Clockwise by the angle in degrees.
    static Transform rotate(double degrees, ViewPtr child, Alignment origin = Alignment::center()) {
        return {{}, QTransform().rotate(degrees), origin, std::move(child)};
    }
    static Transform translate(QPointF by, ViewPtr child) {
        return {{}, QTransform::fromTranslate(by.x(), by.y()), Alignment::topLeft(), std::move(child)};
    }
};

// The child moved by a fraction of its own size ((0, 1) is one height down); painting and hit
// testing follow, layout stays.
class RenderFractionalTranslation : public RenderBox {
public:
    void setTranslation(QPointF v) { setPaintValue(_translation, v); }
    QTransform childTransform(const RenderBox& child) const override;
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTest(HitTestResult& result, QPointF position) override;

private:
    QPointF shift() const { return {_translation.x() * size().width(), _translation.y() * size().height()}; }
    QPointF _translation;
};

struct FractionalTranslation {
    Key key;
    QPointF translation;
    ViewPtr child;
    using Box = RenderFractionalTranslation;
    void update(RenderFractionalTranslation& b) const { b.setTranslation(translation); }
};

}  // namespace ui
