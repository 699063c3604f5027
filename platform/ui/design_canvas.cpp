/*
 * Fits a page to its window by laying it out at a canvas size and scaling the result.
 * DesignCanvas::build derives scale, canvas size and media from the window's media, then passes
 * them down through CanvasScale and MediaScope. The static test size is shared by every canvas,
 * and both scaleFor and canvasFor consult it so that they agree.
 */
#include "platform/ui/design_canvas.h"

#include <QPainter>

namespace ui {

namespace {
std::optional<QSizeF>& testCanvas() {
    static std::optional<QSizeF> s;
    return s;
}
}  // namespace

double DesignCanvas::scaleFor(QSizeF w) {
    // A forced size skips the clamp: 800 x 600 in a 1600 x 900 window gives min(2, 1.5) = 1.5.
    if (auto forced = testCanvas(); forced && !forced->isEmpty())
        return std::min(w.width() / forced->width(), w.height() / forced->height());
    // The lower bound also keeps canvasFor from dividing by zero for an empty window.
    return std::clamp(std::min(w.width() / kDesignWidth, w.height() / kDesignHeight), 0.5, 2.0);
}

QSizeF DesignCanvas::canvasFor(QSizeF w) {
    if (auto forced = testCanvas(); forced && !forced->isEmpty()) return *forced;
    const double s = scaleFor(w);
    return {w.width() / s, w.height() / s};
}

void DesignCanvas::setTestCanvasSize(std::optional<QSizeF> size) { testCanvas() = size; }

MediaInfo DesignCanvas::canvasMedia(const MediaInfo& window) {
    const double s = scaleFor(window.size);
    MediaInfo m = window;
    m.size = canvasFor(window.size);
    // One canvas unit spans s window units, hence s times as many device pixels.
    m.devicePixelRatio = window.devicePixelRatio * s;
    m.padding = window.padding / s;
    m.viewPadding = window.viewPadding / s;
    m.viewInsets = window.viewInsets / s;
    m.textScale = 1;
    return m;
}

ViewPtr DesignCanvas::build(BuildContext& context) const {
    const MediaInfo& window = MediaScope::of(context);
    const MediaInfo inner = canvasMedia(window);
    return CanvasScale{.key = {}, .scale = scaleFor(window.size), .canvasSize = inner.size,
                       .child = MediaScope{.key = {}, .info = inner, .child = child}};
}

void RenderCanvasScale::performLayout() {
    if (RenderBox* c = child()) {
        c->layout(BoxConstraints::tight(_canvas));
        c->setOffset({});
    }
    setSize(constraints().biggest());
}

QTransform RenderCanvasScale::childTransform(const RenderBox& child) const {
    // The translation applies to points first, so the child's offset is in canvas units, matching
    // paint.
    return QTransform::fromScale(_scale, _scale).translate(child.offset().x(), child.offset().y());
}

void RenderCanvasScale::paint(PaintContext& context, QPointF offset) {
    RenderBox* c = child();
    if (!c) return;
    QPainter& p = context.painter();
    p.save();
    p.translate(offset);
    p.scale(_scale, _scale);
    context.paintChild(*c, c->offset());
    p.restore();
}

}  // namespace ui
