#pragma once
// The real program in a real window, for the end-to-end tests: Xvfb, the sample panel and
// provider on 127.0.0.1, the korvane binary (optionally started under a launcher such as
// strace), pictures taken from outside (ImageMagick's import) and keys sent from outside
// (xdotool through the X test extension). Which phase screen the window shows is told by
// comparing its picture with the screens drawn by the headless tester. The pictures of a
// failed run stay in the build folder (tests/e2e/window-shots).
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/animation_controller.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/tester.h"
#include "support/image_difference.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"
#include "tools/sample-provider/sample_provider.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/screens/gate/boot_screen.h"
#include "ui/screens/gate/entry_screen.h"
#include "ui/screens/gate/issue_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/shell/app_start.h"
#include "ui/shell/session_scope.h"

#include <QDir>
#include <QDirIterator>
#include <QUrl>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const QString kBin = QStringLiteral(KORVANE_BINARY_DIR "/bin/korvane");
const QString kShots = QStringLiteral(KORVANE_BINARY_DIR "/tests/e2e/window-shots");
constexpr QSize kWindow(1280, 720);

// Runs a short command; its standard output, or none when it failed.
std::optional<QString> run(const QString& program, const QStringList& args, const QString& display, int ms = 10000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(ms) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A session for the pictures of the gate screens, set up as the window's session would be.
std::shared_ptr<AppSession> referenceSession() {
    static QTemporaryDir dir;
    static AppLog log;
    static std::shared_ptr<AppSession> session = AppSession::create(
        dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(),
        AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite")))));
    return session;
}

struct Look {
    Phase phase = Phase::boot;
    QString reason;
    LoginSource source = LoginSource::mac;
    LoginOptions options{.mac = true, .partner = true};
    QString entryMode = QStringLiteral("partner");
};

// A gate screen as the headless tester draws it at the window's size (the opening logo at its
// last frame).
QImage expectedScreen(const Look& look) {
    auto session = referenceSession();
    session->phase = look.phase;
    session->issueReason = look.reason;
    session->loginSource = look.source;
    session->loginOptions = look.options;
    session->entryMode = look.entryMode;
    session->steps.clear();
    session->deviceKey = QStringLiteral("K7Q2M9");
    session->siteUrl = QStringLiteral("http://127.0.0.1/activate");
    ui::ViewPtr screen = look.phase == Phase::boot    ? ui::ViewPtr(BootScreen{})
                         : look.phase == Phase::entry ? ui::ViewPtr(EntryScreen{})
                                                      : ui::ViewPtr(IssueScreen{});
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [screen] { return std::make_shared<ui::PageRoute>([screen](ui::BuildContext&) { return screen; }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    return t.render().convertToFormat(QImage::Format_RGB32);
}

// The device answer without the panel's messages, which the home page would show over itself.
Json quiet(Json answer) {
    answer["messages"] = Json::array();
    return answer;
}

// The home page as the headless tester draws it over one channel of its own: focus is on the
// channel's card and the top bar shows its tabs unfocused, as in the window, whose rows hold
// the sample catalogue instead.
QImage expectedHome() {
    auto session = referenceSession();
    auto catalog = std::make_shared<Catalog>();
    catalog->liveCats = {Category{QStringLiteral("1"), QStringLiteral("News")}};
    catalog->live = {LiveStream{.streamId = QStringLiteral("1"), .name = QStringLiteral("News"), .categoryId = QStringLiteral("1")}};
    session->catalog = catalog;
    session->phase = Phase::home;
    ui::animation::setReducedMotion(true);
    ui::Tester t{QSizeF(kWindow)};
    t.setRoot(SessionScope{.session = session, .child = AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = ui::Navigator{
        .initialRoute = [] { return std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return ui::ViewPtr(HomeScreen{}); }); }}}}}});
    t.pump(1s);
    ui::animation::setReducedMotion(false);
    QImage image = t.render().convertToFormat(QImage::Format_RGB32);
    session->catalog.reset();
    return image;
}

// The home page's tabs in the window (logo excluded, hero fully faded there).
constexpr QRect kHomeTabs(200, 27, 400, 53);

// The mean difference within a part of two pictures.
double differenceIn(const QImage& a, const QImage& b, const QRect& part) {
    if (a.size() != b.size() || a.isNull()) return 255;
    return testing_support::meanDifference(a.copy(part), b.copy(part));
}

