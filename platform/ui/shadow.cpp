#include "platform/ui/shadow.h"

#include "platform/ui/device_pixels.h"
#include "platform/ui/image_lru.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace ui::shadow {

namespace {

struct Key {
    int w, h;  // pixels of the shape
    int scale1000;
    BoxShape shape;
    BorderRadius radius;
    double blur;
    QRgb color;  // opaque
    int alpha;   // the alpha the image is made at; not compared
    bool operator==(const Key& o) const {
        return w == o.w && h == o.h && scale1000 == o.scale1000 && shape == o.shape && radius == o.radius && blur == o.blur &&
               color == o.color;
    }
};

// One image per shape and colour, a few hundred kilobytes each (a poster's is 260 x 360
// pixels), made at the largest alpha asked for: a shadow fading in or out is that image drawn
// at a lower opacity, so the bytes keep the shapes of a page or two, not the steps of every
// fade. At rest it is drawn at full opacity, Qt's plain blend (an opacity costs half as much
// again per pixel).
ImageLru<Key>& cache() {
    static ImageLru<Key> c(&MemoryBudget::shadows);
    return c;
}

// Box sizes for three passes approximating a Gaussian of sigma.
std::vector<int> boxesFor(double sigma) {
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(i < m ? wl : wu);
    return out;
}

// One box pass of radius r along rows (stride 1) or columns (stride = line stride).
void boxPass(uchar* data, int count, int length, int step, int lineStep, int r, std::vector<int>& tmp) {
    if (r <= 0) return;
    tmp.resize(std::size_t(length));
    const int window = 2 * r + 1;
    for (int line = 0; line < count; ++line) {
        uchar* p = data + std::ptrdiff_t(line) * lineStep;
        int sum = 0;
        for (int i = 0; i <= r && i < length; ++i) sum += p[std::ptrdiff_t(i) * step];
        for (int i = 0; i < length; ++i) {
            tmp[std::size_t(i)] = sum;
            const int add = i + r + 1, sub = i - r;
            sum += (add < length ? p[std::ptrdiff_t(add) * step] : 0) - (sub >= 0 ? p[std::ptrdiff_t(sub) * step] : 0);
        }
        for (int i = 0; i < length; ++i) p[std::ptrdiff_t(i) * step] = uchar((tmp[std::size_t(i)] + window / 2) / window);
    }
}

// Paints what draw paints over target (logical) only around the device pixels wholly inside
// covered: the same drawing, clipped to each whole-pixel band around that hole, so every pixel
// shown gets what drawing it whole gives it (a card that grows with its focus draws its shadow
// scaled, and its inside is most of it). draw(true) may paint in device pixels, the painter
// mapping one unit to one pixel (the shadow then lands 1:1 on whole pixels). False, with
// nothing painted, unless the painter is axis-aligned and covered hides some of target.
template <typename Draw>
bool paintAround(QPainter& p, const QRectF& target, const QRectF& covered, QSize devicePixels, Draw&& draw) {
    const std::optional<QTransform> toDevice = device_pixels::axisAligned(p);
    if (!toDevice) return false;
    const QRectF dev = toDevice->mapRect(target);
    const QRectF hidden = toDevice->mapRect(covered);
    const QRect outer(QPoint(int(std::floor(dev.left() + 1e-6)), int(std::floor(dev.top() + 1e-6))),
                      QPoint(int(std::ceil(dev.right() - 1e-6)) - 1, int(std::ceil(dev.bottom() - 1e-6)) - 1));
    const QPoint from(int(std::ceil(hidden.left() - 1e-6)), int(std::ceil(hidden.top() - 1e-6)));
    const QPoint to(int(std::floor(hidden.right() + 1e-6)), int(std::floor(hidden.bottom() + 1e-6)));  // exclusive
    const QRect hole = QRect(from, to - QPoint(1, 1)).intersected(outer);
    if (hole.isEmpty()) return false;
    const QRect parts[] = {QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), hole.top() - 1)),
                           QRect(QPoint(outer.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
                           QRect(QPoint(hole.right() + 1, hole.top()), QPoint(outer.right(), hole.bottom())),
                           QRect(QPoint(outer.left(), hole.bottom() + 1), QPoint(outer.right(), outer.bottom()))};
    const QTransform t = p.worldTransform();
    const double dpr = p.device()->devicePixelRatioF();
    using device_pixels::whole;
    const bool oneToOne = whole(dev.left()) && whole(dev.top()) && std::abs(dev.width() - devicePixels.width()) < 1e-6 &&
                          std::abs(dev.height() - devicePixels.height()) < 1e-6;
    for (const QRect& part : parts) {
        if (part.isEmpty()) continue;
        p.save();
        p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
        p.setClipRect(QRectF(part), Qt::IntersectClip);
        if (!oneToOne) p.setWorldTransform(t);
        draw(oneToOne, outer.topLeft());
        p.restore();
    }
    return true;
}

}  // namespace

double sigmaFor(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }

double extentFor(double blur) { return blur > 0 ? std::ceil(3 * sigmaFor(blur)) : 0; }

