// The live page's playback engine against the sample provider's real live streams: the first
// channel starts in the preview with real frames; the candidate plan; a candidate that never
// starts moves on at 12 s, one that fails at 4 s after its error; a new open never takes the
// old stream's position as its start; every candidate failing ends on the failure layer with
// "Try again"; the refusal notice of a 409; a stall is recovered from with the reconnecting
// notice; a page over the live page stops it and its closing resumes it.
#include "live_fixture.h"

#include "core/catalog/stream_status.h"
#include "taken_output.h"
#include "support/placeholder_page.h"

using namespace live_testing;

namespace {

class LiveEngine : public LiveFixture {};

TEST_F(LiveEngine, TheFirstChannelStartsInThePreviewWithPicture) {
    open();
    ASSERT_TRUE(startedPlaying());
    ASSERT_TRUE(s().current);
    EXPECT_EQ(s().current->key, s().shownChannels.front().key);
    ASSERT_TRUE(pictureShown());
    EXPECT_EQ(s().opens, 1);
    EXPECT_FALSE(s().failed);
    // Played channels go to the recents, newest first.
    EXPECT_EQ(prefs->recentsLive().value(0), s().current->first().streamId);
}

TEST_F(LiveEngine, ThePlanTriesEveryVariantInTheChosenFormBeforeTheOtherForms) {
    const std::optional<LiveGroup> g = channelWithVariants(2);
    ASSERT_TRUE(g);
    const std::size_t n = build().setOf(*g).variants.size();
    open(g->key);
    ASSERT_TRUE(until([&] { return s().current.has_value(); }));
    ASSERT_EQ(s().candidates.size(), n * 6);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(s().candidates[i].form, QStringLiteral("live_m3u8")) << i;
    EXPECT_EQ(s().candidates[n].form, QStringLiteral("root_m3u8"));
    // The variants in play order: a remembered label comes first.
    const QString last = s().candidateVariants[n - 1].label;
    EXPECT_TRUE(prefs->rememberQuality(LiveGroups::rememberKey(g->baseName), last));
    s()._play(*g);
    EXPECT_EQ(s().candidateVariants.front().label, last);
}

TEST_F(LiveEngine, ACandidateThatNeverStartsMovesOnAtTwelveSeconds) {
    provider->setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::trickle});
    open();
    ASSERT_TRUE(waitReal([&] { return s().opens == 1; }));
    advance(11900ms);
    EXPECT_EQ(s().candidateIndex, 0);
    ASSERT_TRUE(until([&] { return s().candidateIndex == 1 && s().opens == 2; }, 300ms));
    EXPECT_FALSE(s().failed);
    provider->clearFaults();
}

TEST_F(LiveEngine, AZapFromAPlayingChannelToOneThatNeverStartsMovesOnAtTwelveSeconds) {
    open();
    ASSERT_TRUE(startedPlaying());
    provider->setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::trickle});
    const LiveGroup next = s().shownChannels.at(1);
    s()._play(next);
    // The old stream keeps sending positions until the new file opens: none may count.
    advance(11500ms);
    EXPECT_FALSE(s().started);
    EXPECT_EQ(s().candidateIndex, 0);
    ASSERT_TRUE(until([&] { return s().candidateIndex == 1; }, 2s));
    EXPECT_FALSE(s().started);
    provider->clearFaults();
}

TEST_F(LiveEngine, AFailingCandidateMovesOnFourSecondsAfterItsError) {
    provider->setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::status, .code = 404});
    open(std::nullopt, {1920, 1080}, 0);  // listening before the first open can fail
    std::optional<std::chrono::milliseconds> errorAt;
    media::Subscription sub = s()._p->stream().error.listen([&](const QString&) {
        if (!errorAt) errorAt = clock.monotonic();
    });
    ASSERT_EQ(s().opens, 0);
    ASSERT_TRUE(waitReal([&] { return errorAt.has_value(); }));
    ASSERT_TRUE(s().errorGrace.active());
    // The grace runs 4 s from the first error, then the move on begins (the route, the next
    // candidate), which waits for the panel in real time.
    t->pump(*errorAt + 3990ms - clock.monotonic());
    EXPECT_TRUE(s().errorGrace.active());
    EXPECT_EQ(s().candidateIndex, 0);
    t->pump(20ms);
    EXPECT_FALSE(s().errorGrace.active());
    ASSERT_TRUE(until([&] { return s().candidateIndex == 1; }, 6s));
    provider->clearFaults();
}

