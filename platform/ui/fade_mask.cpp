#include "platform/ui/fade_mask.h"

#include "platform/ui/image_lru.h"
#include "platform/ui/image_pool.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace ui {

namespace fade_mask {

namespace {
struct Key {
    QSize pixels;
    Alignment begin, end;
    std::vector<Stop> stops;
    bool operator==(const Key&) const = default;
};
// Masks are made at the pixel size of what fades: a text line is a few kilobytes, a page-wide
// layer several megabytes, and a box that grows makes one per size it passes through.
ImageLru<Key>& cache() {
    static ImageLru<Key> c(&MemoryBudget::fadeMasks, 64);
    return c;
}
}  // namespace

QImage mask(QSize pixels, Alignment begin, Alignment end, const std::vector<Stop>& stops) {
    const Key key{pixels, begin, end, stops};
    if (const QImage* hit = cache().find(key)) return *hit;
    QImage img(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        QLinearGradient g(begin.within(QSizeF(img.size())), end.within(QSizeF(img.size())));
        for (const Stop& s : stops)
            g.setColorAt(std::clamp(s.at, 0.0, 1.0), QColor(0, 0, 0, int(std::lround(std::clamp(s.opacity, 0.0, 1.0) * 255))));
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(img.rect(), g);
    }
    cache().put(key, img);
    return img;
}

int cachedCount() { return int(cache().count()); }
qint64 cachedBytes() { return cache().bytes(); }
void clearCache() { cache().clear(); }

}  // namespace fade_mask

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
    const QSize px = QSize(int(std::ceil(size().width() * scale)), int(std::ceil(size().height() * scale))).expandedTo({1, 1});
    QImage layer = image_pool::takeClear(px);
    {
        QPainter lp(&layer);
        lp.setRenderHints(p.renderHints());
        lp.scale(scale, scale);
        PaintContext inner(lp);
        inner.setDeviceCull(QRectF(QPointF(), QSizeF(px)));
        RenderBox::paint(inner, QPointF());
        lp.resetTransform();
        std::vector<fade_mask::Stop> stops;
        const std::size_t n = _opacities.size();
        for (std::size_t i = 0; i < n; ++i)
            stops.push_back({i < _stops.size() ? _stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0), _opacities[i]});
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.drawImage(0, 0, fade_mask::mask(px, _begin, _end, stops));
    }
    p.drawImage(QRectF(offset, QSizeF(px.width() / scale, px.height() / scale)), layer);
    image_pool::give(std::move(layer));
}

}  // namespace ui
