// The roads a user takes through the real program in a real window, from the home page: live
// television, a channel's guide and a programme of yesterday, settings, leaving. Keys come
// from outside; what the window shows is checked in its pixels and against the pages drawn
// headless.
#include "e2e/real_window.h"

#include "platform/ui/ui.h"
#include "ui/screens/guide/epg_screen.h"
#include "ui/screens/settings/settings_screen.h"

using namespace std::chrono_literals;

namespace {

// The live page's preview window and the middle of a full-screen picture.
const QRect kPreview = design(1220, 200, 600, 280);
const QRect kMiddle = design(120, 240, 1000, 600);
// The live page's category column.
const QRect kCategories = design(72, 240, 400, 640);
// Where the PIN pad shows over the settings page.
const QRect kPinPad = design(585, 156, 765, 774);
// The pad's line that names the step.
const QRect kPinStep = design(640, 280, 620, 60);
// The channel column, the preview's information under it, the typed number's box.
const QRect kChannels = design(504, 220, 660, 500);
const QRect kPreviewInfo = design(1200, 520, 648, 240);
const QRect kDigits = design(1520, 140, 328, 120);
// The full-screen display's channel: logo, number, name.
const QRect kOsdInfo = design(40, 640, 900, 130);

// The guide reaches yesterday, where its programmes can be played as catch-up.
class Roads : public RealWindow {
public:
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po = RealWindow::providerOptions();
        po.shape.guideDayBack = true;
        return po;
    }
};

TEST_F(Roads, LeavingAsksOnHomeAndYesEndsWithZeroWithThePreferencesOnDisk) {
    ASSERT_NO_FATAL_FAILURE(home());
    const QImage onHome = picture();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForChange(onHome)) << "Back on home opened no question";
    keep(QStringLiteral("exit-question"));
    // The question darkens the page under it and "Stay here" has the focus: Right, then OK
    // on the other answer.
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(15000)) << "the program did not leave";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // The store on disk holds the device and its list, flushed (no write-ahead left over).
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("prefs.sqlite-wal"))).size(), 0);
    auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    EXPECT_FALSE(prefs->deviceKey().isEmpty());
    EXPECT_FALSE(prefs->playlistId().isEmpty());
}

TEST_F(Roads, LiveTabCategoryPreviewFullScreenZapNumberQualityAndBackHome) {
    ASSERT_NO_FATAL_FAILURE(home());
    // The home tab has the focus over the first row's card: Up, Right to the live tab, OK.
    key(QStringLiteral("Up"));
    key(QStringLiteral("Right"));
    keep(QStringLiteral("live-tab"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kPreview)) << "the live page's preview never showed a picture";
    keep(QStringLiteral("live-page"));
    EXPECT_GT(differenceIn(picture(), expectedHome(), kHomeTabs), 4.0) << "the home tabs are still shown";

    // The category of the playing channel has the focus. Right puts it on the channel, OK
    // opens it full screen.
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle, 15000)) << "full screen showed no picture";
    keep(QStringLiteral("live-full"));

    // The channel comes in two qualities, FHD and HD, and plays in HD: Right puts the focus
    // on the playing one in the display's row, Left on the other, OK plays it.
    {
        const int opened = provider->requests("stream");
        key(QStringLiteral("Right"));
        key(QStringLiteral("Left"));
        keep(QStringLiteral("live-quality"));
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitUntil([&] { return provider->requests("stream") > opened; })) << "the quality change opened nothing";
        EXPECT_TRUE(waitPicture(kMiddle, 15000)) << "no picture in the other quality";
    }

    // Back takes the focus off the row, Back again leaves for the page; Left to the
    // categories, Down to the next one: its channels show.
    back();
    back();
    ASSERT_TRUE(waitPicture(kPreview, 15000)) << "Back did not return to the page's preview";
    ASSERT_TRUE(waitNoPicture(kMiddle)) << "full screen did not close";
    const QImage before = picture();
    key(QStringLiteral("Left"));
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), before, kChannels) > 1.0; })) << "the category's channels did not show";
    keep(QStringLiteral("live-category"));

    // Right puts the focus on its first channel, which the preview then plays (its name and
    // guide replace the other's).
    const int streams = provider->requests("stream");
    key(QStringLiteral("Right"));
    ASSERT_TRUE(waitUntil([&] { return provider->requests("stream") > streams; })) << "the focused channel was not previewed";
    EXPECT_TRUE(waitUntil([&] { return differenceIn(picture(), before, kPreviewInfo) > 1.0; })) << "the preview's information did not change";
    EXPECT_TRUE(waitPicture(kPreview)) << "the channel shows no picture in the preview";
    keep(QStringLiteral("live-preview"));

    // OK on the previewed channel: full screen.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle, 15000)) << "full screen showed no picture";

    // Up and Down zap: each lands on another channel, which plays.
    for (const char* k : {"Up", "Down"}) {
        SCOPED_TRACE(k);
        const int opened = provider->requests("stream");
        const QImage from = picture();
        key(QString::fromLatin1(k));
        EXPECT_TRUE(waitUntil([&] { return provider->requests("stream") > opened; })) << "zapping opened nothing";
        EXPECT_TRUE(waitPicture(kMiddle, 15000)) << "no picture after zapping";
        EXPECT_GT(differenceIn(picture(), from, kOsdInfo), 1.0) << "the display shows the same channel";
        QThread::msleep(500);  // past the zap debounce before the next key
    }
    keep(QStringLiteral("live-zapped"));

    // A typed number shows its box, then opens the category's channel of that number.
    {
        const int opened = provider->requests("stream");
        const double box = pictureShare(picture(), kDigits);
        key(QStringLiteral("1"));
        key(QStringLiteral("6"));
        EXPECT_TRUE(waitUntil([&] { return pictureShare(picture(), kDigits) > box; }, 5000)) << "the typed number was not shown";
        keep(QStringLiteral("live-number"));
        EXPECT_TRUE(waitUntil([&] { return provider->requests("stream") > opened; })) << "the typed number opened nothing";
        EXPECT_TRUE(waitPicture(kMiddle, 15000)) << "no picture on the typed channel";
        keep(QStringLiteral("live-numbered"));
    }

    // Back leaves full screen for the page, Back again goes home.
    back();
    EXPECT_TRUE(waitPicture(kPreview, 15000)) << "Back did not return to the page's preview";
    EXPECT_TRUE(waitNoPicture(kMiddle)) << "full screen did not close";
    keep(QStringLiteral("live-back"));
    back();
    EXPECT_TRUE(waitForHome()) << "Back did not lead home";
    EXPECT_EQ(app.state(), QProcess::Running);
}

