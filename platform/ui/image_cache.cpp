#include "platform/ui/image_cache.h"

namespace ui {

namespace {
bool large(qint64 bytes) { return bytes > ImageCache::kLargeImageBytes; }
}  // namespace

ImageCache& ImageCache::shared() {
    static ImageCache c{Budgeted{}};
    return c;
}

ImageCache::ImageCache(Budgeted) {
    _account.emplace(&MemoryBudget::imageCache, [this] { return _bytes; }, [this] { trim(); });
}

std::optional<QImage> ImageCache::get(const ImageKey& key) {
    auto it = _map.find(key);
    if (it == _map.end()) return std::nullopt;
    _order.splice(_order.begin(), _order, it->second.order);
    return it->second.image;
}

void ImageCache::put(const ImageKey& key, const QImage& image) {
    remove(key);
    const qint64 size = image.sizeInBytes();
    if (size > maxBytes() || _maxCount <= 0 || (large(size) && size > _maxLargeBytes)) return;
    _order.push_front(key);
    _map.emplace(key, Entry{image, _order.begin()});
    _bytes += size;
    if (large(size)) _largeBytes += size;
    trim();
}

void ImageCache::remove(const ImageKey& key) {
    auto it = _map.find(key);
    if (it == _map.end()) return;
    const qint64 size = it->second.image.sizeInBytes();
    _bytes -= size;
    if (large(size)) _largeBytes -= size;
    _order.erase(it->second.order);
    _map.erase(it);
}

void ImageCache::clear() {
    _map.clear();
    _order.clear();
    _bytes = 0;
    _largeBytes = 0;
}

void ImageCache::setMaxCount(int count) {
    _maxCount = std::max(0, count);
    trim();
}

void ImageCache::setMaxBytes(qint64 bytes) {
    if (_account) return memory_budget::set(&MemoryBudget::imageCache, bytes);  // trims it
    _maxBytes = std::max<qint64>(0, bytes);
    trim();
}

void ImageCache::setMaxLargeBytes(qint64 bytes) {
    _maxLargeBytes = std::max<qint64>(0, bytes);
    trim();
}

void ImageCache::trim() {
    // The least recently used large images out first, the smaller ones kept; then the oldest.
    for (auto it = _order.end(); _largeBytes > _maxLargeBytes && it != _order.begin();) {
        --it;
        if (!large(_map.at(*it).image.sizeInBytes())) continue;
        const ImageKey key = *it;
        it = std::next(it);
        remove(key);
    }
    while (!_order.empty() && (int(_map.size()) > _maxCount || _bytes > maxBytes())) remove(_order.back());
}

}  // namespace ui