TEST_F(LiveEngine, EveryCandidateFailingEndsOnTheFailureLayerAndRetryStartsOver) {
    provider->setFault("stream", sample_provider::Fault{.kind = sample_provider::Fault::status, .code = 404});
    open();
    // Every candidate runs its open, its error grace and its route request: minutes of frames
    // on the manual clock, which take well over 30 s of real time on a loaded machine.
    ASSERT_TRUE(until([&] { return s().failed; }, 200s, 20ms, 150s));
    EXPECT_FALSE(s().started);
    EXPECT_TRUE(texts().contains(QStringLiteral("Try again")));
    EXPECT_TRUE(texts().contains(QStringLiteral("This video could not be played")));
    EXPECT_TRUE(logged(QStringLiteral("play_error unknown (open)")));
    // The route was asked once in this play.
    EXPECT_TRUE(s().routeChange.spent());
    provider->clearFaults();
    // OK in full screen retries from the first candidate.
    s()._enterFull();
    t->pump(50ms);
    t->press(ui::LogicalKey::enter);
    EXPECT_FALSE(s().failed);
    EXPECT_EQ(s().candidateIndex, 0);
    ASSERT_TRUE(startedPlaying());
}

// The engine refuses the page's video output (its one render context is taken already): the
// page goes through its candidates and ends on its own failure layer; no exception leaves the
// build that asked for the output, and the log says why.
TEST_F(LiveEngine, AVideoOutputThatCannotBeMadeEndsOnTheFailureLayer) {
    TakenOutputs taken;
    open();
    ASSERT_TRUE(until([&] { return s().failed; }, 200s, 20ms, 150s));
    EXPECT_FALSE(s().started);
    ASSERT_TRUE(s()._vcMemo);
    EXPECT_FALSE(s()._vcMemo->attached());
    EXPECT_TRUE(texts().contains(QStringLiteral("Try again")));
    EXPECT_TRUE(logged(QStringLiteral("video output")));
    t.reset();
}

TEST_F(LiveEngine, AProviderGoneWhilePlayingEndsOnTheFailureWithoutTheLastPictureAndOkPlaysWhenItIsBack) {
    open();
    ASSERT_TRUE(startedPlaying());
    ASSERT_TRUE(pictureShown());
    s()._enterFull();
    t->pump(50ms);
    ASSERT_EQ(t->count(ui::Finder::byKey("live-video")), 1);
    // The stream ends with the server; every reconnect and candidate is refused.
    provider->stop();
    ASSERT_TRUE(until([&] { return s().failed; }, 300s, 20ms, 150s)) << "the failure never showed";
    EXPECT_TRUE(texts().contains(QStringLiteral("Try again")));
    // The stopped player's output still holds the last frame; the window must not show it.
    ASSERT_TRUE(s()._vcMemo && s()._vcMemo->frameCount() > 0);
    EXPECT_EQ(t->count(ui::Finder::byKey("live-video")), 0) << "the failure is shown over the last picture";
    const QColor middle = t->image().pixelColor(QPoint(400, 300));
    EXPECT_LT(qGray(middle.rgb()), 40) << "the window shows a picture under the failure";

    // Back on the same port: OK in full screen plays the channel again, with its picture.
    ASSERT_TRUE(provider->start());
    t->press(ui::LogicalKey::enter);
    EXPECT_FALSE(s().failed);
    ASSERT_TRUE(startedPlaying());
    t->pump(50ms);
    EXPECT_EQ(t->count(ui::Finder::byKey("live-video")), 1);
}

