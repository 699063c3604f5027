#include "platform/ui/image_pool.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>

namespace ui::image_pool {

namespace {
struct Pool {
    std::deque<QImage> kept;  // oldest first
    qint64 bytes = 0;
    qint64 limit = 32ll << 20;  // a browsed page reuses about 20 MiB of buffers
    void trim() {
        while (bytes > limit && !kept.empty()) {
            bytes -= kept.front().sizeInBytes();
            kept.pop_front();
        }
    }
};
Pool& pool() {
    static Pool p;
    return p;
}

std::optional<QImage> kept(QSize size) {
    Pool& p = pool();
    for (auto it = p.kept.rbegin(); it != p.kept.rend(); ++it) {
        if (it->size() == size) {
            QImage img = std::move(*it);
            p.kept.erase(std::next(it).base());
            p.bytes -= img.sizeInBytes();
            img.setDevicePixelRatio(1);
            return img;
        }
    }
    return std::nullopt;
}
}  // namespace

bool holds(QSize size) {
    const std::deque<QImage>& kept = pool().kept;
    return std::any_of(kept.begin(), kept.end(), [&](const QImage& img) { return img.size() == size; });
}

QImage take(QSize size) {
    if (std::optional<QImage> img = kept(size)) return std::move(*img);
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

QImage takeClear(QSize size) {
    if (std::optional<QImage> img = kept(size)) {
        img->fill(Qt::transparent);
        return std::move(*img);
    }
    if (size.isEmpty()) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    void* data = std::calloc(std::size_t(bytesPerLine) * std::size_t(size.height()), 1);
    if (!data) return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied, std::free, data);
}

void give(QImage&& image) {
    QImage img = std::move(image);
    image = QImage();
    if (img.isNull() || !img.isDetached() || img.format() != QImage::Format_ARGB32_Premultiplied) return;
    Pool& p = pool();
    if (img.sizeInBytes() > p.limit) return;
    p.bytes += img.sizeInBytes();
    p.kept.push_back(std::move(img));
    p.trim();
}

void setMaxBytes(qint64 bytes) {
    pool().limit = std::max<qint64>(0, bytes);
    pool().trim();
}

qint64 keptBytes() { return pool().bytes; }

void clear() {
    pool().kept.clear();
    pool().bytes = 0;
}

}  // namespace ui::image_pool
