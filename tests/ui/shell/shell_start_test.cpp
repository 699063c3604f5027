// The start-up's order, its stop after an engine that cannot start, and the folder it falls
// back from, with the real preference store, session and views.
#include "app/prefs.h"
#include "platform/media/media_log.h"
#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/player_backend.h"
#include "platform/store/store.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/tester.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/strings.h"
#include "ui/shell/app_start.h"
#include "ui/shell/krv_app.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace std::chrono_literals;

namespace {

// Runs the start-up with real preferences and a real session, while the engine, the window and the
// session's start are replaced by steps that do nothing or record what they were given. A test
// changes the fields or single steps before it calls start.
class StartUp : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppLog log;
    QStringList trace;
    ui::ViewPtr shown;
    int prefsLoads = 0;
    std::shared_ptr<AppSession> startedSession;
    PlatformInfo platform;

    // Puts back process-wide state that an earlier test may have changed. The television test, for
    // one, leaves the image cache limited to 400 entries.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform = PlatformInfo::current();
        // Fixed here so that the result does not depend on the machine running the test.
        platform.isTv = false;
        TvKeys::resetForTests();
        Strings::lang().setValue(QStringLiteral("pt"));
        ui::ImageCache::shared().setMaxCount(ui::ImageCache::kDefaultMaxCount);
        ui::ImageCache::shared().setMaxBytes(ui::ImageCache::kDefaultMaxBytes);
    }
    void TearDown() override {
        // The hooks were installed for this fixture's log, so they have to go before the log is
        // destroyed with it.
        app_log::removeErrorHooks();
        media_log::setSink(nullptr);  // it wrote to this test's log
        Strings::lang().setValue(QStringLiteral("pt"));
        Strings::tv = false;
    }

    // The steps capture this fixture, so they must not outlive it. Each call returns a fresh set,
    // in which a test can replace one step and keep the others.
    app_start::Steps steps() {
        app_start::Steps s;
        s.initEngine = [] {};
        s.loadPrefs = [this]() -> QCoro::Task<std::shared_ptr<AppPrefs>> {
            ++prefsLoads;
            auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
            // Differs from the pt given in SetUp, so finding en after the start proves that the
            // language came from the preferences.
            prefs->setLang(QStringLiteral("en"));
            co_return prefs;
        };
        // Reads the field when the step runs, so a test can still change the platform after the
        // fixture is set up.
        s.loadPlatform = [this]() -> QCoro::Task<PlatformInfo> { co_return platform; };
        s.supportDir = [this] { return dir.path(); };
        s.show = [this](ui::ViewPtr v) { shown = std::move(v); };
        // Only keeps the session it is given. The real start does not run, so the tests see the
        // session just as the start-up handed it over.
        s.startSession = [this](std::shared_ptr<AppSession> session) { startedSession = std::move(session); };
        // Every run appends to the same list, so a test that starts twice has to clear it in
        // between.
        s.trace = &trace;
        return s;
    }
};

TEST_F(StartUp, RunsEveryStepInOrderAndShowsTheAppBeforeStartingTheSession) {
    const app_start::Started started = testing_support::await(app_start::start(log, steps()));
    // The whole list is compared, so a step added, dropped or moved fails here. Some of the order
    // is forced by the data: the language needs the preferences, and the session needs the cache
    // root.
    EXPECT_EQ(trace, (QStringList{"toolkit", "debug_print", "error_hooks", "engine", "orientation", "immersive", "prefs",
                                  "platform", "cache_root", "lang", "tv", "keys", "session", "idle_hook", "show",
                                  "session_start"}));
    EXPECT_FALSE(started.engineFailed);
    EXPECT_EQ(started.cacheRoot, dir.path() + QStringLiteral("/lists"));
    ASSERT_TRUE(started.session);
    // Compares the pointers: the session that was started is the very one returned, not a second
    // one.
    EXPECT_EQ(startedSession, started.session);
    EXPECT_EQ(started.session->sync->root, started.cacheRoot);
    EXPECT_TRUE(bool(started.session->sync->idleHook));
    EXPECT_EQ(Strings::lang().value(), QStringLiteral("en"));
    EXPECT_FALSE(Strings::tv);
    EXPECT_FALSE(TvKeys::modoControle().value());
    EXPECT_EQ(ui::platform_services::preferredOrientations(), QStringLiteral("landscapeLeft,landscapeRight"));
    EXPECT_TRUE(ui::platform_services::immersive());
    // Away from a television the image cache keeps the toolkit's limits.
    EXPECT_EQ(ui::ImageCache::shared().maxCount(), ui::ImageCache::kDefaultMaxCount);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->type(), typeid(KrvApp));
}

TEST_F(StartUp, ATelevisionLimitsTheImageCacheAndStartsInRemoteMode) {
    platform.isTv = true;
    testing_support::await(app_start::start(log, steps()));
    EXPECT_TRUE(trace.contains(QStringLiteral("image_cache")));
    // This relies on the check above: indexOf gives -1 for a missing entry, which would count as
    // earlier than any position.
    EXPECT_LT(trace.indexOf(QStringLiteral("image_cache")), trace.indexOf(QStringLiteral("keys")));
    EXPECT_EQ(ui::ImageCache::shared().maxCount(), 400);
    // 48 MiB: 48 * 1024 * 1024 = 50331648.
    EXPECT_EQ(ui::ImageCache::shared().maxBytes(), 50331648);
    EXPECT_TRUE(Strings::tv);
    EXPECT_TRUE(TvKeys::modoControle().value());
}

