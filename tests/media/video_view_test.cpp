// The video view in the headless tester, showing real frames of the software renderer.
#include "media_fixture.h"
#include "player_probe.h"

#include "platform/media/video_view.h"
#include "platform/ui/tester.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace player_probe;
using player_probe::await;

namespace {

const QString kRed = QStringLiteral("av://lavfi:color=c=red:size=320x240:rate=25:duration=20");

// Lets real frames arrive, then runs the tester's frame.
bool showFrames(ui::Tester& t, const std::shared_ptr<VideoOutput>& output, quint64 count = 3) {
    const quint64 target = output->frameCount() + count;
    const bool ok = waitFor([&] { return output->frameCount() >= target; });
    t.pump(20ms);
    return ok;
}

bool near(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 && std::abs(c.blue() - want.blue()) < 40;
}

TEST(VideoView, TheFrameFitsContainCoverAndFillOverTheFillColour) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    await(player->open(MediaSource{kRed, {}, {}}));
    ui::Tester t({1280, 720});
    struct Case {
        ui::BoxFit fit;
        QColor edge;  // at x = 50: outside the 4:3 picture when it is contained
    };
    for (const Case& c : {Case{ui::BoxFit::contain, Qt::black}, Case{ui::BoxFit::cover, Qt::red}, Case{ui::BoxFit::fill, Qt::red}}) {
        t.setRoot(VideoView{.key = {}, .player = player, .controller = output, .fit = c.fit, .fill = Qt::black});
        ASSERT_TRUE(showFrames(t, output));
        EXPECT_TRUE(near(t.colorAt({640, 360}), Qt::red)) << t.colorAt({640, 360}).name().toStdString();
        EXPECT_TRUE(near(t.colorAt({50, 360}), c.edge)) << t.colorAt({50, 360}).name().toStdString();
    }
    await(player->dispose());
}

TEST(VideoView, DrawsTheSubtitleLine) {
    media_fixture::MediaServer server;
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    Probe probe(player->stream());
    await(player->open(MediaSource{server.url(QStringLiteral("film.mkv")), {}, {}}, false));
    ASSERT_TRUE(waitFor([&] { return player->state().tracks.subtitle.size() == 3 && probe.lastDuration() > 0ms; }));
    await(player->setSubtitleTrack(player->state().tracks.subtitle[2]));
    await(player->seek(1s));
    ui::Tester t({1280, 720});
    t.setRoot(VideoView{.key = {}, .player = player, .controller = output});
    ASSERT_TRUE(waitFor([&] { return player->state().subtitleText == QStringLiteral("Hello subtitle"); }));
    t.pump(20ms);
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("Hello subtitle"))), 1);
    // The line sits at the bottom, 24 above the edge.
    const QRectF r = t.rect(ui::Finder::byText(QStringLiteral("Hello subtitle")));
    EXPECT_NEAR(r.bottom(), 720 - 24, 2);
    await(player->dispose());
}

TEST(VideoView, KeepsTheDisplayAwakeWhilePlayingAndPausesWhenTheAppIsPaused) {
    std::vector<bool> awake;
    video_view::setKeepAwakeHandler([&](bool on) { awake.push_back(on); });
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    ui::Tester t({640, 360});
    t.setRoot(VideoView{.key = {}, .player = player, .controller = output});
    await(player->open(MediaSource{kRed, {}, {}}));
    ASSERT_TRUE(waitFor([&] { return player->state().playing; }));
    EXPECT_TRUE(video_view::keepAwake());
    ASSERT_FALSE(awake.empty());
    EXPECT_TRUE(awake.back());

    video_view::notifyLifecycle(video_view::AppLifecycle::paused);
    EXPECT_TRUE(waitFor([&] { return !player->state().playing; }));
    EXPECT_FALSE(video_view::keepAwake());
    video_view::notifyLifecycle(video_view::AppLifecycle::resumed);
    waitFor([] { return false; }, 300ms);
    EXPECT_FALSE(player->state().playing);  // never resumed by the view

    await(player->play());
    ASSERT_TRUE(waitFor([&] { return video_view::keepAwake(); }));
    t.setRoot(ui::SizedBox{});  // the view leaves the page
    t.pump();
    EXPECT_FALSE(video_view::keepAwake());
    EXPECT_FALSE(awake.back());
    video_view::setKeepAwakeHandler(nullptr);
    await(player->dispose());
}

}  // namespace
