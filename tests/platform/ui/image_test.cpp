// Network images: the memory cache's limits, one load per key, decode width, errors, and the
// network image view (placeholder, cached image in the first build, first frame).
#include "platform/ui/image_cache.h"
#include "platform/ui/image_pool.h"
#include "platform/ui/net_image.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img;
}

QByteArray png(int w, int h, QColor c) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    solid(w, h, c).save(&b, "PNG");
    return bytes;
}

TEST(ImageCache, CountLimitEvictsLeastRecentlyUsed) {
    ui::ImageCache cache;
    cache.setMaxCount(3);
    for (int i = 0; i < 3; ++i) cache.put({QString::number(i), 100}, solid(10, 10, Qt::red));
    ASSERT_TRUE(cache.get({"0", 100}));  // 0 is now the most recent
    cache.put({"3", 100}, solid(10, 10, Qt::red));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_TRUE(cache.contains({"0", 100}));
    EXPECT_FALSE(cache.contains({"1", 100}));
    EXPECT_TRUE(cache.contains({"3", 100}));
    // The same URL at another width is another entry.
    cache.put({"3", 200}, solid(10, 10, Qt::red));
    EXPECT_TRUE(cache.contains({"3", 100}));
    EXPECT_FALSE(cache.contains({"2", 100}));
    // Lowering the limit trims at once.
    cache.setMaxCount(1);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.contains({"3", 200}));
}

TEST(ImageCache, ByteLimitAndTelevisionLimits) {
    ui::ImageCache cache;
    EXPECT_EQ(cache.maxCount(), ui::ImageCache::kDefaultMaxCount);
    const qint64 each = solid(100, 100, Qt::red).sizeInBytes();  // 40,000 bytes
    cache.setMaxBytes(each * 2 + 10);
    cache.put({"a", 0}, solid(100, 100, Qt::red));
    cache.put({"b", 0}, solid(100, 100, Qt::red));
    EXPECT_EQ(cache.bytes(), each * 2);
    cache.put({"c", 0}, solid(100, 100, Qt::red));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.contains({"a", 0}));
    EXPECT_LE(cache.bytes(), cache.maxBytes());
    // An image bigger than the whole limit is not kept, and pushes nothing out.
    cache.put({"huge", 0}, solid(200, 200, Qt::red));
    EXPECT_FALSE(cache.contains({"huge", 0}));
    EXPECT_EQ(cache.count(), 2);
    // The television's limits.
    cache.setMaxCount(400);
    cache.setMaxBytes(50331648);
    EXPECT_EQ(cache.maxCount(), 400);
    EXPECT_EQ(cache.maxBytes(), 50331648);
    for (int i = 0; i < 500; ++i) cache.put({QString::number(i), 0}, solid(2, 2, Qt::red));
    EXPECT_EQ(cache.count(), 400);
}

TEST(ImageCache, BackdropsSeenOnceDoNotPushOutThePosters) {
    // Home shows the backdrop of every card focused: a walk along a row decodes a dozen of
    // them, and the posters of the row must still be there when it is walked back.
    ui::ImageCache cache;
    const QImage poster = solid(360, 540, Qt::red), backdrop = solid(1280, 720, Qt::blue);
    for (int i = 0; i < 20; ++i) cache.put({"poster" + QString::number(i), 360}, poster);
    for (int i = 0; i < 16; ++i) cache.put({"backdrop" + QString::number(i), 1280}, backdrop);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(cache.contains({"poster" + QString::number(i), 360})) << i;
    EXPECT_TRUE(cache.contains({"backdrop15", 1280}));
    EXPECT_FALSE(cache.contains({"backdrop0", 1280}));
    EXPECT_LE(cache.largeBytes(), cache.maxLargeBytes());
    EXPECT_LE(cache.bytes(), cache.maxBytes());
}

