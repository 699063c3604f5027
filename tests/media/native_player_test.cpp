// The Android back end against a fake host on the "korvane/live" channel.
#include "player_probe.h"

#include "platform/async/async.h"
#include "platform/media/media_player.h"
#include "ui/player/android_channel.h"
#include "ui/player/native_player.h"
#include "ui/player/playback.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using android_channel::MethodChannel;
using player_probe::failureOf;
using player_probe::await;

namespace {

// One message the application sent to the host. The argument is kept as a map, so a call made with
// no map, such as one with no argument, is recorded with empty args.
struct Call {
    QString method;
    QVariantMap args;
};

// A host that records every call; "create" answers when the test says so (or at once).
class FakeHost {
public:
    // With answerCreate the promise is already set when a player asks for its id, so "create"
    // finishes at once with 7. Without it, "create" stays suspended until the test sets
    // createAnswer. The call is recorded before anything else is decided, so calls that end in a
    // failure are counted too.
    explicit FakeHost(bool answerCreate = true) {
        if (answerCreate) createAnswer.set(7);
        MethodChannel::setHostHandler(native_player::kChannel, [this](QString method, QVariant args) -> QCoro::Task<QVariant> {
            calls.push_back(Call{method, args.toMap()});
            // This comes before the test of failing, so "create" depends on createAnswer alone,
            // whatever failing holds.
            if (method == QLatin1String("create")) co_return co_await createAnswer;
            if (failing.contains(method))
                throw android_channel::ChannelError(QStringLiteral("failed"), method);
            if (method == QLatin1String("metrics")) co_return metrics;
            co_return QVariant();
        });
    }
    // The handler captures this and has to go before the members do. Removing it also brings back
    // the state without a host, which other parts of these tests start from.
    ~FakeHost() { MethodChannel::setHostHandler(native_player::kChannel, nullptr); }

    // Returns copies in the order of arrival, so a result taken earlier does not change when more
    // calls come in.
    std::vector<Call> named(const QString& method) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.method == method) out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    async::Promise<int> createAnswer;
    // Names of methods that are recorded and then answered with a ChannelError. It is read on each
    // call, so a test can add names after the player exists.
    QStringList failing;
    // The answer to "metrics"; until a test sets it, this is an invalid QVariant, the same as the
    // answer to other methods.
    QVariant metrics;
};

std::shared_ptr<MediaPlayer> androidPlayer() {
    return std::make_shared<MediaPlayer>(PlayerConfig{}, AndroidMediaPlayer::create());
}

// The cast is unchecked, so pass only players made by androidPlayer(). The reference does not own
// the back end: it is good only while the player keeps it.
AndroidMediaPlayer& native(const std::shared_ptr<MediaPlayer>& p) {
    return *std::static_pointer_cast<AndroidMediaPlayer>(p->backend());
}

TEST(AndroidMediaPlayer, CommandsCarryTheIdTheSequenceAndTheirArguments) {
    FakeHost host;
    auto player = androidPlayer();
    EXPECT_EQ(native(player).nativeId.value(), 7);
    // 1,999,900 microseconds are 1999.9 ms. The host must get 1999, so the position is cut down to
    // whole milliseconds and not rounded up to 2000.
    await(player->seek(std::chrono::microseconds(1'999'900)));
    await(player->setAudioTrack(TrackInfo{QStringLiteral("3"), {}, {}, {}, {}, {}, {}}));
    await(player->play());
    const auto seeks = host.named(QStringLiteral("seek"));
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].args.value(QStringLiteral("position")).toLongLong(), 1999);
    EXPECT_EQ(seeks[0].args.value(QStringLiteral("id")).toInt(), 7);
    // Nothing was opened in this test, and the seek carries sequence number 0.
    EXPECT_EQ(seeks[0].args.value(QStringLiteral("seq")).toInt(), 0);
    const auto audio = host.named(QStringLiteral("audioTrack"));
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].args.value(QStringLiteral("track")).toString(), QStringLiteral("3"));
    EXPECT_EQ(host.named(QStringLiteral("play")).size(), 1u);

    // Toggle: "pause" while the native player says it plays, else "play".
    await(MethodChannel::callApplication(native_player::kChannel, QStringLiteral("event"),
                                         QVariantMap{{"id", 7}, {"event", "playing"}, {"value", true}}));
    EXPECT_TRUE(player->state().playing);
    // The choice rests on the playing state that the event above has just set, so the last call
    // the host records is "pause".
    await(player->playOrPause());
    EXPECT_EQ(host.calls.back().method, QStringLiteral("pause"));
    await(player->dispose());
}

