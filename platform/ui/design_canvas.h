#pragma once
// The design canvas: the page is laid out on a canvas of the window's size divided by
// s = clamp(min(w / 1920, h / 1080), 0.5, 2) and painted through one scale s, so a 1920 x 1080
// design fills any window (a wider window gives a wider canvas, never a letterbox). Pointer
// positions map back through the same scale; the page's media has the canvas size, the pixel
// ratio times s, insets divided by s and the text scale forced to 1.
#include "platform/ui/media.h"
#include "platform/ui/view.h"

#include <optional>

namespace ui {

class RenderCanvasScale : public RenderBox {
public:
    void setScale(double v) { setLayoutValue(_scale, v); }
    void setCanvasSize(QSizeF v) { setLayoutValue(_canvas, v); }
    double scale() const { return _scale; }
    void paint(PaintContext& context, QPointF offset) override;
    QTransform childTransform(const RenderBox& child) const override;
    bool paintsOpaque() const override {
        const RenderBox* c = child();
        return c && c->paintsOpaque() && std::abs(c->size().width() * _scale - size().width()) < 1e-6 &&
               std::abs(c->size().height() * _scale - size().height()) < 1e-6;
    }

protected:
    void performLayout() override;

private:
    double _scale = 1;
    QSizeF _canvas;
};

struct CanvasScale {
    Key key;
    double scale = 1;
    QSizeF canvasSize;
    ViewPtr child;
    using Box = RenderCanvasScale;
    void update(RenderCanvasScale& b) const {
        b.setScale(scale);
        b.setCanvasSize(canvasSize);
    }
};

struct DesignCanvas {
    Key key;
    ViewPtr child;

    static constexpr double kDesignWidth = 1920, kDesignHeight = 1080;
    // s for a window of this logical size.
    static double scaleFor(QSizeF window);
    // The canvas size for a window (window / s).
    static QSizeF canvasFor(QSizeF window);
    // The media the page gets inside the canvas.
    static MediaInfo canvasMedia(const MediaInfo& window);
    // Test hook: lay every canvas out at this size (scaled to fit the window), or nullopt
    // for the normal rule.
    static void setTestCanvasSize(std::optional<QSizeF> size);

    ViewPtr build(BuildContext& context) const;
};

}  // namespace ui
