// The player factory and tuning on real libmpv players.
#include "media_fixture.h"
#include "player_probe.h"

#include "platform/media/mpv_backend.h"
#include "ui/player/playback.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace player_probe;
using player_probe::await;

namespace {

TEST(Playback, NewPlayersHaveTheLibmpvBackEndAndAreUsableAtOnce) {
    // Both factories must give a player with a libmpv back end that is paused and has its engine
    // handle without any waiting.
    for (auto player : {playback::newPlayer(), playback::newLivePlayer(VideoMode::compat)}) {
        ASSERT_NE(player->mpv(), nullptr);
        EXPECT_FALSE(player->state().playing);
        Probe probe(player->stream());
        EXPECT_NE(player->handle(), nullptr);
        await(player->dispose());
    }
}

TEST(Playback, TuningForTheDesktop) {
    // Either condition alone turns the options off: compat has none even for live, and auto_ has
    // none when the second argument is false.
    EXPECT_TRUE(playback::tuningFor(VideoMode::compat, true).options.empty());
    EXPECT_TRUE(playback::tuningFor(VideoMode::auto_, false).options.empty());
    const PlaybackTuning live = playback::tuningFor(VideoMode::auto_, true);
    // The options are an ordered list and are checked by position, so adding or reordering one
    // means changing this test.
    ASSERT_EQ(live.options.size(), 2u);
    EXPECT_EQ(live.options[0].first, QStringLiteral("demuxer-lavf-analyzeduration"));
    EXPECT_EQ(live.options[1].first, QStringLiteral("demuxer-max-back-bytes"));
    // Left unset, so the tuning does not choose a video output or a decoding mode itself.
    EXPECT_FALSE(live.vo);
    EXPECT_FALSE(live.hwdec);
}

TEST(Playback, ApplyMpvWritesEachOptionAndSkipsAFailingOne) {
    auto player = playback::newPlayer();
    PlaybackTuning tuning = playback::tuningFor(VideoMode::auto_, true);
    // The unknown option goes in front on purpose. If applyMpv stopped at the first failure,
    // neither real option would be written and both checks below would fail.
    tuning.options.insert(tuning.options.begin(), {QStringLiteral("no-such-option"), QStringLiteral("1")});
    await(playback::applyMpv(player, tuning));
    // libmpv gives properties back as text, so the number is compared in the form it prints, with
    // six decimals.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("demuxer-lavf-analyzeduration"))), QStringLiteral("1.500000"));
    // 8388608 bytes are 8 MiB. The untuned player below keeps 33554432, or 32 MiB, so the two
    // values show whether the tuning was applied.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("demuxer-max-back-bytes"))), QStringLiteral("8388608"));
    // The compat tuning sets nothing: the creation value stays.
    auto plain = playback::newPlayer();
    await(playback::applyMpv(plain, playback::tuningFor(VideoMode::compat, true)));
    EXPECT_EQ(await(plain->mpv()->getMpvProperty(QStringLiteral("demuxer-max-back-bytes"))), QStringLiteral("33554432"));
    await(player->dispose());
    await(plain->dispose());
}

TEST(Playback, SlowCheckReportsSoftwareDecodingWithFormatAndSize) {
    media_fixture::LogCapture log;
    auto player = playback::newPlayer();
    // The null audio output lets the test run on a machine without a sound device.
    await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    // A loaded machine makes the player drop late frames; the line's form is what is tested.
    await(player->mpv()->setMpvProperty(QStringLiteral("framedrop"), QStringLiteral("no")));
    // Without video there is no decoder: no line.
    EXPECT_EQ(await(playback::slowCheck(player)), std::nullopt);
    // The output is attached before anything is opened, so the video has somewhere to go from its
    // first frame.
    auto output = playback::tunedController(player, playback::tuningFor(VideoMode::auto_, false));
    ASSERT_TRUE(output->attached());
    Probe probe(player->stream());
    // libavfilter generates the picture, so no media file is needed: 5 seconds at 25 frames a
    // second, 125 frames of 320x240.
    await(player->open(MediaSource{QStringLiteral("av://lavfi:testsrc=size=320x240:rate=25:duration=5"), {}, {}}));
    // Decoding must be under way first; without it slowCheck gives no line, as shown above.
    ASSERT_TRUE(waitFor([&] { return output->frameCount() > 2; }));
    // The desktop tuning leaves decoding to the output: automatic, in its copy-back form.
    EXPECT_EQ(await(player->mpv()->getMpvProperty(QStringLiteral("hwdec"))), QStringLiteral("auto-copy-safe"));
    // The hwdec option reads auto-copy-safe while the line says hwdec=no, so the line tells which
    // decoding is in use, not which was asked for.
    const auto line = await(playback::slowCheck(player));
    ASSERT_TRUE(line.has_value());
    // Only the start and the end are fixed. What stands between them, before the size, is left
    // open.
    EXPECT_TRUE(line->startsWith(QStringLiteral("slow hwdec=no drops=0/750"))) << line->toStdString();
    EXPECT_TRUE(line->endsWith(QStringLiteral(" 320x240"))) << line->toStdString();
    await(player->dispose());
}

}  // namespace
