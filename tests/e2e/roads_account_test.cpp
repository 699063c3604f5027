// The roads of a user's own device and account through the real program in a real window: the
// first start on a new device with a list of 100,000 titles, the watch history cleared and the
// list removed from the settings, and an update taken from the panel over https. Keys come from
// outside; what the window shows is checked in its pixels and against the pages drawn headless.
#include "e2e/real_window.h"

#include "core/catalog/list_cache.h"
#include "platform/crypto/crypto.h"
#include "platform/ui/ui.h"
#include "support/sample_panel_tls.h"
#include "ui/update/update.h"

#include <QSemaphore>

using namespace std::chrono_literals;

namespace {

// The middle of a full-screen picture.
const QRect kMiddle = design(120, 240, 1000, 600);
// The home page's first row: its title and the top of its cards.
const QRect kFirstRow = design(60, 620, 1000, 120);

// The folder name of the sample list's cache and the scope of its entries in the store.
QString listKeyOf(const sample_panel::SamplePanel& panel) {
    const QString url = QString::fromStdString(panel.deviceAnswer()["urls"][0]["url"].get<std::string>());
    return list_cache::listKey(XtreamLogin::fromUrl(url).value_or(XtreamLogin{}));
}

// The boot screen as the headless tester draws it with the given steps reported; the rectangle
// of the checklist's values of the named steps goes to values.
QImage expectedBoot(const std::map<QString, QString>& steps, const QStringList& named, QRect* values) {
    auto session = referenceSession();
    session->phase = Phase::boot;
    session->steps = steps;
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [] { return std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return ui::ViewPtr(BootScreen{}); }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    QRectF all;
    for (const QString& step : named) all |= t.rect(ui::Finder::byKey(ui::Key(QStringLiteral("boot-value-") + step)));
    *values = all.toAlignedRect();
    QImage image = t.render().convertToFormat(QImage::Format_RGB32);
    session->steps.clear();
    return image;
}

// ---- the first start

// A list of 100,000 titles: 2,000 channels, 80,000 films, 18,000 series.
class FirstStart : public RealWindow {
public:
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po;
        po.shape.live = 2000;
        po.shape.vod = 80000;
        po.shape.series = 18000;
        return po;
    }
};

TEST_F(FirstStart, ActivatedOnThePanelTheBootScreenCountsAListOf100000TitlesThenHome) {
    // A new device: no list yet, the entry screen shows the device's way in.
    withoutList(false);
    startProgram();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForScreen(QStringLiteral("EntryScreen"))) << "no entry screen on a new device";
    keep(QStringLiteral("first-entry"));

    // The list is added on the panel's site; OK on the focused button asks again. The
    // categories of the series come late: the checklist stays on the counts of the channels,
    // films and series meanwhile.
    withList();
    provider->setFault("get_series_categories", sample_provider::parseFault("delay:8000x1"));
    const sample_provider::Options po = providerOptions();
    const QStringList counted = {QStringLiteral("live"), QStringLiteral("movies"), QStringLiteral("series")};
    auto stepsOf = [](int live, int films, int series) {
        return std::map<QString, QString>{{QStringLiteral("server"), QStringLiteral("connected")},
                                          {QStringLiteral("live"), QString::number(live)},
                                          {QStringLiteral("movies"), QString::number(films)},
                                          {QStringLiteral("series"), QString::number(series)}};
    };
    QRect values, otherValues;
    const QImage counts = expectedBoot(stepsOf(po.shape.live, po.shape.vod, po.shape.series), counted, &values);
    // The same rows with other counts: the comparison tells them apart.
    const QImage otherCounts = expectedBoot(stepsOf(po.shape.live + 1, po.shape.vod - 1, po.shape.series + 1), counted, &otherValues);
    const QRect rows = (values | otherValues).adjusted(-4, -4, 4, 4);
    ASSERT_FALSE(values.isEmpty()) << "the checklist shows no values";
    const double apart = differenceIn(counts, otherCounts, rows);
    ASSERT_GT(apart, 1.0) << "the rows do not show the counts";
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForScreen(QStringLiteral("BootScreen"), 10000)) << "the boot screen did not show";
    double nearest = 255;
    EXPECT_TRUE(waitUntil([&] {
        nearest = std::min(nearest, differenceIn(picture(), counts, rows));
        return nearest < apart / 3;
    }, 60000, 100)) << "the checklist never showed 2.000 channels, 80.000 films and 18.000 series (nearest "
                    << nearest << ", other counts at " << apart << ")";
    keep(QStringLiteral("first-boot-counts"));

    EXPECT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 60000)) << "the catalogue did not lead home";
    keep(QStringLiteral("first-home"));
    EXPECT_GE(panel->hits("/playlist_information").size(), 2u);
    // The list's catalogue is kept on disk for the next start.
    EXPECT_TRUE(waitUntil([&] { return !QDir(dir.filePath(QStringLiteral("lists/") + listKeyOf(*panel))).isEmpty(); }))
        << "no cache of the list was written";
}

