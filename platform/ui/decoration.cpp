#include "platform/ui/decoration.h"

#include "platform/ui/device_pixels.h"
#include "platform/ui/image_lru.h"
#include "platform/ui/shadow.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {

namespace {
void setStops(QGradient& g, const std::vector<QColor>& colors, const std::vector<double>& stops) {
    QGradientStops out;
    const std::size_t n = colors.size();
    for (std::size_t i = 0; i < n; ++i) {
        double at = i < stops.size() ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0);
        out.push_back({std::clamp(at, 0.0, 1.0), colors[i]});
    }
    if (n == 1) out.push_back({1.0, colors[0]});
    g.setStops(out);
}

QPainterPath shapeOf(BoxShape shape, const BorderRadius& radius, const QRectF& rect) {
    if (shape == BoxShape::circle) {
        QPainterPath p;
        const double d = std::min(rect.width(), rect.height());
        p.addEllipse(QRectF(rect.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
        return p;
    }
    return radius.path(rect);
}

// Tall fills (gradients, translucent colours) are drawn as bands of rows (kBandRows) clipped
// to whole device pixels, so that Qt keeps them on the painting thread: each pixel row is
// filled by exactly one band, with the coverage one fill gives it.
void fillInBands(QPainter& p, const QRectF& rect, const QBrush& brush) {
    auto direct = [&] { p.fillRect(rect, brush); };
    const std::optional<QTransform> toDevice = device_pixels::axisAligned(p);
    if (!toDevice) return direct();
    const QTransform t = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    QRectF dev = toDevice->mapRect(rect);
    if (p.hasClipping()) dev = dev.intersected(toDevice->mapRect(p.clipBoundingRect()));
    constexpr int kRows = device_pixels::kBandRows;
    const int from = int(std::floor(dev.top())), to = int(std::ceil(dev.bottom()));
    if (to - from <= 3 * kRows) return direct();
    const double left = std::floor(dev.left()), right = std::ceil(dev.right());
    for (int y = from; y < to; y += kRows) {
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        p.setClipRect(QRectF(QPointF(left, y) / dpr, QPointF(right, std::min(to, y + kRows)) / dpr), Qt::IntersectClip);
        p.setWorldTransform(t);
        direct();
        p.restore();
    }
}

// Large gradient fills (a page's hero, a backdrop, the shade at the foot of every card) are
// the same pixels every frame they show and cost a gradient sample per pixel: they are drawn
// once into an image of their device pixels and copied (blended, when translucent) after.
// Only whole-pixel rectangles on an axis-aligned painter qualify (the copy lands on the pixels
// the fill would cover, with their full coverage). A gradient along one axis (most of them)
// is the same in every row or column: one column or row of it is filled and copied across,
// which makes a full-page fade in a fraction of the time of filling every pixel with it. One
// that is the same in every row keeps a band of rows, copied down the fill band by band: a
// window-sized image of it would be megabytes of fresh pages the first frame a page shows it
// (a page fault for every 4 KiB, far more than the copy) and in the cache after.
struct GradientKey {
    QGradient gradient;  // in the image's device pixels
    QSize pixels;
    bool operator==(const GradientKey&) const = default;
};

ImageLru<GradientKey>& gradientCache() {
    static ImageLru<GradientKey> c(&MemoryBudget::gradients, 32);
    return c;
}

bool fillFromCache(QPainter& p, const QRectF& rect, const QBrush& brush) {
    constexpr qint64 kSmallest = 128 * 128;  // smaller fills cost less than a cache entry
    const QGradient* g = brush.gradient();
    if (!g || (g->type() != QGradient::LinearGradient && g->type() != QGradient::RadialGradient)) return false;
    if (g->coordinateMode() != QGradient::LogicalMode || !brush.transform().isIdentity()) return false;
    const QGradientStops& stops = g->stops();
    const bool opaque = std::all_of(stops.begin(), stops.end(), [](const QGradientStop& s) { return s.second.alpha() == 255; });
    if (!opaque && p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const std::optional<QTransform> mapping = device_pixels::axisAligned(p);
    if (!mapping) return false;
    const QTransform t = p.worldTransform();
    const QTransform& toDevice = *mapping;
    const double dpr = p.device()->devicePixelRatioF();
    const QRectF dev = toDevice.mapRect(rect);
    using device_pixels::whole;
    if (!whole(dev.left()) || !whole(dev.top()) || !whole(dev.right()) || !whole(dev.bottom())) return false;
    const QRect pixels(QPoint(int(std::round(dev.left())), int(std::round(dev.top()))),
                       QPoint(int(std::round(dev.right())) - 1, int(std::round(dev.bottom())) - 1));
    if (qint64(pixels.width()) * pixels.height() < kSmallest) return false;
    // The gradient in the image's pixels: the painter's mapping, less the image's place.
    const QTransform toImage = toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top());
    GradientKey key{.gradient = *g, .pixels = pixels.size()};
    enum class Along { both, columns, rows } along = Along::both;  // columns: every row one colour
    if (g->type() == QGradient::LinearGradient) {
        const auto* lg = static_cast<const QLinearGradient*>(g);
        QPointF start = toImage.map(lg->start()), stop = toImage.map(lg->finalStop());
        if (std::abs(start.x() - stop.x()) < 1e-9) {
            along = Along::columns;
            start.setX(0);
            stop.setX(0);
        } else if (std::abs(start.y() - stop.y()) < 1e-9) {
            along = Along::rows;
            start.setY(0);
            stop.setY(0);
        }
        QLinearGradient mapped(start, stop);
        mapped.setStops(lg->stops());
        mapped.setSpread(lg->spread());
        key.gradient = mapped;
    } else {
        if (std::abs(t.m11() - t.m22()) > 1e-9) return false;  // a circle stays a circle
        const auto* rg = static_cast<const QRadialGradient*>(g);
        QRadialGradient mapped(toImage.map(rg->center()), rg->centerRadius() * t.m11() * dpr, toImage.map(rg->focalPoint()),
                               rg->focalRadius() * t.m11() * dpr);
        mapped.setStops(rg->stops());
        mapped.setSpread(rg->spread());
        key.gradient = mapped;
    }
    // Copied in bands of rows, as the fills.
    constexpr int kRows = device_pixels::kBandRows;
    const bool banded = along == Along::rows;
    key.pixels = banded ? QSize(pixels.width(), std::min(kRows, pixels.height())) : pixels.size();
    ImageLru<GradientKey>& cache = gradientCache();
    const QImage* image = cache.find(key);
    if (!image) {
        const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        QImage made(key.pixels, format);
        const QSize filled = along == Along::columns ? QSize(1, made.height()) : along == Along::rows ? QSize(made.width(), 1) : made.size();
        QImage line = filled == made.size() ? QImage() : QImage(filled, format);
        {
            QImage& target = line.isNull() ? made : line;
            QPainter ip(&target);
            ip.setRenderHints(p.renderHints());
            ip.setCompositionMode(QPainter::CompositionMode_Source);
            // Painted in bands as on the page (the same samples, on the direct fill path).
            fillInBands(ip, QRectF(target.rect()), QBrush(key.gradient));
        }
        for (int y = 0; !line.isNull() && y < made.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(made.scanLine(y));
            if (along == Along::columns) std::fill_n(row, made.width(), reinterpret_cast<const QRgb*>(line.constScanLine(y))[0]);
            else std::copy_n(reinterpret_cast<const QRgb*>(line.constScanLine(0)), made.width(), row);
        }
        made.setDevicePixelRatio(dpr);
        cache.put(key, made);
        image = cache.find(key);
    }
    p.save();
    p.resetTransform();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QImage& shown = *image;
    for (int y = 0; y < pixels.height(); y += kRows) {
        const QRect part(0, banded ? 0 : y, shown.width(), std::min(kRows, pixels.height() - y));
        p.drawImage(QRectF(QPointF(pixels.left(), pixels.top() + y) / dpr, QSizeF(part.size()) / dpr), shown, QRectF(part));
    }
    p.restore();
    return true;
}

// A rounded rectangle whose left and right edges lie on whole device pixels: the rows of its
// corners are filled with the parts of the path above and below them, the rows between as a
// rectangle (by fillRows, on Qt's direct fills). A path fill costs by its whole height, so a
// tall card pays for its corner rows only; each device row is filled once, with the coverage
// one path fill gives it. False (nothing painted) when the box does not allow it.
// Small solid shapes (progress bars, badges, a card's corner rows) come by the dozen with the
// same size, radii, colour and place within the device pixel, and a path fill costs a
// rasterisation each time: the filled pixels are kept as an image and copied after.
struct ShapeKey {
    BoxShape shape;
    BorderRadius radius;
    QSizeF size;  // logical
    double scale;
    QPointF phase;  // the top left within its device pixel
    QRgb color;
    bool operator==(const ShapeKey&) const = default;
};

ImageLru<ShapeKey>& shapeCache() {
    static ImageLru<ShapeKey> c(&MemoryBudget::shapes, 64);
    return c;
}

bool fillShapeFromCache(QPainter& p, BoxShape shape, const BorderRadius& radius, const QRectF& rect, const QBrush& brush) {
    constexpr qint64 kLargest = 128 * 128;  // larger shapes are few; each would hold much memory
    if (brush.style() != Qt::SolidPattern || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const std::optional<QTransform> toDevice = device_pixels::uniform(p);
    if (!toDevice) return false;
    const QTransform t = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    const double scale = toDevice->m11();
    const QPointF device = toDevice->map(rect.topLeft());
    const QPoint origin(int(std::floor(device.x())), int(std::floor(device.y())));
    const QPointF phase = device - QPointF(origin);
    const QSize pixels(int(std::ceil(phase.x() + rect.width() * scale)), int(std::ceil(phase.y() + rect.height() * scale)));
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() > kLargest) return false;
    const ShapeKey key{shape, radius, rect.size(), scale, phase, brush.color().rgba()};
    ImageLru<ShapeKey>& cache = shapeCache();
    const QImage* image = cache.find(key);
    if (!image) {
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        {
            QPainter ip(&made);
            ip.setRenderHint(QPainter::Antialiasing, true);
            ip.setTransform(QTransform(scale, 0, 0, scale, phase.x(), phase.y()));
            ip.fillPath(shapeOf(shape, radius, QRectF(QPointF(), rect.size())), brush);
        }
        cache.put(key, made);
        image = cache.find(key);
    }
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    p.drawImage(QPointF(origin), *image);
    p.setWorldTransform(t);
    return true;
}

// A shape filled with a brush: from the cache when it can, else as one path fill.
void fillShape(QPainter& p, BoxShape shape, const BorderRadius& radius, const QRectF& rect, const QBrush& brush) {
    if (!fillShapeFromCache(p, shape, radius, rect, brush)) p.fillPath(shapeOf(shape, radius, rect), brush);
}

template <typename FillRows>
bool fillRoundedInBands(QPainter& p, const QRectF& rect, const BorderRadius& radius, const QBrush& brush, FillRows&& fillRows) {
    constexpr int kFewestRows = 8;  // fewer straight rows between the corners: one path fill
    const std::optional<QTransform> toDevice = device_pixels::axisAligned(p);
    if (!toDevice) return false;
    const QRectF dev = toDevice->mapRect(rect);
    if (!device_pixels::whole(dev.left()) || !device_pixels::whole(dev.right())) return false;
    const BorderRadius fitted = radius.fittedTo(rect.size());
    const double sy = toDevice->m22();
    const int y0 = int(std::ceil(dev.top() + std::max(fitted.topLeft, fitted.topRight) * sy - 1e-6));
    const int y1 = int(std::floor(dev.bottom() - std::max(fitted.bottomLeft, fitted.bottomRight) * sy + 1e-6));
    if (y1 - y0 < kFewestRows) return false;
    auto logicalY = [&](int row) { return (row - toDevice->dy()) / sy; };
    const double top = logicalY(y0), bottom = logicalY(y1);
    // The corner rows are the rounded rectangles of their rows alone, with the same arcs as
    // the whole one (so the same curves as pathAbove and pathBelow).
    fillShape(p, BoxShape::rectangle, BorderRadius{.topLeft = fitted.topLeft, .topRight = fitted.topRight},
              QRectF(rect.left(), rect.top(), rect.width(), top - rect.top()), brush);
    fillRows(QRectF(rect.left(), top, rect.width(), bottom - top), brush);
    fillShape(p, BoxShape::rectangle, BorderRadius{.bottomRight = fitted.bottomRight, .bottomLeft = fitted.bottomLeft},
              QRectF(rect.left(), bottom, rect.width(), rect.bottom() - bottom), brush);
    return true;
}

bool isOpaque(const QColor& c) { return c.alpha() == 255; }

bool allOpaque(const std::vector<QColor>& colors) { return !colors.empty() && std::all_of(colors.begin(), colors.end(), isOpaque); }

}  // namespace

QPainterPath BoxDecoration::shapePath(const QRectF& rect) const { return shapeOf(shape, radius, rect); }

bool BoxDecoration::contains(const QRectF& rect, QPointF p) const {
    if (!rect.contains(p)) return false;
    if (shape == BoxShape::rectangle && radius.isZero()) return true;
    return shapePath(rect).contains(p);
}

Insets BoxDecoration::overflow() const {
    Insets o;
    for (const BoxShadow& s : shadows) {
        const double r = s.spread + shadow::extentFor(s.blur);
        o.left = std::max(o.left, r - s.offset.x());
        o.right = std::max(o.right, r + s.offset.x());
        o.top = std::max(o.top, r - s.offset.y());
        o.bottom = std::max(o.bottom, r + s.offset.y());
    }
    return o;
}

void BoxDecoration::paintShadows(QPainter& p, const QRectF& rect) const {
    // The shape grown by the spread and moved by the offset; a blurred one is a cached image.
    for (const BoxShadow& s : shadows) shadow::paint(p, rect, shape, radius, s);
}

void BoxDecoration::paint(QPainter& p, const QRectF& rect) const {
    if (!shadows.empty()) {
        // Under an opaque fill the shadows need not be drawn where the fill covers every pixel
        // whole: the rectangle inside the rounded shape (its corners clear of the arcs, with a
        // device pixel to spare).
        const bool opaqueFill = (color && isOpaque(*color)) ||
                                (std::holds_alternative<LinearGradient>(gradient) && allOpaque(std::get<LinearGradient>(gradient).colors)) ||
                                (std::holds_alternative<RadialGradient>(gradient) && allOpaque(std::get<RadialGradient>(gradient).colors));
        QRectF covered;
        if (opaqueFill && shape == BoxShape::rectangle && p.opacity() >= 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver) {
            const BorderRadius f = radius.fittedTo(rect.size());
            const double arcs = std::max({f.topLeft, f.topRight, f.bottomRight, f.bottomLeft}) * (1 - std::sqrt(0.5));
            const QTransform t = p.worldTransform();
            const double pixel = 1 / std::max(1e-3, std::min(std::abs(t.m11()), std::abs(t.m22())) * p.device()->devicePixelRatioF());
            const double in = arcs + pixel;
            covered = rect.adjusted(in, in, -in, -in);
        }
        for (const BoxShadow& s : shadows) shadow::paint(p, rect, shape, radius, s, covered);
    }
    // A plain rectangle fills without building a path.
    const bool plain = shape == BoxShape::rectangle && radius.isZero();
    auto fillRows = [&](const QRectF& r, const QBrush& brush) {
        if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 255) p.fillRect(r, brush);
        else if (!fillFromCache(p, r, brush)) fillInBands(p, r, brush);
    };
    auto fill = [&](const QBrush& brush) {
        if (plain) fillRows(rect, brush);
        else if (shape == BoxShape::circle || !fillRoundedInBands(p, rect, radius, brush, fillRows)) fillShape(p, shape, radius, rect, brush);
    };
    if (color) fill(*color);
    if (auto* g = std::get_if<LinearGradient>(&gradient)) {
        QLinearGradient lg(rect.topLeft() + g->begin.within(rect.size()), rect.topLeft() + g->end.within(rect.size()));
        setStops(lg, g->colors, g->stops);
        fill(lg);
    } else if (auto* g = std::get_if<RadialGradient>(&gradient)) {
        const QPointF c = rect.topLeft() + g->center.within(rect.size());
        QRadialGradient rg(c, g->radius * std::min(rect.width(), rect.height()));
        setStops(rg, g->colors, g->stops);
        fill(rg);
    }
    if (border.width > 0 && border.color.alpha() > 0) {
        const double h = border.width / 2;
        BorderRadius inner = radius;
        inner.topLeft = std::max(0.0, inner.topLeft - h);
        inner.topRight = std::max(0.0, inner.topRight - h);
        inner.bottomRight = std::max(0.0, inner.bottomRight - h);
        inner.bottomLeft = std::max(0.0, inner.bottomLeft - h);
        QPen pen(border.color, border.width);
        pen.setJoinStyle(Qt::MiterJoin);
        p.save();
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(shapeOf(shape, inner, rect.adjusted(h, h, -h, -h)));
        p.restore();
    }
}

}  // namespace ui