TEST(ImageLoader, DecodesAtTheRequestedWidthNeverWider) {
    const QByteArray bytes = png(800, 400, Qt::blue);
    EXPECT_EQ(ui::ImageLoader::decode(bytes, 200).size(), QSize(200, 100));
    EXPECT_EQ(ui::ImageLoader::decode(bytes, 0).size(), QSize(800, 400));
    EXPECT_EQ(ui::ImageLoader::decode(bytes, 1600).size(), QSize(800, 400));
    QString error;
    EXPECT_TRUE(ui::ImageLoader::decode("not an image", 100, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

// A local image server whose answers wait until released.
class ImageServer {
public:
    ImageServer() {
        svr.Get(R"(/img/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return released; });
            const auto name = req.matches[1].str();
            if (name == "missing" || away) {
                res.status = name == "missing" ? 404 : 503;
                return;
            }
            if (name == "garbage") {
                res.set_content("garbage", "image/png");
                return;
            }
            const QByteArray body = png(640, 360, Qt::green);
            res.set_content(body.toStdString(), "image/png");
        });
        // One request per connection: stopping then never waits out an idle keep-alive.
        svr.set_keep_alive_max_count(1);
        port = svr.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { svr.listen_after_bind(); });
    }
    ~ImageServer() {
        release();
        svr.stop();
        thread.join();
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
    }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/img/%2.png").arg(port).arg(name); }

    httplib::Server svr;
    int port = 0;
    std::thread thread;
    std::atomic<int> hits{0};
    std::atomic<bool> away{false};  // every image answers 503
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
};

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        loader.setCache(&cache);
    }
    ImageServer server;
    ui::ImageCache cache;
    ui::ImageLoader loader;
};

TEST_F(ImageLoaderTest, OneLoadPerKeyInFlight) {
    std::vector<ui::ImageResult> got;
    for (int i = 0; i < 5; ++i) loader.load(server.url("poster"), 320, [&](const ui::ImageResult& r) { got.push_back(r); });
    // Another width is another load.
    loader.load(server.url("poster"), 160, [&](const ui::ImageResult& r) { got.push_back(r); });
    EXPECT_EQ(loader.fetchCount(), 2);
    EXPECT_EQ(loader.inFlight(), 2);
    server.release();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return got.size() == 6; }));
    EXPECT_EQ(server.hits.load(), 2);
    // The two loads finish in either order.
    int wide = 0, narrow = 0;
    for (const auto& r : got) {
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        wide += r.image.width() == 320;
        narrow += r.image.size() == QSize(160, 90);
    }
    EXPECT_EQ(wide, 5);
    EXPECT_EQ(narrow, 1);
    EXPECT_EQ(loader.inFlight(), 0);
    // Now it is a cache hit, answered at once without a request.
    bool hit = false;
    loader.load(server.url("poster"), 320, [&](const ui::ImageResult& r) { hit = r.fromCache && r.ok(); });
    EXPECT_TRUE(hit);
    EXPECT_EQ(loader.fetchCount(), 2);
    EXPECT_EQ(cache.count(), 2);
}

TEST_F(ImageLoaderTest, CancelledListenerIsNotCalledAndErrorsAreReported) {
    server.release();
    int calls = 0;
    const auto ticket = loader.load(server.url("poster"), 100, [&](const ui::ImageResult&) { ++calls; });
    loader.cancel(ticket);
    std::vector<QString> errors;
    for (const char* name : {"missing", "garbage"})
        loader.load(server.url(name), 100, [&](const ui::ImageResult& r) { errors.push_back(r.error); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return errors.size() == 2 && loader.inFlight() == 0; }));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(cache.contains({server.url("poster"), 100})) << "the load went on for the cache";
    for (const QString& e : errors) EXPECT_FALSE(e.isEmpty());
    EXPECT_FALSE(cache.contains({server.url("missing"), 100}));
}

TEST_F(ImageLoaderTest, RewriteHookChangesTheAddressFetched) {
    server.release();
    loader.setUrlRewriter([&](const QString& u) { return QString(u).replace("/img/alias", "/img/poster"); });
    bool ok = false;
    loader.load(server.url("alias"), 64, [&](const ui::ImageResult& r) { ok = r.ok(); });
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ok; }));
    EXPECT_TRUE(cache.contains({server.url("alias"), 64}));
}