// ---- the history and the list in the settings

// Films of a minute: one watched for some seconds and left is kept to be resumed.
class AccountRoads : public RealWindow {
public:
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po = RealWindow::providerOptions();
        po.filmSeconds = 60;
        return po;
    }
};

TEST_F(AccountRoads, SettingsClearTheWatchHistoryThenRemoveTheListBackToTheEntryScreen) {
    const QString scope = listKeyOf(*panel);
    const QString storeFile = dir.filePath(QStringLiteral("prefs.sqlite"));
    auto history = [&] {
        auto prefs = AppPrefs::create(std::make_unique<Store>(storeFile));
        prefs->listScope = scope;
        return prefs->history();
    };
    const QRect whole(QPoint(0, 0), kWindow);
    // Up to the top bar from anywhere on home, then Down to the first row's card.
    auto toFirstRow = [&] {
        for (int i = 0; i < 5; ++i) key(QStringLiteral("Up"));
        EXPECT_TRUE(waitStill(whole));
        key(QStringLiteral("Down"));
        EXPECT_TRUE(waitStill(whole));
    };
    // The settings from the first row's first card: up to the home tab, then past three tabs
    // and search to the settings button.
    auto openSettings = [&] {
        key(QStringLiteral("Up"));
        EXPECT_TRUE(waitStill(whole));
        for (int i = 0; i < 5; ++i) key(QStringLiteral("Right"));
        EXPECT_TRUE(waitStill(whole));
        const QImage onHome = picture();
        key(QStringLiteral("Return"));
        // Keys reach the page once it has opened.
        return waitForChange(onHome) && waitStill(whole);
    };
    // Down to the settings item of the given place in the menu (each move once the page has
    // settled from the last), OK into its panel.
    auto openItem = [&](int place) {
        for (int i = 0; i < place; ++i) {
            key(QStringLiteral("Down"));
            EXPECT_TRUE(waitStill(whole));
        }
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitStill(whole));
    };
    // The question's answers: "Cancel" has the focus, the other one goes on.
    auto answerYes = [&](const QImage& before) {
        if (!waitForChange(before) || !waitStill(whole)) return false;
        key(QStringLiteral("Right"));
        key(QStringLiteral("Return"));
        return true;
    };

    ASSERT_NO_FATAL_FAILURE(home());
    toFirstRow();
    const QImage unwatched = picture();
    keep(QStringLiteral("account-home"));

    // Down to the films row, OK on its first card: the film's details with Watch in focus; OK
    // plays it full screen.
    key(QStringLiteral("Down"));
    const QImage onFilms = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(onFilms)) << "the film's details did not open";
    keep(QStringLiteral("account-details"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle)) << "the film shows no picture";
    keep(QStringLiteral("account-playing"));
    // Past the first seconds, which are not remembered, then Back to the details and home.
    QThread::sleep(8);
    back();
    ASSERT_TRUE(waitNoPicture(kMiddle)) << "the player did not close";
    ASSERT_TRUE(waitUntil([&] { return history().size() == 1; })) << "the film was not stored as watched";
    back();
    ASSERT_TRUE(waitForHome()) << "Back did not lead home";
    // The film is in a row of its own on top: continue watching.
    toFirstRow();
    EXPECT_GT(differenceIn(picture(), unwatched, kFirstRow), 3.0) << "no continue-watching row on home";
    keep(QStringLiteral("account-continue"));

    // The settings, Down to the history, OK into it; the filter "all" has the focus, Down to
    // the button that clears it all, OK, and yes to the question.
    ASSERT_TRUE(openSettings()) << "the settings did not open";
    openItem(6);
    key(QStringLiteral("Down"));
    keep(QStringLiteral("account-history"));
    const QImage beforeClear = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(answerYes(beforeClear)) << "the question to clear the history did not open";
    EXPECT_TRUE(waitUntil([&] { return history().empty(); })) << "the store still holds the watched film";
    keep(QStringLiteral("account-history-cleared"));
    // Back to the menu and home: the continue-watching row is gone.
    back();
    back();
    ASSERT_TRUE(waitForHome()) << "Back did not lead home";
    toFirstRow();
    EXPECT_LT(differenceIn(picture(), unwatched, kFirstRow), 1.5) << "home still shows the continue-watching row";
    keep(QStringLiteral("account-home-cleared"));

    // The settings again, Down to the account, OK into it: past the copy and update buttons to
    // the removal of the list, OK, and yes to the question.
    ASSERT_TRUE(openSettings()) << "the settings did not open";
    openItem(8);
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    keep(QStringLiteral("account-remove"));
    const QImage beforeRemove = picture();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(answerYes(beforeRemove)) << "the question to remove the list did not open";
    EXPECT_TRUE(waitForScreen(QStringLiteral("EntryScreen"))) << "removing the list did not lead to the entry screen";
    keep(QStringLiteral("account-entry"));
    EXPECT_EQ(panel->hits("/playlist_remove").size(), 1u);

    // The list's catalogue is gone from disk, and no value of the store names its address
    // (the store keeps the chosen list's panel id alone, as a preference).
    EXPECT_TRUE(waitUntil([&] { return !QDir(dir.filePath(QStringLiteral("lists/") + scope)).exists(); }))
        << "the list's cache is still on disk";
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(15000));
    Store store(storeFile);
    const QString address = QString::fromStdString(provider->baseUrl());
    for (const QString& k : store.keys()) {
        const auto value = store.get(k);
        if (value && std::holds_alternative<QString>(*value)) {
            EXPECT_FALSE(std::get<QString>(*value).contains(address)) << "the store's " << k.toStdString() << " names the list";
        }
    }
    EXPECT_TRUE(history().empty());
}

