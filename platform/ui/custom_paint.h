#pragma once
// Custom painting: a painter object draws behind and/or in front of the child. A new painter
// repaints only when shouldRepaint says so against the previous one.
#include "platform/ui/view.h"

#include <memory>

namespace ui {

class CustomPainter {
public:
    virtual ~CustomPainter() = default;
    // Paints in the box's coordinates (0, 0 to size).
    virtual void paint(QPainter& painter, QSizeF size) const = 0;
    // Whether this painter draws differently from old (which is of the same type).
    virtual bool shouldRepaint(const CustomPainter& old) const = 0;
    // Whether a point of the box counts as hit (background painters).
    virtual bool hitTest(QPointF) const { return true; }
};

class RenderCustomPaint : public RenderBox {
public:
    void setPainter(std::shared_ptr<const CustomPainter> p) { replace(_painter, std::move(p)); }
    void setForeground(std::shared_ptr<const CustomPainter> p) { replace(_foreground, std::move(p)); }
    void setPreferredSize(QSizeF v) { setLayoutValue(_preferred, v); }
    void paint(PaintContext& context, QPointF offset) override;
    bool hitTestSelf(QPointF position) const override;

protected:
    void performLayout() override;

private:
    void replace(std::shared_ptr<const CustomPainter>& slot, std::shared_ptr<const CustomPainter> next);
    std::shared_ptr<const CustomPainter> _painter, _foreground;
    QSizeF _preferred;
};

struct CustomPaint {
    Key key;
    std::shared_ptr<const CustomPainter> painter;
    std::shared_ptr<const CustomPainter> foreground;
    QSizeF size;  // the size without a child (within the constraints)
    ViewPtr child;
    using Box = RenderCustomPaint;
    void update(RenderCustomPaint& b) const {
        b.setPainter(painter);
        b.setForeground(foreground);
        b.setPreferredSize(size);
    }
};

// Paints its subtree into a cached layer, redrawn only when something inside changes; the
// layer reaches overflow beyond the box (for shadows).
class RenderRepaintBoundary : public RenderBox {
public:
    bool isRepaintBoundary() const override { return true; }
    Insets paintOverflow() const override { return _overflow; }
    void setOverflow(const Insets& v) { setPaintValue(_overflow, v); }

private:
    Insets _overflow;
};

struct RepaintBoundary {
    Key key;
    Insets overflow;
    ViewPtr child;
    using Box = RenderRepaintBoundary;
    void update(RenderRepaintBoundary& b) const { b.setOverflow(overflow); }
};

}  // namespace ui