TEST(AndroidMediaPlayer, NativeEventsFeedTheStreamsAndTheOwnSources) {
    FakeHost host;
    auto player = androidPlayer();
    player_probe::Probe probe(player->stream());
    int firstFrames = 0;
    QString healing;
    // The value is ignored and only deliveries are counted, so a repeated first frame signal would
    // show up as 2.
    auto s1 = native(player).firstFrame().listen([&](bool) { ++firstFrames; });
    auto s2 = native(player).healing().listen([&](const QString& t) { healing = t; });
    // Plays the host's part, sending an event to the application. Each one is awaited, so it has
    // been handled before the next is sent, and the checks below need no further waiting.
    auto send = [](const char* event, QVariant value) {
        await(MethodChannel::callApplication(native_player::kChannel, QStringLiteral("event"),
                                             QVariantMap{{"id", 7}, {"event", event}, {"value", value}}));
    };
    send("position", 1500);
    send("position", 1500);  // unchanged: not delivered again
    send("duration", 60000);
    send("tracks", QVariantMap{{"audio", QVariantList{QVariantMap{{"id", "a1"}, {"language", "por"}, {"channels", 2}}}}});
    send("forcedSubtitles", QVariantList{"s2"});
    send("firstFrame", true);
    send("healing", "reconnecting");
    send("error", "boom");
    send("error", "boom");  // every error is delivered
    // The whole list is compared: two equal positions must leave one entry, while the two equal
    // errors further down must leave two.
    EXPECT_EQ(probe.position, (std::vector<std::chrono::milliseconds>{1500ms}));
    EXPECT_EQ(probe.lastDuration(), 60000ms);
    // The host sent one audio track but the list has three entries: two stand before it, so "a1"
    // is at index 2.
    ASSERT_EQ(player->state().tracks.audio.size(), 3u);
    EXPECT_EQ(player->state().tracks.audio[2].channels, 2);
    EXPECT_EQ(native(player).forcedSubtitleIds, (std::set<QString>{"s2"}));
    EXPECT_EQ(firstFrames, 1);
    EXPECT_EQ(healing, QStringLiteral("reconnecting"));
    EXPECT_EQ(probe.errors.size(), 2u);
    await(player->dispose());
}

