#pragma once
// Box shadows: the shape grown by the spread, moved by the offset and blurred (a Gaussian of
// sigma = blur * 0.57735 + 0.5, as common toolkits convert a blur radius). The blurred mask
// is rendered once per shape, size, colour and device scale and kept in a cache, so a page
// of cards with the same shadow blurs once. The image is kept at the largest alpha of the
// colour asked for and drawn at a lower opacity for less, so a shadow fading in and out blurs
// once its fade has reached the top.
#include "platform/ui/decoration.h"

#include <QImage>

class QPainter;

namespace ui::shadow {

double sigmaFor(double blur);
// How far a blurred shadow's ink reaches beyond its (spread) shape.
double extentFor(double blur);

// Paints one shadow of a box shape (decoration's shape and radius) at rect. covered (logical,
// may be empty) is a part that will be painted over opaquely right after: on an axis-aligned
// painter the device pixels wholly inside it are left out (the rest gets the same pixels).
void paint(QPainter& painter, const QRectF& rect, BoxShape shape, const BorderRadius& radius, const BoxShadow& shadow,
           const QRectF& covered = QRectF());

// The blurred image of a shape of size (logical) at a device scale in a colour, with its
// extent on every side (in the image's pixels: extent * scale). Cached by shape and colour
// without its alpha: the image may be of a larger alpha of the colour, asked for before.
QImage image(QSizeF size, BoxShape shape, const BorderRadius& radius, double blur, QColor color, double scale);

// Blurs an 8-bit alpha buffer in place (three box passes per axis approximating a Gaussian).
void blurAlpha(QImage& alpha8, double sigmaPixels);

int cachedCount();
qint64 cachedBytes();
void clearCache();

}  // namespace ui::shadow
