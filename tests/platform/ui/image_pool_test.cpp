// The image pool's stock: the buffers of a size made fresh again and again are made ahead of
// need on the pool's own thread, so a frame takes them from the pool.
#include "platform/ui/image_pool.h"

#include <gtest/gtest.h>

namespace {

qint64 bytesOf(QSize size) { return qint64(size.width()) * size.height() * 4; }

struct PoolGuard {
    PoolGuard() { ui::image_pool::clear(); }
    ~PoolGuard() {
        ui::image_pool::clear();
        ui::image_pool::setMaxBytes(32ll << 20);
    }
};

TEST(ImagePool, ASizeMadeFreshTwiceIsStockedAheadOfNeed) {
    PoolGuard guard;
    const QSize card(260, 402);  // a card's layer, about 400 KB
    QImage first = ui::image_pool::takeClear(card);
    ui::image_pool::awaitStock();
    EXPECT_EQ(ui::image_pool::keptBytes(), 0) << "a size made once may be a page's own";
    QImage second = ui::image_pool::take(card);
    ui::image_pool::awaitStock();
    EXPECT_TRUE(ui::image_pool::holds(card));
    EXPECT_EQ(ui::image_pool::keptBytes(), 8 * bytesOf(card)) << "the new cards of a row";

    // A buffer taken from the stock is clear, and another is made in its place.
    QImage third = ui::image_pool::takeClear(card);
    ASSERT_EQ(third.size(), card);
    EXPECT_EQ(third.format(), QImage::Format_ARGB32_Premultiplied);
    bool clear = true;
    for (int y = 0; y < card.height() && clear; y += 7)
        for (int x = 0; x < card.width(); x += 5) clear = clear && third.pixel(x, y) == 0;
    EXPECT_TRUE(clear);
    ui::image_pool::awaitStock();
    EXPECT_EQ(ui::image_pool::keptBytes(), 8 * bytesOf(card));

    // Buffers given back join the stock and are handed out before new ones are made.
    ui::image_pool::give(std::move(first));
    EXPECT_EQ(ui::image_pool::keptBytes(), 9 * bytesOf(card));
    QImage fourth = ui::image_pool::take(card);
    ui::image_pool::awaitStock();
    EXPECT_EQ(ui::image_pool::keptBytes(), 8 * bytesOf(card)) << "the stock was whole";
}

TEST(ImagePool, SmallLargeAndOutOfBoundSizesAreNotStocked) {
    struct Case {
        const char* what;
        QSize size;
        qint64 limit;
        int stocked;
    };
    const Case cases[] = {
        {"a small buffer comes from the heap", {100, 100}, 32ll << 20, 0},
        {"a large one is rare", {700, 500}, 32ll << 20, 0},
        {"the stock takes a quarter of the pool's bound at most", {260, 402}, 4ll << 20, 2},
        {"and none of a bound too small", {260, 402}, 1ll << 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolGuard guard;
        ui::image_pool::setMaxBytes(c.limit);
        QImage a = ui::image_pool::take(c.size);
        QImage b = ui::image_pool::take(c.size);
        ui::image_pool::awaitStock();
        EXPECT_EQ(ui::image_pool::keptBytes(), c.stocked * bytesOf(c.size));
    }
}

TEST(ImagePool, OnlyTheTwoSizesAskedForLastAreRestocked) {
    PoolGuard guard;
    const QSize sizes[] = {{260, 402}, {300, 300}, {200, 400}};
    std::vector<QImage> held;
    for (QSize s : sizes) {
        held.push_back(ui::image_pool::take(s));
        held.push_back(ui::image_pool::take(s));
    }
    ui::image_pool::awaitStock();
    const qint64 stocked = ui::image_pool::keptBytes();
    EXPECT_EQ(stocked, 8 * (bytesOf(sizes[0]) + bytesOf(sizes[1]) + bytesOf(sizes[2])));
    // The first size is no longer asked for: what is taken of it is not made again.
    held.push_back(ui::image_pool::take(sizes[0]));
    ui::image_pool::awaitStock();
    EXPECT_EQ(ui::image_pool::keptBytes(), stocked - bytesOf(sizes[0]));
    held.push_back(ui::image_pool::take(sizes[2]));
    ui::image_pool::awaitStock();
    EXPECT_EQ(ui::image_pool::keptBytes(), stocked - bytesOf(sizes[0]));
}

}  // namespace