// The share of sampled pixels of a rectangle that are bright or strongly coloured and lit (the
// test picture's bars), as against the page's dark faces, whose blue tint is saturated too.
inline double pictureShare(const QImage& image, const QRect& rect) {
    int hits = 0, all = 0;
    for (int y = rect.top(); y < rect.bottom() && y < image.height(); y += 4)
        for (int x = rect.left(); x < rect.right() && x < image.width(); x += 4) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            ++all;
            hits += (c.saturation() > 90 && c.value() > 80) || qGray(c.rgb()) > 110;
        }
    return all ? double(hits) / all : 0;
}

// Design units (1920 x 1080) in the window's pixels.
constexpr double kScale = 1280.0 / 1920;
inline QRect design(double x, double y, double w, double h) {
    return QRect(int(x * kScale), int(y * kScale), int(w * kScale), int(h * kScale));
}

// The share of sampled pixels of a rectangle that are near white.
inline double brightShare(const QImage& image, const QRect& rect) {
    int hits = 0, all = 0;
    for (int y = rect.top(); y < rect.bottom() && y < image.height(); y += 2)
        for (int x = rect.left(); x < rect.right() && x < image.width(); x += 2) {
            ++all;
            hits += qGray(image.pixel(x, y)) > 200;
        }
    return all ? double(hits) / all : 0;
}