TEST(NetworkImageView, PlaceholderUntilLoadedAndCachedHitInFirstBuild) {
    ImageServer server;
    server.release();
    ui::ImageCache::shared().clear();
    int frames = 0;
    QString error;
    auto page = [&](const QString& url) {
        return ui::SizedBox{.width = 200, .height = 300,
                            .child = ui::NetworkImage{.key = "img", .url = url, .cacheWidth = 200, .fit = ui::BoxFit::cover,
                                                      .placeholder = ui::Text{.key = "ph", .text = "AB"},
                                                      .onFrame = [&] { ++frames; },
                                                      .onError = [&](const QString& e) { error = e; }}};
    };
    {
        ui::Tester t({400, 400});
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = page(server.url("poster"))});
        EXPECT_EQ(t.count(ui::Finder::byKey("ph")), 1);
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            t.pump();
            return t.count(ui::Finder::byType<ui::Image>()) == 1;
        }));
        t.pump();
        EXPECT_EQ(t.count(ui::Finder::byKey("ph")), 0);
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(t.colorAt({100, 150}), QColor(Qt::green));
    }
    {
        // The image is in memory now: the very first build shows it.
        ui::Tester t({400, 400});
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = page(server.url("poster"))});
        EXPECT_EQ(t.count(ui::Finder::byKey("ph")), 0);
        EXPECT_EQ(t.count(ui::Finder::byType<ui::Image>()), 1);
    }
    {
        ui::Tester t({400, 400});
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = page(server.url("missing"))});
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !error.isEmpty(); }));
        t.pump();
        EXPECT_EQ(t.count(ui::Finder::byKey("ph")), 1);
    }
}

TEST(NetworkImageView, AFailedImageIsAskedForAgainWhenBuiltAgainAfterItsBackoff) {
    ImageServer server;
    server.release();
    server.away = true;
    ui::ValueNotifier<int> rebuilds(0);
    ui::Tester t({400, 400});
    const QString url = server.url("logo");
    // The page builds the image again (a new view of it, the same address) on every change.
    t.setRoot(ui::ListenableBuilder{
        .listenable = &rebuilds,
        .builder = [&](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
            return ui::Align{.alignment = ui::Alignment::topLeft(),
                             .child = ui::SizedBox{.width = 100, .height = 100,
                                                   .child = ui::NetworkImage{.url = url, .cacheWidth = 100,
                                                                             .placeholder = ui::Text{.text = "LT"}}}};
        }});
    const auto settled = [&] {
        return testing_support::pumpUntil([&] {
            t.pump();
            return ui::ImageLoader::shared().inFlight() == 0;
        });
    };
    const auto rebuild = [&] {
        rebuilds.setValue(rebuilds.value() + 1);
        t.pump();
        return settled();
    };
    const auto images = [&] { return t.count(ui::Finder::byType<ui::Image>()); };
    ASSERT_TRUE(settled());
    ASSERT_EQ(server.hits.load(), 1);
    EXPECT_EQ(t.count(ui::Finder::byText("LT")), 1) << "the letters while the server is away";

    const struct {
        std::chrono::milliseconds wait;  // virtual time before the rebuild
        bool back;                       // the server answers again before it
        int hits;                        // requests so far
        int images;
    } steps[] = {
        {500ms, false, 1, 0},   // within the first back-off (2 s): no request
        {1500ms, false, 2, 0},  // past it: asked again, and failed again
        {2000ms, true, 2, 0},   // within the second back-off (4 s), the server back: not yet
        {2000ms, true, 3, 1},   // past it: the image comes
        {0ms, true, 3, 1},      // shown: no request on a rebuild
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.hits);
        server.away = !s.back;
        t.pump(s.wait);
        ASSERT_TRUE(rebuild());
        EXPECT_EQ(server.hits.load(), s.hits);
        EXPECT_EQ(images(), s.images);
        EXPECT_EQ(t.count(ui::Finder::byText("LT")), 1 - s.images);
    }
}

