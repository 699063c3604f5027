#pragma once
// The live page over a real session: the sample panel and provider on 127.0.0.1, the page in
// the application's navigator under the headless tester, real playback through libmpv. The
// clock is the tests' manual one: until() pumps real events (the servers, the player) while
// moving virtual time in small steps, so a 12 s watchdog takes a fraction of a second.
#include "app/session_fixture.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/screens/live/live_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QElapsedTimer>

namespace live_testing {

using namespace std::chrono_literals;
using live::detail::LiveScreenState;

class LiveFixture : public session_testing::SessionFixture {
public:
    std::unique_ptr<ui::Tester> t;

    virtual sample_provider::Options providerOptions() {
        sample_provider::Options o;
        o.shape.live = 60;
        o.shape.vod = 4;
        o.shape.series = 2;
        o.shape.categories = 3;
        o.shape.loose = false;
        return o;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        provider = std::make_unique<sample_provider::Server>(providerOptions());
        ASSERT_TRUE(provider->start());
        ASSERT_FALSE(provider->mediaDir().empty()) << "ffmpeg could not make the sample media";
        startPanel();
        prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite")));
        makeSession();
        Strings::lang().setValue(QStringLiteral("en"));
        ASSERT_TRUE(reachHome());
    }

    void TearDown() override {
        t.reset();
        session_testing::settle(200);
        SessionFixture::TearDown();
    }

    // The live page as the first page of the application's navigator.
    // pumps: frames run after the page is set (0 leaves the first open to the caller's pumps).
    void open(std::optional<QString> groupKey = std::nullopt, QSizeF size = {1920, 1080}, int pumps = 3) {
        openPage(LiveScreen{.key = ui::Key("live"), .groupKey = std::move(groupKey)}, size, pumps);
    }
    // Any page as the first page of the application's navigator, over the same session.
    void openPage(ui::ViewPtr page, QSizeF size = {1920, 1080}, int pumps = 3) {
        t = std::make_unique<ui::Tester>(size);
        TvKeys::install(false);
        TvKeys::resetForTests();
        auto& fm = t->host().focusManager();
        fm.setDefaultShortcuts(TvKeys::shortcutsFor());
        fm.defaultActions().merge(TvKeys::actions());
        t->setRoot(SessionScope{
            .session = session,
            .child = AfterFrameScope{.child = KrvEnv{.tv = false,
                                                     .child = KrvCanvas{.child = ui::Navigator{.key = TvKeys::rootNavigator(),
                                                                                               .initialRoute = [page] { return nav::fadeRoute(page); },
                                                                                               .observers = {&nav::pageRoutes()}}}}}});
        for (int i = 0; i < pumps; ++i) t->pump(10ms);
    }

    LiveScreenState& s() {
        LiveScreenState* state = t->state<LiveScreenState>(ui::Finder::byKey("live"));
        EXPECT_NE(state, nullptr);
        return *state;
    }

    // Pumps real events and moves virtual time by step per turn until pred holds.
    bool until(const std::function<bool()>& pred, std::chrono::milliseconds virtualLimit = 30s,
               std::chrono::milliseconds step = 1ms, std::chrono::milliseconds realLimit = 30s) {
        const bool held = testing_support::driveUntil(pred, [this](std::chrono::milliseconds d) { t->pump(d); }, step, virtualLimit, realLimit);
        if (held) t->pump();
        return held;
    }
    // Moves virtual time by d in small steps, pumping real events on the way.
    void advance(std::chrono::milliseconds d, std::chrono::milliseconds step = 50ms) {
        for (std::chrono::milliseconds moved{0}; moved < d; moved += step) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            t->pump(std::min(step, d - moved));
        }
    }

    // Waits in real time, without moving virtual time, for what the player and the servers do.
    bool waitReal(const std::function<bool()>& pred, int realMs = 20000) {
        QElapsedTimer real;
        real.start();
        while (!pred()) {
            if (real.elapsed() > realMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            t->pump();
        }
        return true;
    }

    bool startedPlaying() { return waitReal([&] { return s().started; }); }

    // A frame of the page's video output that is not black, of the source's size.
    bool pictureShown() {
        return waitReal([&] {
            auto out = s()._vcMemo;
            if (!out || out->frameCount() == 0) return false;
            const QImage f = out->frame();
            if (f.size() != QSize(320, 240)) return false;
            for (int y = 0; y < f.height(); y += 16)
                for (int x = 0; x < f.width(); x += 16)
                    if (qGray(f.pixel(x, y)) > 40) return true;
            return false;
        });
    }

    const LiveBuild& build() { return *session->liveBuild(); }
    // The first channel whose quality set holds at least n variants.
    std::optional<LiveGroup> channelWithVariants(std::size_t n) {
        for (const auto& [cat, groups] : build().byCategory)
            for (const LiveGroup& g : groups)
                if (build().setOf(g).variants.size() >= n) return g;
        return std::nullopt;
    }
    bool logged(const QString& part) const {
        for (const AppLogEvent& e : log.events())
            if (e.where == QLatin1String("live") && e.msg.contains(part)) return true;
        return false;
    }
    QStringList texts() { return t->texts(ui::Finder::byKey("live")); }
};

}  // namespace live_testing