void blurAlpha(QImage& img, double sigma) {
    if (sigma <= 0 || img.isNull()) return;
    std::vector<int> tmp;
    const int w = img.width(), h = img.height();
    const int stride = int(img.bytesPerLine());
    uchar* data = img.bits();
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        boxPass(data, h, w, 1, stride, r, tmp);
        boxPass(data, w, h, stride, 1, r, tmp);
    }
}

namespace {
struct Made {
    QImage image;
    int alpha;  // of the colour it was made in
};

Made made(QSizeF size, BoxShape shape, const BorderRadius& radius, double blur, QColor color, double scale) {
    const Key key{int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)), int(std::lround(scale * 1000)),
                  shape, radius, blur, qRgb(color.red(), color.green(), color.blue()), color.alpha()};
    ImageLru<Key>& c = cache();
    Key stored{};
    if (const QImage* hit = c.find(key, &stored)) {
        if (stored.alpha >= key.alpha) return {*hit, stored.alpha};
        c.removeIf([&key](const Key& k) { return k == key; });  // made again at the larger alpha
    }
    const double extent = extentFor(blur) * scale;
    const int pad = int(std::ceil(extent));
    QImage shapeImage(key.w + 2 * pad, key.h + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    shapeImage.fill(Qt::transparent);
    {
        QPainter p(&shapeImage);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(pad, pad);
        p.scale(scale, scale);
        BoxDecoration d;
        d.shape = shape;
        d.radius = radius;
        p.fillPath(d.shapePath(QRectF(QPointF(), size)), Qt::black);
    }
    QImage mask = shapeImage.convertToFormat(QImage::Format_Alpha8);
    blurAlpha(mask, sigmaFor(blur) * scale);
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* src = mask.constScanLine(y);
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int alpha = src[x] * a / 255;
            dst[x] = qRgba(r * alpha / 255, g * alpha / 255, b * alpha / 255, alpha);
        }
    }
    c.put(key, out);
    return {out, a};
}
}  // namespace

QImage image(QSizeF size, BoxShape shape, const BorderRadius& radius, double blur, QColor color, double scale) {
    return made(size, shape, radius, blur, color, scale).image;
}

void paint(QPainter& p, const QRectF& rect, BoxShape shape, const BorderRadius& radius, const BoxShadow& s, const QRectF& covered) {
    if (s.color.alpha() == 0) return;
    BorderRadius r = radius;
    if (s.spread != 0) {
        r.topLeft = std::max(0.0, r.topLeft + s.spread);
        r.topRight = std::max(0.0, r.topRight + s.spread);
        r.bottomRight = std::max(0.0, r.bottomRight + s.spread);
        r.bottomLeft = std::max(0.0, r.bottomLeft + s.spread);
    }
    QRectF grown = rect.adjusted(-s.spread, -s.spread, s.spread, s.spread).translated(s.offset);
    if (shape == BoxShape::circle) {
        const double d = std::min(rect.width(), rect.height()) + 2 * s.spread;
        grown = QRectF(rect.center() + s.offset - QPointF(d / 2, d / 2), QSizeF(d, d));
    }
    if (grown.width() <= 0 || grown.height() <= 0) return;
    if (s.blur <= 0) {
        BoxDecoration d;
        d.shape = shape;
        d.radius = r;
        p.fillPath(d.shapePath(grown), s.color);
        return;
    }
    const QTransform t = p.worldTransform();
    const double device = std::max(1e-3, std::hypot(t.m11(), t.m12()) * p.device()->devicePixelRatioF());
    // Blurred at the device scale in steps of an eighth: a card that grows as it takes the
    // focus (a scale changing every frame) blurs once, not once a frame; drawn a few percent
    // larger or smaller, a blur looks the same.
    const double scale = std::max(0.125, std::round(device * 8) / 8);
    const Made m = made(grown.size(), shape, r, s.blur, s.color, scale);
    const QImage& img = m.image;
    const double pad = std::ceil(extentFor(s.blur) * scale) / scale;
    const QRectF target(grown.topLeft() - QPointF(pad, pad), QSizeF(img.width() / scale, img.height() / scale));
    // The image is made at the device scale: no filtering (which Qt would spread over threads).
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double opacity = p.opacity();
    if (m.alpha != s.color.alpha()) p.setOpacity(opacity * s.color.alpha() / m.alpha);
    // Landing 1:1 on whole pixels, the image is copied in device pixels (Qt's plain blend).
    const auto draw = [&](bool oneToOne, QPoint at) {
        if (oneToOne) {
            p.resetTransform();  // the part's clip stays where it was set
            device_pixels::copyInBands(p, at, img);
        } else {
            p.drawImage(target, img);
        }
    };
    if (covered.isEmpty() || !paintAround(p, target, covered, img.size(), draw)) p.drawImage(target, img);
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

int cachedCount() { return int(cache().count()); }
qint64 cachedBytes() { return cache().bytes(); }
void clearCache() { cache().clear(); }

}  // namespace ui::shadow
