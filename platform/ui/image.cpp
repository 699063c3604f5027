#include "platform/ui/image.h"

#include "platform/ui/device_pixels.h"
#include "platform/ui/image_lru.h"
#include "platform/ui/image_pool.h"

#include <QPainter>
#include <cmath>
#include <unordered_map>

namespace ui {

namespace {
// Images scaled to the pixel size they are drawn at: a page draws a poster at the same size
// frame after frame, so it is filtered once and then copied straight onto the device. A poster
// card at 1920 x 1080 is about 240 KB scaled. The copies of an image live while a box draws it:
// a card scrolled away leaves its decoded original in the image cache, and keeping its copy
// too would hold the poster twice for a single smooth scale saved on its return. A box that
// draws its image at another size lets its copy go as well: on a focus move one card grows
// and another shrinks back, and the grown one's copy is made in the buffer the other gave
// back instead of in fresh memory (a page fault per 4 KiB, more than the filtering).
struct ScaledKey {
    qint64 image;
    QRect source;
    QSize pixels;
    double devicePixelRatio;
    bool operator==(const ScaledKey&) const = default;
};
struct Scaled {
    ImageLru<ScaledKey> copies{&MemoryBudget::scaledCopies, 256};
    std::unordered_map<qint64, int> drawn;  // the boxes drawing each image, by its cache key
};
Scaled& scaled() {
    static Scaled& s = *new Scaled;  // never destroyed: boxes of static trees leave at exit
    return s;
}
void giveBack(std::vector<QImage> copies) {
    for (QImage& copy : copies) image_pool::give(std::move(copy));
}
void drawn(const QImage& image) {
    if (!image.isNull()) ++scaled().drawn[image.cacheKey()];
}
void undrawn(const QImage& image) {
    if (image.isNull()) return;
    Scaled& s = scaled();
    const qint64 key = image.cacheKey();
    auto it = s.drawn.find(key);
    if (it == s.drawn.end() || --it->second > 0) return;
    s.drawn.erase(it);
    giveBack(s.copies.removeIf([key](const ScaledKey& k) { return k.image == key; }));
}
// An image scaled to the pixel size it is drawn at, kept for the frames after.
QImage scaledImage(const QImage& image, const QRect& source, QSize pixels, double dpr) {
    ImageLru<ScaledKey>& cache = scaled().copies;
    const ScaledKey key{image.cacheKey(), source, pixels, dpr};
    if (const QImage* hit = cache.find(key)) return *hit;
    QImage copy;
    if (pixels.width() >= 0.8 * source.width() && pixels.height() >= 0.8 * source.height()) {
        // Enlarged or a little reduced (a focused card, a window near the canvas's size), a
        // painter's filtering is Qt's smooth scale within a step or two, and it can write
        // into a recycled buffer. Every pixel is written (Source over the whole buffer):
        // nothing of the buffer's last use shows through.
        copy = image_pool::take(pixels);
        QPainter p(&copy);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(copy.rect()), image, QRectF(source));
    } else {
        // Reduced further, a painter's filtering drops fine detail that Qt's smooth scale
        // averages in.
        copy = (source == image.rect() ? image : image.copy(source))
                   .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    copy.setDevicePixelRatio(dpr);  // drawn 1:1 on a device of that ratio
    cache.put(key, copy);
    return copy;
}
void dropCopy(const ScaledKey& key) {
    giveBack(scaled().copies.removeIf([&key](const ScaledKey& k) { return k == key; }));
}
}  // namespace

qint64 scaledCopyBytes() { return scaled().copies.bytes(); }

// A box that goes (or shows another image) leaves its copy to the boxes drawing the same
// image, as a page rebuilt with new boxes does: undrawn() lets it go with the last of them.
RenderImage::~RenderImage() { undrawn(_image); }

void RenderImage::useCopy(const QRect& source, QSize pixels, double dpr) {
    if (source == _copySource && pixels == _copyPixels && dpr == _copyDpr) return;
    if (!_copyPixels.isEmpty()) dropCopy({_image.cacheKey(), _copySource, _copyPixels, _copyDpr});
    _copySource = source;
    _copyPixels = pixels;
    _copyDpr = dpr;
}

void RenderImage::setImage(const QImage& v) {
    if (v.cacheKey() == _image.cacheKey()) return;
    _copyPixels = QSize();
    const bool resize = v.size() != _image.size();
    drawn(v);
    undrawn(_image);
    _image = v;
    if (resize) markNeedsLayout();
    else markNeedsPaint();
}

void RenderImage::performLayout() {
    if (constraints().isTight() || _image.isNull()) {
        setSize(constraints().smallest());
        return;
    }
    setSize(constraints().constrainKeepingAspect(QSizeF(_image.size())));
}

void fitImageRects(BoxFit fit, Alignment alignment, QSizeF image, const QRectF& box, QRectF* source, QRectF* target) {
    const QSizeF scale = fitScale(fit, image, box.size());
    const QSizeF shown(image.width() * scale.width(), image.height() * scale.height());
    // The part of the image that falls inside the box.
    const QSizeF visible(std::min(shown.width(), box.width()), std::min(shown.height(), box.height()));
    const QPointF at = box.topLeft() + alignment.inscribe(visible, box.size());
    *target = QRectF(at, visible);
    const QSizeF srcSize(visible.width() / scale.width(), visible.height() / scale.height());
    *source = QRectF(alignment.inscribe(srcSize, image), srcSize);
}

void RenderImage::paint(PaintContext& context, QPointF offset) {
    if (!_image.isNull() && _opacity > 0 && size().width() > 0 && size().height() > 0) {
        QRectF src, dst;
        fitImageRects(_fit, _alignment, QSizeF(_image.size()), QRectF(offset, size()), &src, &dst);
        QPainter& p = context.painter();
        const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
        const double before = p.opacity();
        if (_opacity < 1) p.setOpacity(before * _opacity);
        const QTransform t = p.worldTransform();
        const double dpr = p.device()->devicePixelRatioF();
        const QRect source = src.toAlignedRect() & _image.rect();
        if (device_pixels::uniform(p) && !source.isEmpty()) {
            // Axis-aligned: the part shown, scaled once to its device pixels, copied 1:1.
            const QRectF device(t.map(dst.topLeft()) * dpr, dst.size() * t.m11() * dpr);
            const QSize pixels(std::max(1, int(std::lround(device.width()))), std::max(1, int(std::lround(device.height()))));
            const bool asIs = pixels == source.size() && source == _image.rect() && _image.devicePixelRatio() == dpr;
            // A size other than the one of the last paint is a size in passing (the box grows
            // or shrinks with an animation): a scaled copy made for it would be used once, at
            // the cost of a fresh buffer and a smooth scale, so it is filtered on the way.
            const bool passing = !asIs && !_lastPixels.isEmpty() && _lastPixels != pixels;
            _lastPixels = pixels;
            p.save();
            p.resetTransform();
            useCopy(source, asIs || passing ? QSize() : pixels, dpr);
            if (passing) {
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                p.drawImage(QRectF(device.topLeft() / dpr, device.size() / dpr), _image, QRectF(source));
            } else {
                const QImage shown = asIs ? _image : scaledImage(_image, source, pixels, dpr);
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                device_pixels::copyInBands(p, QPoint(int(std::round(device.x())), int(std::round(device.y()))), shown);
            }
            p.restore();
        } else {
            useCopy({}, {}, 0);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(dst, _image, src);
        }
        p.setOpacity(before);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }
    RenderBox::paint(context, offset);
}

}  // namespace ui
