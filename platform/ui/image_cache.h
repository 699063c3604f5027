#pragma once
// The decoded-image memory cache: images by URL and decode width, least recently used first
// out, within a count limit and a byte limit (both settable; a television sets 400 images and
// 48 MiB at start-up). An image larger than the byte limit is not kept. The default bytes hold
// about 40 posters decoded at 360 pixels: the cards on screen hold their own images, so this is
// what a page walked back to, or a row scrolled back over, finds without decoding again.
// The shared cache's byte limit is its budget in the memory budget's table (setMaxBytes on it
// sets that budget); a cache made apart has limits of its own.
// Large images (backdrops, 3.7 MB at 1280 pixels) have a byte bound of their own within the
// limit: every card focused on home shows its backdrop, and without it a walk along a row
// fills the cache with backdrops seen once and pushes out the posters that come back.
#include "platform/ui/memory_budget.h"

#include <QImage>
#include <QString>
#include <list>
#include <optional>
#include <unordered_map>

namespace ui {

struct ImageKey {
    QString url;
    int width = 0;  // decode width in pixels; 0 = the image's own
    bool operator==(const ImageKey&) const = default;
};

struct ImageKeyHash {
    std::size_t operator()(const ImageKey& k) const { return qHash(k.url) ^ (std::size_t(k.width) * 0x9e3779b97f4a7c15ull); }
};

class ImageCache {
public:
    static constexpr int kDefaultMaxCount = 400;
    static constexpr qint64 kDefaultMaxBytes = MemoryBudget{}.imageCache;
    // An image of more bytes than this counts as large (a poster at 360 pixels is 0.8 MB).
    static constexpr qint64 kLargeImageBytes = 2ll << 20;
    static constexpr qint64 kDefaultMaxLargeBytes = 12ll << 20;

    // The process's cache (the network image loader's).
    static ImageCache& shared();
    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // The image, made the most recently used; nullopt when absent.
    std::optional<QImage> get(const ImageKey& key);
    bool contains(const ImageKey& key) const { return _map.count(key) > 0; }
    void put(const ImageKey& key, const QImage& image);
    void remove(const ImageKey& key);
    void clear();

    void setMaxCount(int count);
    void setMaxBytes(qint64 bytes);
    void setMaxLargeBytes(qint64 bytes);
    int maxCount() const { return _maxCount; }
    qint64 maxBytes() const { return _account ? _account->limit() : _maxBytes; }
    qint64 maxLargeBytes() const { return _maxLargeBytes; }
    int count() const { return int(_map.size()); }
    qint64 bytes() const { return _bytes; }
    qint64 largeBytes() const { return _largeBytes; }

private:
    struct Budgeted {};
    explicit ImageCache(Budgeted);
    void trim();
    struct Entry {
        QImage image;
        std::list<ImageKey>::iterator order;
    };
    std::list<ImageKey> _order;  // most recent first
    std::unordered_map<ImageKey, Entry, ImageKeyHash> _map;
    int _maxCount = kDefaultMaxCount;
    qint64 _maxBytes = kDefaultMaxBytes;  // of a cache made apart
    qint64 _maxLargeBytes = kDefaultMaxLargeBytes;
    qint64 _bytes = 0;
    qint64 _largeBytes = 0;
    std::optional<memory_budget::Account> _account;  // the shared cache's
};

}  // namespace ui
