// The real program in a real window: Xvfb, the sample panel and provider on 127.0.0.1, the
// korvane binary, pictures taken from outside (ImageMagick's import) and keys sent from
// outside (xdotool through the X test extension). Which screen the window shows is told by
// comparing its picture with the screens drawn by the headless tester. The pictures of a
// failed run stay in the build folder (tests/e2e/window-shots).
#include "real_window.h"

#include <QThread>

namespace {


TEST_F(RealWindow, ShowsThePhaseReachedAsksBeforeLeavingAndFlushesOnTheWayOut) {
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"))) << "the window never showed the home screen";

    // Not blank: the page's bar and rows are drawn over its background.
    const QImage now = picture();
    int bright = 0;
    for (int y = 0; y < now.height(); y += 2)
        for (int x = 0; x < now.width(); x += 2) bright += qGray(now.pixel(x, y)) > 128;
    EXPECT_GT(bright, 50);

    // Nothing changes on an idle page: no frames, next to no processor time.
    const double before = cpuSeconds();
    QThread::sleep(3);
    const double used = cpuSeconds() - before;
    EXPECT_LT(used, 0.6) << "an idle page kept the processor busy";
    const QImage home = picture();

    // Back on a phase screen opens the exit question; "Stay here" (the focused answer) keeps
    // the program running on the same screen.
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForChange(home)) << "Back opened nothing";
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 10000)) << "the exit question did not close";
    QThread::msleep(500);
    EXPECT_EQ(app.state(), QProcess::Running);

    // Leaving through the question ends the program with 0 and leaves the store whole.
    QThread::msleep(400);  // past the Back debounce
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForChange(home));
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(10000)) << "the program did not leave";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("prefs.sqlite-wal"))).size(), 0) << "the store was not flushed";
}

// The first start by MAC, through the boot screen's counts to home, is the first road of
// roads_account_test.cpp.

