// The display kept awake while video plays, on a private session bus that this program
// starts (dbus-daemon) with a recording screensaver service on it: a real player in a video
// view turns the platform's switch, and the service hears Inhibit and UnInhibit.
#include "media_fixture.h"
#include "player_probe.h"

#include "platform/media/screen_awake.h"
#include "platform/media/video_view.h"
#include "platform/ui/tester.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace player_probe;
using player_probe::await;

namespace {

const QString kPicture = QStringLiteral("av://lavfi:color=c=red:size=320x240:rate=25:duration=30");

// A session bus of this test's own, with the system's session settings (no screensaver
// service among the ones they may start).
class PrivateBus {
public:
    PrivateBus() {
        if (!_dir.isValid()) return;
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--address=unix:dir=") + _dir.path(),
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(10000)) return;
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        _daemon.terminate();
        _daemon.waitForFinished(5000);
    }
    QString address;

private:
    QTemporaryDir _dir;
    QProcess _daemon;
};

// The desktop's screensaver service, keeping what it was asked.
class ScreenSaverRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        calls << QStringLiteral("Inhibit %1 / %2").arg(application, reason);
        return 40 + uint(calls.size());
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// What the media log heard about the screensaver.
QStringList warnings(media_fixture::LogCapture& log) {
    QStringList out;
    for (const QString& line : log.snapshot())
        if (line.startsWith(QLatin1String("warn [media]")) && line.contains(QLatin1String("screensaver"))) out << line;
    return out;
}

// A real player in a view: playing, paused and playing again turns the switch on, off, on.
void playPausePlay(const std::shared_ptr<MediaPlayer>& player, ui::Tester& t) {
    await(player->play());
    ASSERT_TRUE(waitFor([&] { return video_view::keepAwake(); }));
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return !video_view::keepAwake(); }));
    await(player->play());
    ASSERT_TRUE(waitFor([&] { return video_view::keepAwake(); }));
    t.pump();
}

TEST(ScreenAwake, PlayingVideoHoldsOffTheScreensaverOfTheSessionBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start (scripts/setup installs it)";
    // The program's session bus is this one: set before anything reaches for it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
    media_fixture::LogCapture log;
    auto player = quietPlayer();
    auto output = VideoOutput::create(player);
    await(player->open(MediaSource{kPicture, {}, {}}, false));
    ui::Tester t({640, 360});
    t.setRoot(VideoView{.key = {}, .player = player, .controller = output});

    // No bus at all: said once, and playback goes on.
    screen_awake::detail::install(QDBusConnection(QStringLiteral("none")));
    playPausePlay(player, t);
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return !video_view::keepAwake(); }));
    playPausePlay(player, t);
    ASSERT_EQ(warnings(log).size(), 1) << warnings(log).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings(log).front().contains(QLatin1String("no session bus"))) << warnings(log).front().toStdString();
    EXPECT_TRUE(player->state().playing);
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return !video_view::keepAwake(); }));

    // The session bus without a screensaver service: said once more, and no more.
    log.clear();
    MediaPlayer::initEngine();  // what start-up calls
    playPausePlay(player, t);
    EXPECT_TRUE(waitFor([&] { return !warnings(log).isEmpty(); }));
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return !video_view::keepAwake(); }));
    playPausePlay(player, t);
    waitFor([] { return false; }, 300ms);
    ASSERT_EQ(warnings(log).size(), 1) << warnings(log).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings(log).front().contains(QLatin1String("no screensaver service"))) << warnings(log).front().toStdString();
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return !video_view::keepAwake(); }));

    // With the service: one inhibition while the video plays, given back when it stops.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("screensaver"));
    ASSERT_TRUE(service.isConnected());
    ScreenSaverRecorder recorder;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &recorder, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    await(player->play());
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls.front(), QStringLiteral("Inhibit Korvane / Playing video"));
    await(player->pause());
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls.back(), QStringLiteral("UnInhibit 41"));
    // Played again and the view then closed: a new inhibition, and it is given back.
    await(player->play());
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 3; }));
    t.setRoot(ui::SizedBox{});
    t.pump();
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 4; }));
    EXPECT_EQ(recorder.calls.back(), QStringLiteral("UnInhibit 43"));
    waitFor([] { return false; }, 300ms);
    EXPECT_EQ(recorder.calls.size(), 4) << recorder.calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(warnings(log).size(), 1);

    ui::platform_services::setKeepScreenOnHandler(nullptr);
    service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver"));
    await(player->dispose());
    output->dispose();
}

}  // namespace

#include "screen_awake_test.moc"