class RealWindow : public ::testing::Test {
public:
    QTemporaryDir dir;
    std::unique_ptr<sample_provider::Server> provider;
    std::unique_ptr<sample_panel::SamplePanel> panel;
    sample_panel::Options panelOptions;
    QProcess xvfb;
    QProcess app;
    QString display;
    QString window;
    int shot = 0;
    // A program and its arguments that start korvane (strace...); empty: korvane itself.
    QStringList launcher;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFileInfo::exists(kBin)) << "build the korvane program first";
        const sample_provider::Options po = providerOptions();
        provider = std::make_unique<sample_provider::Server>(po);
        ASSERT_TRUE(provider->start());
        // Made before the program asks for them: making them (a long film) takes ffmpeg a while.
        ASSERT_FALSE(provider->mediaDir().empty()) << "ffmpeg could not make the sample media";
        sample_panel::Options o;
        o.provider = QString::fromStdString(provider->baseUrl());
        o.user = QString::fromStdString(po.username);
        o.pass = QString::fromStdString(po.password);
        o.wallClock = true;
        panelOptions = o;
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        ASSERT_TRUE(panel->start());
        panel->setDeviceAnswer(quiet(panel->deviceAnswer()));
        startDisplay();
    }

    // The sample provider's account and catalogue; a small one unless a test says otherwise.
    virtual sample_provider::Options providerOptions() const {
        sample_provider::Options po;
        po.shape.live = 40;
        po.shape.vod = 30;
        po.shape.series = 10;
        return po;
    }

    void TearDown() override {
        if (const qint64 pid = programPid(); pid > 0 && !launcher.isEmpty()) ::kill(pid_t(pid), SIGKILL);
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(3000);
        }
        if (HasFailure()) std::fprintf(stderr, "korvane's output:\n%s\n", app.readAllStandardError().constData());
        xvfb.terminate();
        if (!xvfb.waitForFinished(3000)) xvfb.kill();
    }

    void startDisplay() {
        const std::optional<QString> started = testing_support::startVirtualDisplay(xvfb);
        ASSERT_TRUE(started) << "no virtual display could be started (scripts/setup installs Xvfb)";
        display = *started;
    }

    void startProgram(const std::map<QString, QString>& extra = {}) {
        window.clear();  // the window of an earlier run is gone
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("KORVANE_PANEL_BASES"), panel->base());
        env.insert(QStringLiteral("KORVANE_DATA_DIR"), dir.path());
        for (const auto& [k, v] : extra) env.insert(k, v);
        app.setProcessEnvironment(env);
        if (launcher.isEmpty()) app.start(kBin, {});
        else app.start(launcher.first(), launcher.mid(1) + QStringList{kBin});
        ASSERT_TRUE(app.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000 && app.state() == QProcess::Running) {
            if (auto id = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                         QStringLiteral("--name"), QStringLiteral("^Korvane$")},
                              display);
                id && !id->isEmpty()) {
                window = id->split(QLatin1Char('\n')).first();
                // No window manager: give the window the keyboard focus directly.
                run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}, display);
                return;
            }
            QThread::msleep(100);
        }
        FAIL() << "the window did not appear";
    }

    QImage picture() {
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        QFile::remove(file);
        if (!run(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:") + file}, display)) return {};
        QImage image(file);
        // Kept for a look when the test fails.
        QDir().mkpath(kShots);
        QFile::remove(kShots + QStringLiteral("/%1-%2.png").arg(testName()).arg(shot));
        QFile::copy(file, kShots + QStringLiteral("/%1-%2.png").arg(testName()).arg(shot++));
        return image.convertToFormat(QImage::Format_RGB32);
    }

    static QString testName() {
        return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Waits until the phase screen the window shows is the named one: of the pictures of every
    // phase screen, the window's is nearest to its picture. False when it never is.
    bool waitForScreen(const QString& name, int ms = 30000) {
        static const QStringList names = {QStringLiteral("BootScreen"), QStringLiteral("EntryScreen"), QStringLiteral("IssueScreen")};
        // Each screen in the looks it takes here.
        static const std::vector<std::vector<QImage>> expected = {
            {expectedScreen({.phase = Phase::boot})},
            {expectedScreen({.phase = Phase::entry}), expectedScreen({.phase = Phase::entry, .entryMode = QStringLiteral("mac")}),
             expectedScreen({.phase = Phase::entry, .options = {.mac = true, .partner = false}, .entryMode = QStringLiteral("mac")})},
            {expectedScreen({.phase = Phase::network}), expectedScreen({.phase = Phase::listIssue, .reason = QStringLiteral("down")})}};
        // The home page's rows and hero show the sample catalogue: it is the page that is none
        // of the gate screens and shows the home tabs.
        static const QImage home = expectedHome();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            const QImage now = picture();
            std::vector<double> d;
            for (const auto& looks : expected) {
                double nearest = 255;
                for (const QImage& e : looks) nearest = std::min(nearest, testing_support::meanDifference(now, e));
                d.push_back(nearest);
            }
            const auto best = std::min_element(d.begin(), d.end()) - d.begin();
            if (name == QLatin1String("HomeScreen")) {
                if (d[best] > 8.0 && differenceIn(now, home, kHomeTabs) < 4.0) return true;
            } else if (names[best] == name && d[best] < 8.0) {
                return true;
            }
            QThread::msleep(150);
        }
        return false;
    }

    // Waits until the issue screen's text column (title, texts, buttons) is the expected one.
    bool waitForIssue(const Look& look, int ms = 60000) {
        const QImage expected = expectedScreen(look);
        const QRect texts(0, 0, kWindow.width() * 45 / 100, kWindow.height());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (differenceIn(picture(), expected, texts) < 1.5) return true;
            QThread::msleep(200);
        }
        return false;
    }

    // The pixels of the form's error colour.
    int errorPixels() {
        const QImage now = picture();
        int n = 0;
        for (int y = 0; y < now.height(); ++y)
            for (int x = now.width() / 2; x < now.width(); ++x) {
                const QRgb p = now.pixel(x, y);
                n += qRed(p) > 220 && qGreen(p) > 110 && qGreen(p) < 160 && qBlue(p) > 120 && qBlue(p) < 170;
            }
        return n;
    }

    void type(const QString& text) {
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}, display));
    }

    // The panel's device without a list of its own, the ways in as given.
    void withoutList(bool partnerWay) {
        Json d = panel->deviceAnswer();
        d["has_own_playlist"] = false;
        d["urls"] = Json::array();
        d["login_options"] = Json::object({{"mac", true}, {"partner", partnerWay}});
        panel->setDeviceAnswer(d);
    }
    void withList() {
        panel->setDeviceAnswer(quiet(sample_panel::SamplePanel::sampleDeviceAnswer(panelOptions)));
    }

    // Waits until the window shows something close to the expected picture; the last
    // difference when it never does.
    double waitFor(const QImage& expected, int ms = 30000, double within = 1.0) {
        QElapsedTimer t;
        t.start();
        double d = 255;
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            d = testing_support::meanDifference(picture(), expected);
            if (d <= within) return d;
            QThread::msleep(200);
        }
        return d;
    }

    // Waits until the window no longer shows the picture (something opened over it).
    bool waitForChange(const QImage& from, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (testing_support::meanDifference(picture(), from) > 2.0) return true;
            QThread::msleep(100);
        }
        return false;
    }

    void key(const QString& name) {
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), name}, display)) << "xdotool key " << name.toStdString();
    }

    // Waits until the condition holds, looking every `every` ms; false when it never did.
    static bool waitUntil(const std::function<bool()>& condition, int ms = 30000, int every = 20) {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms) return false;
            QThread::msleep(every);
        }
        return true;
    }

    // The process id of korvane itself (a child of the launcher when there is one); 0 when it
    // does not run.
    qint64 programPid() const {
        if (app.state() != QProcess::Running) return 0;
        if (launcher.isEmpty()) return app.processId();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(app.processId()));
        if (!children.open(QIODevice::ReadOnly)) return 0;
        return QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toLongLong();
    }

    // The device's MAC address as the program sends it to the panel; empty before it asked.
    QString deviceMac() const {
        for (const auto& hit : panel->hits())
            if (const QString mac = json::text(hit.payload, "mac_address"); !mac.isEmpty()) return mac;
        return {};
    }

    // What the files the program wrote under its data folder hold of the secrets: one line per
    // place and secret found, the secret as it is and percent-encoded, in any letter case. The
    // store is read through SQLite, key by key, without the device's own identity (the MAC is
    // kept there by design, under "device_mac"); every other file is read as bytes.
    std::vector<std::string> secretsWritten(const QStringList& secrets) const {
        std::vector<std::string> found;
        auto look = [&](const QString& where, const QByteArray& text) {
            const QByteArray lower = text.toLower();
            for (const QString& secret : secrets) {
                if (secret.isEmpty()) continue;
                for (const QByteArray& form : {secret.toUtf8().toLower(), QUrl::toPercentEncoding(secret).toLower()})
                    if (lower.contains(form)) {
                        found.push_back(where.toStdString() + " holds " + secret.toStdString());
                        break;
                    }
            }
        };
        const QString store = dir.filePath(QStringLiteral("prefs.sqlite"));
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (file.startsWith(store) || file.endsWith(QStringLiteral("/shot.png"))) continue;  // the store; the test's picture
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) look(file, f.readAll());
        }
        Store prefs(store);
        for (const QString& key : prefs.keys()) {
            if (key == QLatin1String("device_mac")) continue;
            const auto value = prefs.get(key);
            QString text = key + QLatin1Char('=');
            if (value && std::holds_alternative<QString>(*value)) text += std::get<QString>(*value);
            look(QStringLiteral("the store's ") + key, text.toUtf8());
        }
        return found;
    }

    // The files the program wrote hold neither the provider account's user name and password
    // (as they are, percent-encoded, or inside a stream address) nor the device's MAC address
    // (with or without its colons) outside its own key in the store.
    void expectNoSecretsWritten() {
        const sample_provider::Options po = providerOptions();
        const QString mac = deviceMac();
        ASSERT_FALSE(mac.isEmpty()) << "the program never asked the panel";
        QString bare = mac;
        bare.remove(QLatin1Char(':'));
        const auto found = secretsWritten({QString::fromStdString(po.username), QString::fromStdString(po.password), mac, bare});
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
    }

    // Waits until the rectangle shows the test picture; false when it never does.
    bool waitPicture(const QRect& r, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (pictureShare(picture(), r) > 0.6) return true;
            QThread::msleep(150);
        }
        return false;
    }

    // Waits until the rectangle no longer shows the test picture.
    bool waitNoPicture(const QRect& r, int ms = 15000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (pictureShare(picture(), r) < 0.4) return true;
            QThread::msleep(150);
        }
        return false;
    }

    // Waits until two pictures in a row show the same in the rectangle (nothing moves there).
    bool waitStill(const QRect& r, int ms = 15000) {
        QImage last = picture();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            QThread::msleep(150);
            const QImage now = picture();
            if (differenceIn(now, last, r) < 0.2) return true;
            last = now;
        }
        return false;
    }

    // Keeps the window's picture under a name (for a look at a run that passed too).
    void keep(const QString& name) {
        picture();
        QFile::remove(kShots + QStringLiteral("/roads-%1.png").arg(name));
        QFile::copy(dir.filePath(QStringLiteral("shot.png")), kShots + QStringLiteral("/roads-%1.png").arg(name));
    }

    // Waits until the window shows the home page: its home tab as drawn headless (the other
    // tabs may hold the focus, coming back from their pages).
    bool waitForHome(const QString& lang = QStringLiteral("pt"), int ms = 15000) {
        static std::map<QString, QImage> homes;
        if (!homes.contains(lang)) {
            const QString was = Strings::lang().value();
            Strings::lang().setValue(lang);
            homes[lang] = expectedHome();
            Strings::lang().setValue(was);
        }
        const QImage& home = homes[lang];
        const QRect homeTab(200, 27, 100, 53);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && app.state() == QProcess::Running) {
            if (differenceIn(picture(), home, homeTab) < 4.0) return true;
            QThread::msleep(150);
        }
        return false;
    }

    // Back, and a wait past the time within which a second Back is not taken.
    void back() {
        key(QStringLiteral("Escape"));
        QThread::msleep(TvKeys::kBackDebounce.count() + 100);
    }

    void home() {
        startProgram();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(waitForScreen(QStringLiteral("HomeScreen"), 60000)) << "the window never showed the home screen";
    }

    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(app.processId()));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QString text = QString::fromLatin1(stat.readAll());
        // The fields after the command's closing bracket: utime and stime are the 12th and 13th.
        const QStringList f = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        return (f.value(11).toDouble() + f.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
};

}  // namespace
