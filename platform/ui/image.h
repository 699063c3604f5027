#pragma once
// Showing a decoded image in a box: fitted (cover, contain, ...) and aligned, clipped to the box.
#include "platform/ui/fitted_box.h"
#include "platform/ui/view.h"

#include <QImage>

namespace ui {

class RenderImage : public RenderBox {
public:
    ~RenderImage() override;
    void setImage(const QImage& v);
    void setFit(BoxFit v) { setPaintValue(_fit, v); }
    void setAlignment(Alignment v) { setPaintValue(_alignment, v); }
    void setOpacity(double v) { setPaintValue(_opacity, v); }
    const QImage& image() const { return _image; }
    void paint(PaintContext& context, QPointF offset) override;

protected:
    void performLayout() override;

private:
    QImage _image;
    BoxFit _fit = BoxFit::cover;
    Alignment _alignment;
    double _opacity = 1;
    QSize _lastPixels;  // the device pixels the image covered at the last paint
    // The scaled copy the last paint drew (pixels empty: none); given up when the box draws
    // the image another way.
    QRect _copySource;
    QSize _copyPixels;
    double _copyDpr = 0;
    void useCopy(const QRect& source, QSize pixels, double dpr);
};

// The bytes of the scaled copies kept for the images boxes draw.
qint64 scaledCopyBytes();

// Where the part src of an image of size image lands in a box for fit and alignment.
void fitImageRects(BoxFit fit, Alignment alignment, QSizeF image, const QRectF& box, QRectF* source, QRectF* target);

struct Image {
    Key key;
    QImage image;
    BoxFit fit = BoxFit::cover;
    Alignment alignment;
    double opacity = 1;
    using Box = RenderImage;
    void update(RenderImage& b) const {
        b.setImage(image);
        b.setFit(fit);
        b.setAlignment(alignment);
        b.setOpacity(opacity);
    }
};

}  // namespace ui