TEST(NetworkImageView, ANewViewOfAnImageWithinItsBackoffShowsTheFailureAtOnce) {
    ImageServer server;
    server.release();
    server.away = true;
    ui::Tester t({400, 400});
    const QString url = server.url("posteraway");
    int errors = 0;
    auto image = [&] {
        return ui::SizedBox{.width = 100, .height = 100,
                            .child = ui::NetworkImage{.url = url, .cacheWidth = 100, .placeholder = ui::Text{.text = "PA"},
                                                      .onError = [&](const QString&) { ++errors; }}};
    };
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = image()});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return errors == 1; }));
    server.away = false;
    // Another page with the same image, within the back-off: no request, the failure at once.
    t.setRoot(ui::Center{.child = image()});
    t.pump();
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(server.hits.load(), 1);
    EXPECT_EQ(t.count(ui::Finder::byText("PA")), 1);
    // Past it, a new view loads the image.
    t.pump(ui::ImageLoader::kFirstBackoff);
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = image()});
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        t.pump();
        return t.count(ui::Finder::byType<ui::Image>()) == 1;
    }));
    EXPECT_EQ(server.hits.load(), 2);
}

TEST(ImageView, CoverFillsAndContainFits) {
    QRectF src, dst;
    ui::fitImageRects(ui::BoxFit::cover, {}, QSizeF(400, 200), QRectF(0, 0, 100, 100), &src, &dst);
    EXPECT_EQ(dst, QRectF(0, 0, 100, 100));
    EXPECT_EQ(src, QRectF(100, 0, 200, 200));
    ui::fitImageRects(ui::BoxFit::contain, {}, QSizeF(400, 200), QRectF(0, 0, 100, 100), &src, &dst);
    EXPECT_EQ(dst, QRectF(0, 25, 100, 50));
    EXPECT_EQ(src, QRectF(0, 0, 400, 200));
}

// A picture with detail in it (a gradient and a circle), so that filtering shows.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(200, 60, 40));
    g.setColorAt(1, QColor(20, 80, 160));
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(255, 255, 255, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.6, h * 0.4), w * 0.3, w * 0.3);
    return img;
}

TEST(ImageView, ASizeInPassingLooksLikeTheSteadyOneAndASteadySizeIsTheSmoothCopy) {
    // A poster that grows frame by frame (as a focused card does) and then stays: each size
    // shows the picture as a page that only ever had that size shows it, the passing ones
    // filtered on the way (within rounding), the one that stays the smooth copy exactly.
    const QImage art = picture(200, 300);
    auto page = [&](double scale) {
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::Transform::scale(scale, ui::SizedBox{.width = 200, .height = 300, .child = ui::Image{.image = art}},
                                                       ui::Alignment::topLeft())};
    };
    auto alone = [&](double scale, double dpr) {
        ui::Tester t{QSizeF(240, 340), dpr};
        t.setRoot(page(scale));
        return t.image();
    };
    for (double dpr : {1.0, 1.5}) {
        SCOPED_TRACE(testing::Message() << "dpr " << dpr);
        ui::Tester t{QSizeF(240, 340), dpr};
        t.setRoot(page(1));
        EXPECT_EQ(testing_support::largestDifference(t.image(), alone(1, dpr)), 0);
        for (double scale : {1.01, 1.025, 1.04}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            t.setRoot(page(scale));
            EXPECT_LT(testing_support::meanDifference(t.image(), alone(scale, dpr)), 1.0);
        }
        // The size stays: the next paint is the smooth copy a page of that size shows.
        t.host().rootBox()->markNeedsPaint();
        t.pump();
        EXPECT_EQ(testing_support::largestDifference(t.image(), alone(1.04, dpr)), 0);
    }
}