// ---- the update

// The panel behind TLS in a thread of its own (the test's thread waits on the window), its
// answers paced so that a download takes seconds.
class TlsPanel : public QThread {
public:
    TlsPanel(quint16 target, qint64 pace) : _target(target), _pace(pace) {}
    ~TlsPanel() override {
        quit();
        wait();
    }
    // Starts the relay; false when it could not listen.
    bool begin() {
        start();
        _ready.acquire();
        return _ok;
    }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(_port); }
    QString certificateFile() const { return _cert; }

protected:
    void run() override {
        testing_support::TlsRelay relay(_target, _pace);
        _ok = relay.ok();
        _port = relay.port();
        _cert = relay.certificateFile();
        _ready.release();
        if (_ok) exec();
    }

private:
    quint16 _target;
    qint64 _pace;
    QSemaphore _ready;
    bool _ok = false;
    quint16 _port = 0;
    QString _cert;
};

// The prompt of an update offer as the headless tester draws it; the rectangle of its title
// goes to title.
QImage expectedPrompt(const AppUpdate& offer, QRect* title) {
    auto session = referenceSession();
    session->updateOffer.setValue(std::make_shared<const AppUpdate>(offer));
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [session] {
            return std::make_shared<ui::PageRoute>([session](ui::BuildContext&) {
                return ui::ViewPtr(UpdateHost{.offer = &session->updateOffer,
                                              .actionsFor = [](const AppUpdate&) { return UpdateActions{.restartsApp = true}; },
                                              .child = ui::SizedBox{}});
            });
        }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    *title = t.rect(ui::Finder::byKey(ui::Key(QStringLiteral("update-title")))).toAlignedRect();
    QImage image = t.render().convertToFormat(QImage::Format_RGB32);
    session->updateOffer.setValue(nullptr);
    return image;
}

// A setup program for this host, padded to some megabytes: it writes its arguments one a line
// beside itself.
QByteArray setupScript() {
    QByteArray s = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args.txt.tmp\"\n"
                   "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\nexit 0\n";
    const QByteArray line = "# padding line of the setup program, which a download takes in many chunks\n";
    while (s.size() < 6 * 1024 * 1024) s += line;
    return s;
}

// The length of the longest row of the accent that fills a progress bar within a band.
int accentLength(const QImage& image, const QRect& band) {
    int longest = 0;
    for (int y = band.top(); y <= band.bottom() && y < image.height(); ++y) {
        int n = 0;
        for (int x = band.left(); x <= band.right() && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - 0x2E) < 24 && std::abs(qGreen(p) - 0x7B) < 24 && qBlue(p) > 220;
        }
        longest = std::max(longest, n);
    }
    return longest;
}

