// The real program against hostile peers: a panel whose list names and messages carry markup,
// control characters, right-to-left text and 100 KB texts; a provider with one category of
// 200,000 channels, names of 10,000 characters and guide titles that are not base64. The
// program shows them and keeps answering keys; afterwards the files it wrote, the error log
// with a failed stream's entry among them, hold none of the account's secrets. (How long its
// frames take over such texts: bench/live_screen_bench with KORVANE_BENCH_HOSTILE=1.)
#include "real_window.h"

namespace {

constexpr const char* kUser = "kv-viewer-4821";
constexpr const char* kPass = "S3cr3t-Pa55w0rd";

class HostilePeers : public RealWindow {
public:
    sample_provider::CatalogueShape shape;

    sample_provider::Options providerOptions() const override {
        sample_provider::Options po;
        po.username = kUser;
        po.password = kPass;
        po.shape = shape;
        return po;
    }

    void SetUp() override {
        shape.live = 40;
        shape.vod = 30;
        shape.series = 10;
        configure(shape);
        RealWindow::SetUp();
    }
    virtual void configure(sample_provider::CatalogueShape&) {}

    // The live page: OK on home's first card, a live channel; true once the preview plays it.
    bool openLive() {
        key(QStringLiteral("Return"));
        const double k = kWindow.width() / 1920.0;
        const QRect preview(int(1220 * k), int(200 * k), int(600 * k), int(280 * k));
        return waitUntil([&] { return pictureShare(picture(), preview) > 0.3 || app.state() != QProcess::Running; }, 60000, 150) &&
               app.state() == QProcess::Running;
    }

    // Each key changes the window's picture, and the program still runs.
    void keysAnswer(const QStringList& keys) {
        for (const QString& k : keys) {
            const QImage before = picture();
            key(k);
            EXPECT_TRUE(waitForChange(before, 20000)) << k.toStdString() << " changed nothing";
            ASSERT_EQ(app.state(), QProcess::Running) << "the program ended after " << k.toStdString();
        }
    }
};

class HostileProvider : public HostilePeers {
public:
    void configure(sample_provider::CatalogueShape& s) override {
        s.live = 200000;
        s.oneLiveCategory = true;
        s.hostileNames = true;
        s.plainGuide = true;
    }
};

}  // namespace

TEST_F(HostilePeers, PanelTextsWithMarkupControlsRightToLeftAnd100KbLeaveTheProgramWhole) {
    // The hostile messages themselves are checked on the home page headless: here they are left
    // out, since telling a message over the home page from the page fading in is not reliable
    // from the window's pixels.
    panel->setDeviceAnswer(quiet(sample_panel::SamplePanel::hostileDeviceAnswer(panelOptions)));
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 60000)) << "the hostile answer kept the program from home";
    ASSERT_TRUE(openLive()) << "the live page did not play";
    // A channel whose stream is missing: its failure goes to the error log, with its address.
    const QString store = dir.filePath(QStringLiteral("prefs.sqlite"));
    const QString logBefore = Store(store).getText(QStringLiteral("app_log_queue")).value_or(QString());
    provider->setFault("stream", sample_provider::parseFault("404"));
    keysAnswer({QStringLiteral("Down")});
    EXPECT_TRUE(waitUntil([&] { return Store(store).getText(QStringLiteral("app_log_queue")).value_or(QString()) != logBefore; }, 90000, 200))
        << "the failed stream was not logged";
    provider->clearFaults();
    keysAnswer({QStringLiteral("Escape")});
    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 20000));
    expectNoSecretsWritten();
}

TEST_F(HostileProvider, OneCategoryOf200000ChannelsLongNamesAndPlainGuideTitlesAreBrowsable) {
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 180000)) << "the catalogue did not lead home";
    ASSERT_TRUE(openLive()) << "the live page did not play";
    // The page opens on the category of all 200,000 channels with the focus on the playing
    // channel: down past a 10,000-character name (the tenth), to full screen with the
    // channel's programme, and back.
    QStringList keys;
    for (int i = 0; i < 10; ++i) keys << QStringLiteral("Down");
    keysAnswer(keys);
    keysAnswer({QStringLiteral("Right"), QStringLiteral("Return"), QStringLiteral("Escape")});
    EXPECT_GT(provider->requests("get_short_epg"), 0) << "no guide was asked for";
    EXPECT_EQ(app.state(), QProcess::Running);
    expectNoSecretsWritten();
}
