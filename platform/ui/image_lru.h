#pragma once
// A small cache of made images (shadows, fade masks, scaled posters): most recently used first,
// the oldest dropped past a byte or count limit. Keys are compared with ==; the lists stay short.
// The byte limit is the cache's budget in the memory budget's table.
#include "platform/ui/memory_budget.h"

#include <QImage>
#include <cstddef>
#include <limits>
#include <list>
#include <utility>
#include <vector>

namespace ui {

template <typename Key>
class ImageLru {
public:
    explicit ImageLru(memory_budget::Field budget, std::size_t maxCount = std::numeric_limits<std::size_t>::max())
        : _maxCount(maxCount), _account(budget, [this] { return _bytes; }, [this] { trim(); }) {}
    ImageLru(const ImageLru&) = delete;
    ImageLru& operator=(const ImageLru&) = delete;

    // The cached image of a key, made the most recent; null when absent. stored (optional)
    // receives the key it was put with (a key's == may leave some of its fields out).
    const QImage* find(const Key& key, Key* stored = nullptr) {
        for (auto it = _items.begin(); it != _items.end(); ++it)
            if (it->first == key) {
                _items.splice(_items.begin(), _items, it);
                if (stored) *stored = _items.front().first;
                return &_items.front().second;
            }
        return nullptr;
    }
    // Adds an image; the newest always stays, even above the limits.
    void put(const Key& key, const QImage& image) {
        _items.emplace_front(key, image);
        _bytes += image.sizeInBytes();
        trim();
    }
    // Drops the images whose key matches and hands them back (their buffers may be reused).
    template <typename Pred>
    std::vector<QImage> removeIf(Pred pred) {
        std::vector<QImage> removed;
        for (auto it = _items.begin(); it != _items.end();)
            if (pred(it->first)) {
                _bytes -= it->second.sizeInBytes();
                removed.push_back(std::move(it->second));
                it = _items.erase(it);
            } else {
                ++it;
            }
        return removed;
    }
    void clear() {
        _items.clear();
        _bytes = 0;
    }
    std::size_t count() const { return _items.size(); }
    qint64 bytes() const { return _bytes; }

private:
    void trim() {
        const qint64 limit = _account.limit();
        while ((_bytes > limit || _items.size() > _maxCount) && _items.size() > 1) {
            _bytes -= _items.back().second.sizeInBytes();
            _items.pop_back();
        }
    }
    std::list<std::pair<Key, QImage>> _items;
    qint64 _bytes = 0;
    std::size_t _maxCount;
    memory_budget::Account _account;  // last: it reads the fields above
};

}  // namespace ui