// The guide page's title as the headless tester draws it (no programmes: the title is the
// page's own, whatever the channel).
QImage expectedGuide() {
    auto session = referenceSession();
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [] { return std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return ui::ViewPtr(EpgScreen{.group = LiveGroup{.name = QStringLiteral("News")}}); }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    return t.render().convertToFormat(QImage::Format_RGB32);
}
const QRect kGuideTitle = design(168, 40, 560, 56);
// The guide's days and the chosen day's programmes.
const QRect kGuideList = design(72, 176, 1000, 860);
const QRect kFirstDay = design(80, 180, 280, 60);

const QRect kGuideProgrammes = design(404, 176, 700, 860);

TEST_F(Roads, GuideFromTheLivePageYesterdaysProgrammePlaysAsCatchUp) {
    ASSERT_NO_FATAL_FAILURE(home());
    key(QStringLiteral("Up"));
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kPreview)) << "the live page's preview never showed a picture";
    // From the category to the channel, on to the preview's pills: the guide pill.
    key(QStringLiteral("Right"));
    key(QStringLiteral("Right"));
    keep(QStringLiteral("guide-pill-1"));
    key(QStringLiteral("Right"));
    keep(QStringLiteral("guide-pill-2"));
    key(QStringLiteral("Return"));
    const QImage guide = expectedGuide();
    QElapsedTimer t;
    t.start();
    bool shown = false;
    while (!shown && t.elapsed() < 15000) {
        shown = differenceIn(picture(), guide, kGuideTitle) < 3.0;
        if (!shown) QThread::msleep(150);
    }
    ASSERT_TRUE(shown) << "the guide page did not open";
    // The guide opens on today with the running programme in focus; the days begin with
    // yesterday. Left to the days, Up to the first of them: it takes the focus ring (white).
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), guide, kGuideList) > 2.0; })) << "the guide shows no programmes";
    keep(QStringLiteral("guide"));
    key(QStringLiteral("Left"));
    key(QStringLiteral("Up"));
    key(QStringLiteral("Up"));
    ASSERT_TRUE(waitUntil([&] { return brightShare(picture(), kFirstDay) > 0.5; })) << "yesterday did not take the focus";
    keep(QStringLiteral("guide-today"));
    // OK shows yesterday's programmes.
    const QImage onToday = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), onToday, kGuideProgrammes) > 2.0; })) << "yesterday's programmes did not show";
    keep(QStringLiteral("guide-yesterday"));
    // Right to its first programme, ended and inside the catch-up window: OK plays it.
    const int streams = provider->requests("stream");
    key(QStringLiteral("Right"));
    keep(QStringLiteral("guide-programme"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return provider->requests("stream") > streams; })) << "the catch-up stream was not asked for";
    EXPECT_TRUE(waitPicture(kMiddle)) << "the player shows no picture";
    keep(QStringLiteral("guide-catchup"));
}

