#include "platform/ui/fade_mask.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace ui {

void RenderFadeMask::setGradient(Alignment begin, Alignment end, std::vector<double> opacities, std::vector<double> stops) {
    if (begin == _begin && end == _end && opacities == _opacities && stops == _stops) return;
    _begin = begin;
    _end = end;
    _opacities = std::move(opacities);
    _stops = std::move(stops);
    markNeedsPaint();
}

void RenderFadeMask::paint(PaintContext& context, QPointF offset) {
    QPainter& p = context.painter();
    if (size().isEmpty()) return;
    const QTransform t = p.worldTransform();
    const double scale = std::max(1e-3, std::hypot(t.m11(), t.m12()) * p.device()->devicePixelRatioF());
    const QSize px(int(std::ceil(size().width() * scale)), int(std::ceil(size().height() * scale)));
    QImage layer(px.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.scale(scale, scale);
        PaintContext inner(lp);
        RenderBox::paint(inner, QPointF());
        lp.resetTransform();
        QLinearGradient g(_begin.within(QSizeF(px)), _end.within(QSizeF(px)));
        const std::size_t n = _opacities.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double at = i < _stops.size() ? _stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0);
            g.setColorAt(std::clamp(at, 0.0, 1.0), QColor(0, 0, 0, int(std::lround(std::clamp(_opacities[i], 0.0, 1.0) * 255))));
        }
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.fillRect(layer.rect(), g);
    }
    p.drawImage(QRectF(offset, QSizeF(px.width() / scale, px.height() / scale)), layer);
}

}  // namespace ui
