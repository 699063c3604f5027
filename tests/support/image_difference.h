#pragma once
// Comparing rendered images in tests.
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace testing_support {

// The largest difference of the colour channels of two colours.
inline int colourDifference(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// The largest difference of any colour channel between two images of the same size.
inline int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, colourDifference(p, q), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// The mean difference of the colour channels of two images of the same size (0..255); 255
// when their sizes differ.
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 255;
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const QRgb* l = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const QRgb* r = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            sum += std::abs(qRed(l[x]) - qRed(r[x])) + std::abs(qGreen(l[x]) - qGreen(r[x])) + std::abs(qBlue(l[x]) - qBlue(r[x]));
    }
    return sum / (3.0 * p.width() * p.height());
}

}  // namespace testing_support