TEST_F(RealWindow, PartnerSignInShowsTheWrongPasswordThenTakesTheRightOne) {
    withoutList(true);
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("EntryScreen")));
    // The partner's answer brings the list.
    withList();
    const QImage before = picture();
    ASSERT_EQ(errorPixels(), 0);
    // Code, user and a wrong password, each field's Return moving on; the last signs in.
    type(QStringLiteral("demo"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("user"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("wrong"));
    key(QStringLiteral("Return"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 && errorPixels() < 200) QThread::msleep(200);
    EXPECT_GE(errorPixels(), 200) << "no error line";
    EXPECT_EQ(panel->hits("/partner_login").size(), 1u);
    // The focus is on the password field: the right password replaces the wrong one there.
    for (int i = 0; i < 5; ++i) key(QStringLiteral("BackSpace"));
    type(QStringLiteral("pass"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 30000)) << "the right password did not lead home";
    EXPECT_EQ(panel->hits("/partner_login").size(), 2u);
}

TEST_F(RealWindow, EachFailureShowsItsIssueScreenAndTryAgainWorksOnceItIsGone) {
    const struct {
        const char* name;
        std::function<void(RealWindow&)> fault, mend;
        Look look;
    } cases[] = {
        {"panel refuses the device",
         [](RealWindow& w) { w.panel->setPersistent("/playlist_information", sample_panel::Answer::error("device_blocked")); },
         [](RealWindow& w) { w.panel->clearScripts(); },
         {.phase = Phase::network}},
        {"provider refuses the account", [](RealWindow& w) { w.provider->setAccount("refused"); },
         [](RealWindow& w) { w.provider->setAccount("active"); }, {.phase = Phase::listIssue, .reason = QStringLiteral("refused")}},
        {"account expired", [](RealWindow& w) { w.provider->setAccount("expired"); },
         [](RealWindow& w) { w.provider->setAccount("active"); }, {.phase = Phase::listIssue, .reason = QStringLiteral("expired")}},
        {"provider down",
         [](RealWindow& w) {
             Json d = w.panel->deviceAnswer();
             d["urls"][0]["url"] = QStringLiteral("http://127.0.0.1:%1/get.php?username=user&password=pass")
                                       .arg(testing_support::refusedPort()).toStdString();
             w.panel->setDeviceAnswer(d);
             w.panel->setRouteAnswer(Json::object({{"status", "error"}}));
         },
         [](RealWindow& w) { w.withList(); }, {.phase = Phase::listIssue, .reason = QStringLiteral("down")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(*this);
        startProgram();
        ASSERT_FALSE(window.isEmpty());
        EXPECT_TRUE(waitForIssue(c.look)) << "not the issue screen of " << c.name;
        c.mend(*this);
        key(QStringLiteral("Return"));  // "Try again" has the focus
        EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 30000)) << "Try again did not lead home";
        app.kill();
        app.waitForFinished(3000);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(RealWindow, AnEngineThatCannotStartShowsALineAndCloses) {
    startProgram({{QStringLiteral("LIBMPV_LIBRARY_PATH"), dir.filePath(QStringLiteral("missing/libmpv.so"))}});
    ASSERT_FALSE(window.isEmpty());
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(app_start::engineFailurePage());
    EXPECT_LE(waitFor(t.render().convertToFormat(QImage::Format_RGB32)), 1.0);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_TRUE(app.readAllStandardError().contains("media engine"));
}

}  // namespace


TEST_F(RealWindow, LiveTvPlaysInThePreviewAndFullScreenZapsAndRecoversFromAStall) {
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"))) << "the window never showed the home screen";
    // The window's own size: the 1920 x 1080 design is drawn scaled.
    const QSize size(1280, 720);
    // The home page opens with the first card of its first row, a live channel: OK opens
    // live television on it.
    key(QStringLiteral("Return"));
    // The preview window of 1920 x 1080 design units at (1200, 140, 648, 364).
    const double k = 1280.0 / 1920;
    const QRect preview(int(1220 * k), int(200 * k), int(600 * k), int(280 * k));
    auto waitPicture = [&](const QRect& r, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (pictureShare(picture(), r) > 0.3) return true;
            QThread::msleep(150);
        }
        return false;
    };
    ASSERT_TRUE(waitPicture(preview, 20000)) << "the preview never showed the channel's picture";
    // Opened on a channel, the page has its row in focus: OK on it opens full screen.
    key(QStringLiteral("Return"));
    const QRect middle(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 4);
    ASSERT_TRUE(waitPicture(middle, 10000)) << "full screen showed no picture";
    QFile::copy(dir.filePath(QStringLiteral("shot.png")), kShots + QStringLiteral("/live-full.png"));

    // Up and Down zap; the next channel plays.
    key(QStringLiteral("Up"));
    QThread::msleep(1000);
    key(QStringLiteral("Down"));
    QThread::msleep(600);
    EXPECT_TRUE(waitPicture(middle, 15000)) << "no picture after zapping";

    // A typed number shows its box at the top right before it commits.
    const QRect digits(size.width() - int(400 * k), int(140 * k), int(328 * k), int(120 * k));
    const double before = pictureShare(picture(), digits);
    key(QStringLiteral("1"));
    QThread::msleep(200);
    const double after = pictureShare(picture(), digits);
    QFile::copy(dir.filePath(QStringLiteral("shot.png")), kShots + QStringLiteral("/live-typed-number.png"));
    EXPECT_GT(after, before) << "the typed number was not shown";
    QThread::msleep(2000);

    // The provider stalls every stream: after 20 s of buffering the channel reconnects and
    // plays again once the stall ends, within the 60 s budget.
    ASSERT_TRUE(waitPicture(middle, 15000));
    const int requests = provider->requests("stream");
    provider->setLiveStall(true);
    QThread::sleep(22);
    EXPECT_GT(provider->requests("stream"), requests) << "no reconnect after 20 s of stall";
    QFile::copy(dir.filePath(QStringLiteral("shot.png")), kShots + QStringLiteral("/live-reconnecting.png"));
    provider->setLiveStall(false);
    // Playing again: the picture moves (the test source counts the seconds).
    QElapsedTimer moving;
    moving.start();
    bool moved = false;
    QImage last = picture();
    while (!moved && moving.elapsed() < 30000) {
        QThread::msleep(1500);
        const QImage now = picture();
        moved = pictureShare(now, middle) > 0.3 && testing_support::meanDifference(now, last) > 1.0;
        last = now;
    }
    EXPECT_TRUE(moved) << "the stream did not play again after the stall";
    QFile::copy(dir.filePath(QStringLiteral("shot.png")), kShots + QStringLiteral("/live-recovered.png"));
    EXPECT_EQ(app.state(), QProcess::Running);
}