TEST(ImageView, ACardThatGrowsMakesItsCopyInTheBufferOfTheOneThatShrank) {
    // Focus moves from one card to the next: the card that shrinks back gives up the scaled
    // copy it drew; the card that grows makes its copy in that buffer (at 1.5 device pixels
    // per unit the resting size is a copy too, and the two swap buffers). The copies show
    // nothing of the buffers' last use: the poster is translucent, so anything left under it
    // would show.
    const QImage a = picture(200, 300);
    QImage b = picture(200, 300).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&b);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(b.rect(), QColor(0, 0, 0, 128));
    }
    auto card = [](const QImage& image, double scale) {
        return ui::SizedBox{.width = 220, .child = ui::Align{.alignment = ui::Alignment::topLeft(),
            .child = ui::Transform::scale(scale, ui::SizedBox{.width = 200, .height = 300, .child = ui::Image{.image = image}},
                                          ui::Alignment::topLeft())}};
    };
    auto page = [&](double scaleA, double scaleB) { return ui::Row{.children = {card(a, scaleA), card(b, scaleB)}}; };
    for (double dpr : {1.0, 1.5}) {
        SCOPED_TRACE(testing::Message() << "dpr " << dpr);
        const QSize grown = (QSizeF(208, 312) * dpr).toSize(), rest = (QSizeF(200, 300) * dpr).toSize();
        const bool restIsCopy = dpr != 1;
        auto bytes = [](QSize s) { return qint64(s.width()) * s.height() * 4; };
        // What a page that only ever showed the end shows, with copies in new buffers.
        ui::image_pool::clear();
        QImage expected;
        {
            ui::Tester alone{QSizeF(440, 340), dpr};
            alone.setRoot(page(1, 1.04));
            expected = alone.image().copy();
        }
        ui::image_pool::clear();
        const qint64 before = ui::scaledCopyBytes();
        ui::Tester t{QSizeF(440, 340), dpr};
        t.setRoot(page(1.04, 1));
        t.image();
        ASSERT_EQ(ui::scaledCopyBytes() - before, bytes(grown) + (restIsCopy ? bytes(rest) : 0));
        // The step: a shrinks, b grows, both drawn filtered in passing.
        t.setRoot(page(1, 1.04));
        t.image();
        EXPECT_EQ(ui::scaledCopyBytes(), before) << "the copies of the sizes left were given up";
        ASSERT_TRUE(ui::image_pool::holds(grown));
        ASSERT_EQ(ui::image_pool::holds(rest), restIsCopy);
        // They stay at their sizes: their copies take the buffers given back.
        t.host().rootBox()->markNeedsPaint();
        t.pump();
        EXPECT_EQ(ui::scaledCopyBytes() - before, bytes(grown) + (restIsCopy ? bytes(rest) : 0));
        EXPECT_FALSE(ui::image_pool::holds(grown)) << "b's copy is in a's old buffer";
        EXPECT_FALSE(ui::image_pool::holds(rest));
        EXPECT_EQ(testing_support::largestDifference(t.image(), expected), 0);
    }
    ui::image_pool::clear();
}

TEST(ImageView, AScaledCopyLivesWhileItsImageIsDrawn) {
    // A poster drawn smaller than decoded is held once more, scaled; once no box draws it (its
    // card scrolled away) the copy goes and only the decoded original is left.
    const QImage art = picture(200, 300);
    const qint64 before = ui::scaledCopyBytes();
    ui::Tester t{QSizeF(240, 340)};
    auto card = [&](QImage image) {
        return ui::Align{.alignment = ui::Alignment::topLeft(),
                         .child = ui::SizedBox{.width = 100, .height = 150, .child = ui::Image{.image = image}}};
    };
    t.setRoot(card(art));
    t.image();
    EXPECT_EQ(ui::scaledCopyBytes() - before, 100 * 150 * 4);
    // The same image in two boxes: one copy, kept while either draws it.
    t.setRoot(ui::Row{.children = {card(art), card(art)}});
    t.image();
    EXPECT_EQ(ui::scaledCopyBytes() - before, 100 * 150 * 4);
    t.setRoot(card(picture(200, 300)));
    t.image();
    EXPECT_EQ(ui::scaledCopyBytes() - before, 100 * 150 * 4);  // the new image's alone
    t.setRoot(ui::SizedBox{});
    t.image();
    EXPECT_EQ(ui::scaledCopyBytes(), before);
}

}  // namespace