TEST_F(StartUp, AnEngineThatCannotStartIsLoggedAndNothingAfterItRuns) {
    app_start::Steps s = steps();
    // Only the engine step is replaced. The recording steps stay in place, so the checks below can
    // show that none of the later ones was reached.
    s.initEngine = [] { throw PlayerError(QStringLiteral("libmpv could not be loaded")); };
    const app_start::Started started = testing_support::await(app_start::start(log, s));
    EXPECT_TRUE(started.engineFailed);
    // The failure entry takes the place of engine and ends the list, so neither the orientation
    // nor the preferences were touched.
    EXPECT_EQ(trace, (QStringList{"toolkit", "debug_print", "error_hooks", "engine_failed"}));
    EXPECT_EQ(prefsLoads, 0);
    EXPECT_FALSE(started.session);
    EXPECT_FALSE(startedSession);
    ASSERT_FALSE(log.events().empty());
    EXPECT_TRUE(log.events().back().msg.contains(QStringLiteral("libmpv could not be loaded")));

    // The window shows the fixed line in both languages with a way to close, never a blank page.
    ASSERT_TRUE(shown);
    // The view is mounted in a tester of its own, with no session behind it, because the start-up
    // stopped before there was one.
    ui::Tester t({1280, 720});
    t.setRoot(shown);
    EXPECT_EQ(t.count(ui::Finder::byTextContaining(QStringLiteral("reprodutor de v\u00EDdeo"))), 1);
    EXPECT_EQ(t.count(ui::Finder::byTextContaining(QStringLiteral("video player could not start"))), 1);
    EXPECT_EQ(t.count(ui::Finder::byTextContaining(QStringLiteral("Close"))), 1);
}

// libmpv's own error lines are printed where the program runs, scrubbed, and are no events
// of the log: they never take its 30 places or reach the upload (a failed playback is logged
// by the screen that played it).
TEST_F(StartUp, TheMediaEnginesLinesArePrintedScrubbedAndNeverQueued) {
    QStringList printed;
    // Set before the start, so lines printed during the start-up are caught as well.
    log.localPrinter = [&](const QString& line) { printed << line; };
    testing_support::await(app_start::start(log, steps()));
    httplib::Server probe;
    // The system picks a free port, so the test does not depend on a fixed number being unused.
    const int port = probe.bind_to_any_port("127.0.0.1");
    probe.stop();  // nothing listens there
    auto player = std::make_shared<MediaPlayer>();
    // mpv's null audio output, so the test needs no sound device.
    testing_support::await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    bool failed = false;
    auto errors = player->stream().error.listen([&](const QString&) { failed = true; });
    // The address carries a user name and a password in its path, which gives the scrubbing
    // something to remove.
    testing_support::await(player->open(MediaSource{QStringLiteral("http://127.0.0.1:%1/live/alice/s3cret/9.ts").arg(port), {}, {}}));
    // The error notice and the printed line may come in either order, so both are awaited, for up
    // to 15 seconds.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return failed && !printed.isEmpty(); }, 15s));
    // Waits the full 200 ms to collect late lines, so that they are checked as well.
    testing_support::pumpUntil([] { return false; }, 200ms);
    for (const QString& line : printed) {
        // Looks for the password and also for the scheme separator, so a line that hid the
        // password but kept the rest of the address would still fail.
        EXPECT_FALSE(line.contains(QStringLiteral("s3cret")) || line.contains(QStringLiteral("://"))) << line.toStdString();
    }
    for (const AppLogEvent& e : log.events()) EXPECT_NE(e.where, QStringLiteral("media")) << e.msg.toStdString();
    testing_support::await(player->dispose());
}

TEST_F(StartUp, WithoutASupportFolderTheCacheIsOffAndStartUpGoesOn) {
    // Two ways to have no folder: an empty path and a lookup that throws. Both must end the same
    // way.
    for (const auto& folder : std::vector<std::function<QString()>>{
             [] { return QString(); }, []() -> QString { throw std::runtime_error("no home"); }}) {
        // Without this, the session_start left by the first round could satisfy the last check of
        // the second.
        trace.clear();
        app_start::Steps s = steps();
        s.supportDir = folder;
        const app_start::Started started = testing_support::await(app_start::start(log, s));
        EXPECT_EQ(started.cacheRoot, QString());
        ASSERT_TRUE(started.session);
        EXPECT_EQ(started.session->sync->root, QString());
        EXPECT_EQ(trace.last(), QStringLiteral("session_start"));
    }
}

TEST(StartUpFolders, TheListCacheIsTheListsFolderOfTheSupportFolder) {
    EXPECT_EQ(app_start::cacheRootFor(QStringLiteral("/data/korvane")), QStringLiteral("/data/korvane/lists"));
    // An empty support folder must stay empty. Simply appending the name would give /lists, a
    // folder at the file system's root.
    EXPECT_EQ(app_start::cacheRootFor(QString()), QString());
}

}  // namespace
