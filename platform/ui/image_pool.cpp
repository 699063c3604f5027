#include "platform/ui/image_pool.h"

#include "platform/ui/memory_budget.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ui::image_pool {

namespace {

constexpr qint64 kMappedBytes = 64 * 1024;       // buffers at least this large are mapped alone
constexpr qint64 kLargestStocked = 1024 * 1024;  // a card's layer is a few hundred kilobytes
constexpr int kStockPerSize = 8;                 // about the new cards of a row coming into view
constexpr std::size_t kSizesStocked = 2;

qint64 bytesOf(QSize size) { return qint64(std::max(0, size.width())) * 4 * std::max(0, size.height()); }

#if defined(__linux__)
// A buffer mapped on its own with its pages in place: the system maps and zeroes them in one
// call, where touching them one by one takes a page fault each (some 10-25 us on the virtual
// machines this runs on). The first write to each page still costs the host's part (see
// touched), so a fresh buffer costs about half of what faulting it in did. The mapping's
// length is kept in a header before the pixels, for the cleanup.
constexpr std::size_t kHeader = 64;

void unmap(void* base) {
    std::size_t length = 0;
    std::memcpy(&length, base, sizeof length);
    munmap(base, length);
}

QImage mapped(QSize size) {
    const std::size_t length = kHeader + std::size_t(bytesOf(size));
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (base == MAP_FAILED) return QImage();
    std::memcpy(base, &length, sizeof length);
    return QImage(static_cast<uchar*>(base) + kHeader, size.width(), size.height(), qsizetype(size.width()) * 4,
                  QImage::Format_ARGB32_Premultiplied, unmap, base);
}
#endif

// A new buffer, its pixels transparent when clear is asked for (a mapped one always is).
QImage fresh(QSize size, bool clear) {
#if defined(__linux__)
    if (bytesOf(size) >= kMappedBytes) return mapped(size);
#endif
    if (size.isEmpty() || !clear) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    // calloc hands out zeroed memory; a large block's pages are mapped without being written.
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    void* data = std::calloc(std::size_t(bytesPerLine) * std::size_t(size.height()), 1);
    if (!data) return QImage();
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied, std::free, data);
}

// A buffer with a byte of every page written: on a virtual machine the first write through a
// new mapping costs the host's work as well, even for pages the system put in place (about as
// much again as the fault), so the stock's thread writes them before the UI thread paints.
QImage touched(QImage img) {
    volatile uchar* bits = img.bits();
    for (qsizetype at = 0; at < img.sizeInBytes(); at += 4096) bits[at] = 0;
    return img;
}

// The thread that makes the stock.
QThreadPool& maker() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // never destroyed: it may still be making a buffer at exit
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

struct Order {
    QSize size;
    std::future<QImage> image;
};

struct Pool {
    std::deque<QImage> kept;  // oldest first
    qint64 bytes = 0;
    std::vector<QSize> missed;  // sizes made fresh once, most recent last
    std::vector<QSize> stocked;  // sizes kept in stock, most recent last
    std::vector<Order> coming;
    memory_budget::Account account{&MemoryBudget::imagePool, [this] { return bytes; }, [this] { trim(); }};
    qint64 limit() const { return account.limit(); }
    void trim() {
        while (bytes > limit() && !kept.empty()) {
            bytes -= kept.front().sizeInBytes();
            kept.pop_front();
        }
    }
    void keep(QImage&& img) {
        bytes += img.sizeInBytes();
        kept.push_back(std::move(img));
        trim();
    }
};
Pool& pool() {
    static Pool p;
    return p;
}

// Keeps the buffers of the stock that are made (all of them, waiting for the rest).
void collect(bool wait) {
    Pool& p = pool();
    for (auto it = p.coming.begin(); it != p.coming.end();) {
        if (!wait && it->image.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        QImage img = it->image.get();
        it = p.coming.erase(it);
        if (!img.isNull()) p.keep(std::move(img));
    }
}

int stockOf(QSize size) {
    const Pool& p = pool();
    const qint64 share = std::min(kLargestStocked * kStockPerSize, p.limit() / 4);  // the rest is for buffers given back
    return int(std::min<qint64>(kStockPerSize, share / std::max<qint64>(1, bytesOf(size))));
}

// Orders what the stock of a size lacks.
void restock(QSize size) {
    Pool& p = pool();
    if (std::find(p.stocked.begin(), p.stocked.end(), size) == p.stocked.end()) return;
    int have = 0;
    for (const QImage& img : p.kept) have += img.size() == size;
    for (const Order& o : p.coming) have += o.size == size;
    for (int i = have; i < stockOf(size); ++i) {
        auto promise = std::make_shared<std::promise<QImage>>();
        p.coming.push_back({size, promise->get_future()});
        maker().start([promise, size] { promise->set_value(touched(fresh(size, true))); });
    }
}

// A size made fresh a second time is one a page asks for again and again (its cards' layers):
// it is stocked from then on, the buffers made ahead of need on a thread of their own, so the
// UI thread finds them in the pool.
void madeFresh(QSize size) {
    Pool& p = pool();
    if (bytesOf(size) < kMappedBytes || bytesOf(size) > kLargestStocked || stockOf(size) == 0) return;
    if (std::find(p.stocked.begin(), p.stocked.end(), size) != p.stocked.end()) return restock(size);
    auto seen = std::find(p.missed.begin(), p.missed.end(), size);
    if (seen == p.missed.end()) {
        p.missed.push_back(size);
        if (p.missed.size() > 4) p.missed.erase(p.missed.begin());
        return;
    }
    p.missed.erase(seen);
    p.stocked.push_back(size);
    if (p.stocked.size() > kSizesStocked) p.stocked.erase(p.stocked.begin());
    restock(size);
}

std::optional<QImage> kept(QSize size) {
    Pool& p = pool();
    for (auto it = p.kept.rbegin(); it != p.kept.rend(); ++it) {
        if (it->size() == size) {
            QImage img = std::move(*it);
            p.kept.erase(std::next(it).base());
            p.bytes -= img.sizeInBytes();
            img.setDevicePixelRatio(1);
            restock(size);
            return img;
        }
    }
    return std::nullopt;
}

QImage made(QSize size, bool clear) {
    QImage img = fresh(size, clear);
    madeFresh(size);
    return img;
}
}  // namespace

bool holds(QSize size) {
    const std::deque<QImage>& kept = pool().kept;
    return std::any_of(kept.begin(), kept.end(), [&](const QImage& img) { return img.size() == size; });
}

QImage take(QSize size) {
    if (std::optional<QImage> img = kept(size)) return std::move(*img);
    return made(size, false);
}

QImage takeClear(QSize size) {
    if (std::optional<QImage> img = kept(size)) {
        img->fill(Qt::transparent);
        return std::move(*img);
    }
    return made(size, true);
}

void give(QImage&& image) {
    QImage img = std::move(image);
    image = QImage();
    if (img.isNull() || !img.isDetached() || img.format() != QImage::Format_ARGB32_Premultiplied) return;
    Pool& p = pool();
    if (img.sizeInBytes() > p.limit()) return;
    p.keep(std::move(img));
}

void collectStock() { collect(false); }

void awaitStock() { collect(true); }

void setMaxBytes(qint64 bytes) { memory_budget::set(&MemoryBudget::imagePool, bytes); }

qint64 keptBytes() { return pool().bytes; }

void clear() {
    Pool& p = pool();
    collect(true);
    p.kept.clear();
    p.bytes = 0;
    p.missed.clear();
    p.stocked.clear();
}

}  // namespace ui::image_pool
