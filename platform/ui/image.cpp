#include "platform/ui/image.h"

#include <QPainter>

namespace ui {

void RenderImage::setImage(const QImage& v) {
    if (v.cacheKey() == _image.cacheKey()) return;
    const bool resize = v.size() != _image.size();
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
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (_opacity < 1) p.setOpacity(before * _opacity);
        p.drawImage(dst, _image, src);
        p.setOpacity(before);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    }
    RenderBox::paint(context, offset);
}

}  // namespace ui