// The settings page as the headless tester draws it in a language.
QImage expectedSettings(const QString& lang) {
    auto session = referenceSession();
    session->phase = Phase::home;
    const QString was = Strings::lang().value();
    Strings::lang().setValue(lang);
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [] { return std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return ui::ViewPtr(SettingsScreen{}); }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    QImage image = t.render().convertToFormat(QImage::Format_RGB32);
    Strings::lang().setValue(was);
    return image;
}
// The settings page's title, its right-hand panel and the box of the panel's first category.
const QRect kSettingsTitle = design(40, 40, 640, 110);
const QRect kSettingsPanel = design(990, 176, 858, 724);
const QRect kFirstCategoryBox = design(1060, 410, 60, 56);

TEST_F(Roads, SettingsSwitchTheLanguageChangeThePinAndHideACategory) {
    ASSERT_NO_FATAL_FAILURE(home());
    // The live page's categories as they are first, the first of the list's own opened.
    key(QStringLiteral("Up"));
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kPreview)) << "the live page's preview never showed a picture";
    const QImage allCategories = picture();
    back();
    ASSERT_TRUE(waitForHome()) << "Back did not lead home";
    // The top bar, where the live tab keeps the focus: the home tab, three more tabs, search,
    // settings.
    key(QStringLiteral("Left"));
    for (int i = 0; i < 5; ++i) key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    const QImage pt = expectedSettings(QStringLiteral("pt")), en = expectedSettings(QStringLiteral("en"));
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), pt, kSettingsTitle) < 3.0; })) << "the settings page did not open";
    keep(QStringLiteral("settings"));

    // The language item has the focus: OK into its choices, Down to English, OK.
    key(QStringLiteral("Return"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return differenceIn(picture(), en, kSettingsTitle) < 3.0; })) << "the texts did not change to English";
    keep(QStringLiteral("settings-english"));

    // Back to the menu, Down to the parental control, OK into it, OK on the change of PIN:
    // the default PIN, then a new one twice.
    back();
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const QImage beforePad = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(beforePad)) << "the PIN pad did not open";
    keep(QStringLiteral("settings-pin"));
    const QImage padOpen = picture();
    // Each step takes its four digits once the pad has settled; its line then changes.
    for (const char* pin : {"7315", "2468", "2468"}) {
        ASSERT_TRUE(waitStill(kPinPad)) << "the pad did not settle before " << pin;
        const QImage step = picture();
        for (const char* c = pin; *c; ++c) key(QString(QLatin1Char(*c)));
        ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), step, kPinStep) > 2.0; })) << "the PIN pad did not move on after " << pin;
    }
    EXPECT_TRUE(waitUntil([&] { return differenceIn(picture(), padOpen, kPinPad) > 8.0; })) << "the PIN pad did not close";
    keep(QStringLiteral("settings-pin-changed"));

    // Back to the menu, Down to the live categories to hide, OK into them, OK on the first:
    // it is ticked.
    back();
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    // The tick is a small part of the page: the first category's box is compared once the
    // panel has settled, not the whole window, which a late frame of the panel also changes.
    ASSERT_TRUE(waitStill(kSettingsPanel)) << "the categories panel did not settle";
    const QImage unticked = picture();
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return differenceIn(picture(), unticked, kFirstCategoryBox) > 8.0; }, 10000, 100))
        << "the category was not ticked";
    keep(QStringLiteral("settings-hidden"));
    // Back to the menu, Back home, the live tab: the first category is gone from the page.
    back();
    back();
    ASSERT_TRUE(waitForHome(QStringLiteral("en"))) << "Back did not lead home";
    // The settings button keeps the focus: Left past search and two tabs to the live tab.
    for (int i = 0; i < 4; ++i) key(QStringLiteral("Left"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kPreview)) << "the live page's preview never showed a picture";
    EXPECT_GT(differenceIn(picture(), allCategories, kCategories), 1.0) << "the live page still lists the hidden category";
    keep(QStringLiteral("settings-live-without"));

    // After leaving, the store holds English and the new PIN.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
    EXPECT_EQ(prefs->lang(), QStringLiteral("en"));
    EXPECT_TRUE(prefs->checkParentalPin(QStringLiteral("2468")));
}

}  // namespace
