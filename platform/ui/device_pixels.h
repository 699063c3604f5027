#pragma once
// Where a painter's logical units land on its device's pixels. Painting that copies images or
// cuts fills into rows relies on an axis-aligned mapping and on places that fall on whole pixels.
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui::device_pixels {

// The mapping from logical units to device pixels when the painter only scales (up, on both
// axes) and moves; nothing otherwise.
inline std::optional<QTransform> axisAligned(const QPainter& p) {
    const QTransform t = p.worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
    const double dpr = p.device()->devicePixelRatioF();
    return QTransform(t.m11() * dpr, 0, 0, t.m22() * dpr, t.dx() * dpr, t.dy() * dpr);
}

// The same when both axes are scaled alike (a circle stays a circle, an image keeps its shape).
inline std::optional<QTransform> uniform(const QPainter& p) {
    std::optional<QTransform> m = axisAligned(p);
    if (m && std::abs(m->m11() - m->m22()) > 1e-9) return std::nullopt;
    return m;
}

inline bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// The rows of one band of a tall fill, copy or clip. Qt 6.4's raster engine hands a fill or
// image copy of more than about a hundred rows to its global thread pool and waits for it:
// that moves painting off the painting thread and costs more than it saves on a busy or single
// core. Qt 6.4 has no switch that turns the hand-off off. Qt counts spans, not rows, and a row
// under a rounded clip holds several: bands of 64 rows were still handed off at times, 30 not.
inline constexpr int kBandRows = 30;

// Copies an image unscaled onto the device's pixels with its top left at a device pixel, the
// painter mapping logical units to device pixels by the device's pixel ratio alone, in bands
// of rows (kBandRows).
inline void copyInBands(QPainter& p, QPoint at, const QImage& image) {
    const double dpr = p.device()->devicePixelRatioF();
    for (int y = 0; y < image.height(); y += kBandRows) {
        const QRect part(0, y, image.width(), std::min(kBandRows, image.height() - y));
        p.drawImage(QRectF(QPointF(at.x(), at.y() + y) / dpr, QSizeF(part.size()) / dpr), image, QRectF(part));
    }
}

}  // namespace ui::device_pixels