class UpdateRoad : public RealWindow {
public:
    std::unique_ptr<TlsPanel> tls;
    QTemporaryDir trust;  // the trust store the program sees: the relay's certificate alone

    void SetUp() override {
        RealWindow::SetUp();
        if (HasFatalFailure()) return;
        // The program takes updates only from a panel it reaches over https and whose
        // certificate the system's trust store holds. It runs in a mount namespace of its own
        // whose store is a folder holding the test certificate; nothing outside it changes.
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "no mount namespace can be made here (unshare -m)";
        tls = std::make_unique<TlsPanel>(quint16(panel->port()), 1536 * 1024);
        ASSERT_TRUE(tls->begin()) << "the TLS relay did not start";
        QProcess hash;
        hash.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"),
                                               QStringLiteral("-in"), tls->certificateFile()});
        ASSERT_TRUE(hash.waitForFinished(10000) && hash.exitCode() == 0);
        const QString name = QString::fromLatin1(hash.readAllStandardOutput()).trimmed() + QStringLiteral(".0");
        ASSERT_TRUE(QFile::copy(tls->certificateFile(), trust.filePath(name)));
        launcher = {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind '%1' /etc/ssl/certs && exec \"$0\"").arg(trust.path())};
    }
};

TEST_F(UpdateRoad, AnOfferFromThePanelDownloadsWithProgressStartsTheInstallerAndTheProgramEndsWithZero) {
    const QByteArray bytes = setupScript();
    const QString path = panel->serveFile(QStringLiteral("korvane-setup.exe"), bytes);
    const Json offer = Json::object({{"version", "2.1.0"},
                                     {"build", 21},
                                     {"size", bytes.size()},
                                     {"sha256", crypto::sha256(bytes).toHex().toStdString()},
                                     {"path", path.toStdString()},
                                     {"notes", "Guia novo e mais rápido"}});
    panel->setUpdateOffer(offer);
    QRect title;
    const QImage prompt = expectedPrompt(*AppUpdate::fromJson(offer), &title);
    ASSERT_FALSE(title.isEmpty());

    startProgram({{QStringLiteral("KORVANE_PANEL_BASES"), tls->base()}});
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return differenceIn(picture(), prompt, title) < 3.0; }, 60000, 150))
        << "the window never showed the offer of 2.1.0";
    keep(QStringLiteral("update-offer"));
    EXPECT_FALSE(panel->hits("/app_update").empty());

    // OK on the focused "Update now": the download, its bar filling as it goes, then the
    // installer's start and the end of the program.
    key(QStringLiteral("Return"));
    const QString updates = dir.filePath(QStringLiteral("updates"));
    // The bar lies under the title and the notes, across the prompt.
    const QRect band(title.left(), title.bottom(), design(0, 0, 840, 0).width(), design(0, 0, 0, 150).height());
    std::vector<int> filled;
    while (app.state() == QProcess::Running && !QFile::exists(updates + QStringLiteral("/args.txt")) && filled.size() < 600) {
        const QImage now = picture();
        if (!now.isNull()) filled.push_back(accentLength(now, band));
        if (filled.size() == 4) keep(QStringLiteral("update-downloading"));
        QThread::msleep(100);
    }
    // Some picture shows the bar partly filled, a later one fuller.
    bool grew = false;
    for (std::size_t i = 0; i < filled.size() && !grew; ++i)
        for (std::size_t j = i + 1; j < filled.size() && !grew; ++j) grew = filled[i] > 0 && filled[i] * 5 < filled[j] * 4;
    EXPECT_TRUE(grew) << "the bar did not fill as the download went: " << testing::PrintToString(filled);
    ASSERT_TRUE(app.waitForFinished(30000)) << "the program did not end after the installer's start";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // The installer: the verified file of the updates folder, started with its four arguments.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(updates + QStringLiteral("/args.txt")); }, 15000)) << "the installer did not run";
    QFile args(updates + QStringLiteral("/args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/CLOSEAPPLICATIONS"),
                           QStringLiteral("/NORESTARTAPPLICATIONS")}));
    QFile held(updates + QStringLiteral("/2.1.0-any.exe"));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    EXPECT_EQ(crypto::sha256(held.readAll()), crypto::sha256(bytes));
    EXPECT_FALSE(panel->fileRequests().empty());
}

}  // namespace