TEST(AndroidMediaPlayer, DisposingTwiceSendsOneDisposeAndLaterCommandsSendNothing) {
    FakeHost host;
    auto player = androidPlayer();
    player_probe::Probe probe(player->stream());
    // Both disposals are started before either is awaited, and a third follows once they are done.
    // All three must finish, with a single "dispose" reaching the host.
    auto first = player->dispose();
    auto second = player->dispose();
    await(std::move(first));
    await(std::move(second));
    await(player->dispose());
    EXPECT_EQ(host.named(QStringLiteral("dispose")).size(), 1u);
    EXPECT_EQ(host.named(QStringLiteral("dispose"))[0].args.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_TRUE(native(player).nativeId.disposed());
    // With the id disposed, a command ends normally: the host sees no call and the error stream
    // stays quiet.
    await(player->seek(2s));
    EXPECT_TRUE(host.named(QStringLiteral("seek")).empty());
    EXPECT_TRUE(probe.errors.empty());
}

TEST(AndroidMediaPlayer, ACommandWaitingForTheIdIsDroppedWhenDisposedMeanwhile) {
    // The host holds back the id, so every command that needs it has to wait.
    FakeHost host(/*answerCreate=*/false);
    auto player = androidPlayer();
    player_probe::Probe probe(player->stream());
    bool seekDone = false;
    // The seek is started first, so it is already waiting for the id when dispose begins. The
    // other order would test a command given after disposal instead.
    async::launch([&]() -> QCoro::Task<void> {
        co_await player->seek(5s);
        seekDone = true;
    });
    bool disposeDone = false;
    async::launch([&]() -> QCoro::Task<void> {
        co_await player->dispose();
        disposeDone = true;
    });
    EXPECT_FALSE(seekDone);
    // The checks follow with no event loop turn between, so set() has to resume both waiting
    // coroutines before it returns. The seek then ends without being sent, while dispose still
    // uses the id that came late to release the native player.
    host.createAnswer.set(9);
    EXPECT_TRUE(seekDone);
    EXPECT_TRUE(disposeDone);
    EXPECT_TRUE(host.named(QStringLiteral("seek")).empty());
    EXPECT_EQ(host.named(QStringLiteral("dispose")).size(), 1u);
    EXPECT_TRUE(probe.errors.empty());
}

TEST(AndroidMediaPlayer, FailedCommandsBecomeErrorsAndTheDesktopHasNoHandler) {
    {
        // The inner scope matters: when it ends, the host's destructor removes the handler, and
        // the second half runs without one.
        FakeHost host;
        host.failing << QStringLiteral("play");
        auto player = androidPlayer();
        player_probe::Probe probe(player->stream());
        await(player->play());  // never fails to its caller
        ASSERT_EQ(probe.errors.size(), 1u);
        // The stream gets a code built from the command's name, not the text of the ChannelError
        // thrown by the host.
        EXPECT_EQ(probe.errors[0], QStringLiteral("native_play_error"));
        await(player->dispose());
    }
    // No host at all (the desktop): commands report, the engine handle is not there, the
    // native dispose's failure reaches the caller after the local clean-up.
    auto player = androidPlayer();
    player_probe::Probe probe(player->stream());
    await(player->pause());
    ASSERT_EQ(probe.errors.size(), 1u);
    EXPECT_EQ(probe.errors[0], QStringLiteral("native_pause_error"));
    EXPECT_THROW(player->handle(), NotImplementedError);
    // Unlike a command, metrics() hands its failure to the caller and does not turn it into an
    // event on the error stream.
    EXPECT_TRUE(failureOf(native(player).metrics()).has_value());
    // The message names "create", not "dispose": the player never got an id, and that first
    // failure is what disposing it reports.
    EXPECT_EQ(failureOf(player->dispose()), QStringLiteral("no_handler: no handler for method create on channel korvane/live"));
    EXPECT_TRUE(native(player).disposed());
    EXPECT_TRUE(player->stream().error.closed());
}

TEST(AndroidMediaPlayer, PreloadCallsIgnoreFailures) {
    await(AndroidMediaPlayer::preload(QStringLiteral("http://127.0.0.1/a.mp4"), 1000));  // no handler: ignored
    // Made after the first preload, so that call is not among those recorded and exactly one is
    // expected below.
    FakeHost host;
    await(AndroidMediaPlayer::preload(QStringLiteral("http://127.0.0.1/a.mp4"), 1000));
    await(AndroidMediaPlayer::cancelPreload());
    const auto pre = host.named(QStringLiteral("preload"));
    ASSERT_EQ(pre.size(), 1u);
    EXPECT_EQ(pre[0].args.value(QStringLiteral("url")).toString(), QStringLiteral("http://127.0.0.1/a.mp4"));
    EXPECT_EQ(pre[0].args.value(QStringLiteral("startMs")).toLongLong(), 1000);
    EXPECT_TRUE(pre[0].args.value(QStringLiteral("headers")).toMap().isEmpty());
    EXPECT_EQ(host.named(QStringLiteral("cancelPreload")).size(), 1u);
}

TEST(AndroidMediaPlayer, SlowCheckReadsTheNativeMetrics) {
    FakeHost host;
    auto player = androidPlayer();
    struct Case {
        QVariant metrics;
        std::optional<QString> line;
    };
    // First row: 900.7 rendered and 100 dropped make 1000.7, shown as 1000, and a tenth dropped is
    // slow. Second row: 50 of 1000 is exactly 5 %, which is not yet slow. The last two rows have
    // no frames or no map at all and must give no line.
    const Case cases[] = {
        {QVariantMap{{"rendered", 900.7}, {"dropped", 100}, {"width", 1920}, {"height", 1080}},
         QStringLiteral("slow media3 drops=100/1000 1920x1080")},
        {QVariantMap{{"rendered", 950}, {"dropped", 50}, {"width", 1920}, {"height", 1080}}, std::nullopt},  // 5 %
        {QVariantMap{{"rendered", 0}}, std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const Case& c : cases) {
        host.metrics = c.metrics;
        EXPECT_EQ(await(playback::slowCheck(player)), c.line);
    }
    // The failed call must not reach the caller of slowCheck; it counts as having nothing to
    // report.
    host.failing << QStringLiteral("metrics");
    EXPECT_EQ(await(playback::slowCheck(player)), std::nullopt);
    await(player->dispose());
}

TEST(AndroidChannel, ValuesOutsideTheStandardCodecAreRefused) {
    FakeHost host;
    MethodChannel c(native_player::kChannel);
    // The fake host would answer any method, so this failure comes from the check of the value
    // before the call is delivered.
    EXPECT_EQ(failureOf(c.invokeMethod(QStringLiteral("x"), QVariant(QDateTime::currentDateTime()))).has_value(), true);
    // Values nested in lists and maps are checked as well; here an integer, a double, a string,
    // bytes and a null all pass.
    EXPECT_FALSE(failureOf(c.invokeMethod(QStringLiteral("x"), QVariantMap{{"a", QVariantList{1, 2.5, "t", QByteArray("b"), QVariant()}}})));
    // The fake host listens on another channel, so it does not answer here, and the error names
    // both the method and the channel.
    EXPECT_EQ(failureOf(MethodChannel("korvane/none").invokeMethod(QStringLiteral("x"))),
              QStringLiteral("no_handler: no handler for method x on channel korvane/none"));
}

}  // namespace