TEST_F(LiveEngine, A409ShowsTheProvidersNoticeOrTheNotStartedText) {
    struct Case {
        std::string body;
        bool raw;
        QString shown;
    };
    const std::vector<Case> cases{{"Starts at 20:00", false, QStringLiteral("Starts at 20:00")},
                                  {"<html><body>no</body></html>", true, QStringLiteral("This game has not started yet.")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const QString id = build().byCategory.begin()->second.front().first().streamId;
        provider->setStreamStatus(id.toStdString(), 409, c.body, c.raw);
        open();
        ASSERT_TRUE(until([&] { return s().failed; }, 30s, 10ms));
        EXPECT_EQ(s().refusal, c.shown);
        EXPECT_TRUE(texts().contains(c.shown));
        EXPECT_TRUE(logged(QStringLiteral("(not_started)")));
        provider->clearFaults();
        t.reset();
        session_testing::settle(100);
    }
}

TEST_F(LiveEngine, AStallIsRecoveredWithTheReconnectingNotice) {
    open();
    ASSERT_TRUE(startedPlaying());
    provider->setLiveStall(true);
    ASSERT_TRUE(waitReal([&] { return s().buffering; }));
    ASSERT_TRUE(s().stallTimer.active());
    // 20 s of buffering reopens the same candidate; the notice shows while it opens.
    ASSERT_TRUE(until([&] { return s().reconnects == 1; }, 21s, 20ms));
    EXPECT_TRUE(logged(QStringLiteral("live_reconnect why=stall")));
    EXPECT_EQ(s().candidateIndex, 0);
    t->pump(20ms);
    EXPECT_TRUE(texts().contains(QStringLiteral("Reconnecting… (attempt 1)")));
    provider->setLiveStall(false);
    ASSERT_TRUE(startedPlaying());
    ASSERT_TRUE(pictureShown());
    EXPECT_TRUE(s().reconnecting);
    // 60 s of stable play end the run.
    advance(61s, 100ms);
    EXPECT_FALSE(s().reconnecting);
    EXPECT_EQ(s().reconnects, 0);
}

TEST_F(LiveEngine, APageOverTheLivePageStopsItAndItsClosingResumesTheSameCandidate) {
    open();
    ASSERT_TRUE(startedPlaying());
    const int opens = s().opens;
    ui::NavigatorState* nav = TvKeys::rootNavigator().currentState<ui::NavigatorState>();
    ASSERT_NE(nav, nullptr);
    nav->push(nav::fadeRoute(PlaceholderPage{.name = QStringLiteral("Cover")}));
    t->pump(300ms);
    EXPECT_TRUE(s().away);
    EXPECT_FALSE(s().started);
    EXPECT_EQ(t->count(ui::Finder::byKey("live-video")), 0);
    advance(30s, 100ms);  // nothing moves on while covered
    EXPECT_EQ(s().opens, opens);
    nav->pop();
    t->pump(300ms);
    EXPECT_FALSE(s().away);
    ASSERT_TRUE(startedPlaying());
    EXPECT_EQ(s().opens, opens + 1);
    EXPECT_EQ(s().candidateIndex, 0);
}

TEST_F(LiveEngine, TheBackgroundStopsAndTheForegroundResumes) {
    open();
    ASSERT_TRUE(startedPlaying());
    const int seq = s().openSeq.current();
    t->sendLifecycle(ui::AppLifecycleState::paused);
    EXPECT_TRUE(s().background);
    EXPECT_GT(s().openSeq.current(), seq);
    EXPECT_FALSE(s().started);
    t->sendLifecycle(ui::AppLifecycleState::resumed);
    EXPECT_FALSE(s().background);
    ASSERT_TRUE(startedPlaying());
}

}  // namespace
namespace {

// The page's own picture: the video window shows the channel in the preview and in full screen.
TEST_F(LiveEngine, ThePageShowsThePictureInThePreviewAndInFullScreen) {
    open();
    ASSERT_TRUE(pictureShown());
    auto colourful = [&](QPointF at) {
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            t->pump(16ms);
        }
        const QColor c = t->image().pixelColor(at.toPoint());
        return c.saturation() > 90 || qGray(c.rgb()) > 110;
    };
    EXPECT_TRUE(colourful({1500, 300}));
    s()._enterFull();
    EXPECT_TRUE(colourful({960, 300}));
}

}  // namespace
