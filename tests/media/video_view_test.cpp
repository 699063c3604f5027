// The video view in the headless tester, showing real frames of the software renderer.
#include "media_fixture.h"
#include "player_probe.h"

#include "platform/media/video_view.h"
#include "platform/ui/clip.h"
#include "platform/ui/design_canvas.h"
#include "platform/ui/tester.h"
#include "platform/ui/window_host.h"

#include <QGuiApplication>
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
    ui::platform_services::setKeepScreenOnHandler([&](bool on) { awake.push_back(on); });
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    ui::Tester t({640, 360});
    t.setRoot(VideoView{.key = {}, .player = player, .controller = output});
    await(player->open(MediaSource{kRed, {}, {}}));
    ASSERT_TRUE(waitFor([&] { return player->state().playing; }));
    EXPECT_TRUE(video_view::keepAwake());
    ASSERT_FALSE(awake.empty());
    EXPECT_TRUE(awake.back());

    t.sendLifecycle(ui::AppLifecycleState::paused);
    EXPECT_TRUE(waitFor([&] { return !player->state().playing; }));
    EXPECT_FALSE(video_view::keepAwake());
    t.sendLifecycle(ui::AppLifecycleState::resumed);
    waitFor([] { return false; }, 300ms);
    EXPECT_FALSE(player->state().playing);  // never resumed by the view

    await(player->play());
    ASSERT_TRUE(waitFor([&] { return video_view::keepAwake(); }));
    t.setRoot(ui::SizedBox{});  // the view leaves the page
    t.pump();
    EXPECT_FALSE(video_view::keepAwake());
    EXPECT_FALSE(awake.back());
    EXPECT_FALSE(ui::platform_services::keepScreenOn());
    ui::platform_services::setKeepScreenOnHandler(nullptr);
    await(player->dispose());
}

// The window host feeds the one lifecycle: the application suspended, then the window closed,
// each pause the playing video of the view shown in it.
TEST(VideoView, TheWindowHostsLifecyclePausesThePlayer) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    std::vector<std::string> heard;
    const auto observer = ui::Lifecycle::instance().addObserver([&](ui::AppLifecycleState s) { heard.push_back(ui::name(s)); });
    {
        ui::WindowHost window(QSize(640, 360));
        window.setRoot(VideoView{.key = {}, .player = player, .controller = output});
        ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.presentedFrames() > 0; }));
        await(player->open(MediaSource{kRed, {}, {}}));
        struct Step {
            const char* what;
            std::function<void()> act;
            const char* state;
        };
        const std::vector<Step> steps{
            {"the application is suspended", [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationSuspended); }, "paused"},
            {"the window closes", [&] {
                 emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
                 window.close();
             }, "detached"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (!player->state().playing) await(player->play());
            ASSERT_TRUE(waitFor([&] { return player->state().playing; }));
            step.act();
            EXPECT_EQ(ui::name(ui::Lifecycle::instance().state()), std::string(step.state));
            EXPECT_TRUE(waitFor([&] { return !player->state().playing; }));
        }
    }
    ui::Lifecycle::instance().removeObserver(observer);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "paused"), heard.end());
    EXPECT_EQ(heard.back(), "detached");
    ui::Lifecycle::instance().setState(ui::AppLifecycleState::resumed);
    await(player->dispose());
}

// A preview video on a page repaints only its own box at the video's frame rate.
TEST(VideoView, AFrameRepaintsOnlyTheVideosBox) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    await(player->open(MediaSource{kRed, {}, {}}));
    ui::Tester t({1280, 720});
    t.setRoot(ui::DecoratedBox{.decoration = {.color = Qt::darkBlue}, .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
        ui::Column{.children = {ui::Text{.text = "A page around the preview", .style = {.size = 40}}}},
        ui::Positioned{.left = 600, .top = 100, .width = 480, .height = 270,
                       .child = VideoView{.key = {}, .player = player, .controller = output, .fit = ui::BoxFit::cover}}}}});
    ASSERT_TRUE(showFrames(t, output));
    int painted = 0;
    for (int attempt = 0; attempt < 40 && painted < 3; ++attempt) {
        const int before = t.partialFrames();
        ASSERT_TRUE(showFrames(t, output, 1));
        EXPECT_NE(t.lastDamage(), QRect(0, 0, 1280, 720)) << "a video frame repainted the page";
        // The output may count a frame before its notice reaches the view: nothing to paint yet.
        if (t.partialFrames() == before) continue;
        ++painted;
        EXPECT_EQ(t.lastDamage(), QRect(600, 100, 480, 270));
    }
    EXPECT_EQ(painted, 3);
    EXPECT_TRUE(near(t.colorAt({840, 235}), Qt::red));
    EXPECT_EQ(t.colorAt({300, 500}), QColor(Qt::darkBlue));
    await(player->dispose());
}

TEST(VideoView, ShowsItsPictureOnAScaledCanvas) {
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    await(player->open(MediaSource{kRed, {}, {}}));
    // A 1920 x 1080 design drawn into windows of other sizes: the page is scaled; the picture
    // alone and under rounded corners.
    for (const bool rounded : {false, true})
    for (const QSize window : {QSize(1280, 720), QSize(1920, 1080), QSize(2560, 1440)}) {
        ui::Tester t{QSizeF(window)};
        ui::ViewPtr video = VideoView{.key = {}, .player = player, .controller = output, .fit = ui::BoxFit::cover};
        if (rounded) video = ui::ClipRRect{.radius = ui::BorderRadius::all(20), .child = video};
        t.setRoot(ui::DesignCanvas{.child = ui::DecoratedBox{.decoration = {.color = Qt::darkBlue}, .child = ui::Stack{.fit = ui::StackFit::expand, .children = {
            ui::Positioned{.left = 600, .top = 100, .width = 720, .height = 405, .child = video}}}}});
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(showFrames(t, output));
        const double s = window.width() / 1920.0;
        const QPointF centre((600 + 360) * s, (100 + 202) * s);
        EXPECT_TRUE(near(t.colorAt(centre), Qt::red)) << window.width() << (rounded ? " rounded: " : ": ") << t.colorAt(centre).name().toStdString();
        EXPECT_EQ(t.colorAt(QPointF(300 * s, 800 * s)), QColor(Qt::darkBlue)) << window.width();
    }
    await(player->dispose());
}

}  // namespace
