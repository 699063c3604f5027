// The warm film player and its trigger, on the manual clock with a fake player back end.
#include "player_probe.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/media/media_player.h"
#include "ui/player/playback.h"
#include "ui/player/vod_preload.h"
#include "ui/player/vod_warm.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using player_probe::await;

namespace {

// A back end that records opens and disposals; an open can be held until the test lets it go.
class FakeBackend final : public PlayerBackend {
public:
    QCoro::Task<void> open(MediaSource source, bool play) override {
        opens.push_back(source);
        openedPaused = !play;
        if (failOpen) throw PlayerError(QStringLiteral("cannot open ") + source.url);
        if (holdOpen) {
            auto gate = *holdOpen;
            co_await gate;
        }
    }
    PlayerSnapshot state() const override { return {}; }
    PlayerEvents& stream() override { return events; }
    QCoro::Task<void> dispose() override {
        ++disposals;
        if (holdDispose) {
            auto gate = *holdDispose;
            co_await gate;
        }
    }
    std::vector<MediaSource> opens;
    bool openedPaused = false;
    bool failOpen = false;
    std::optional<async::Promise<bool>> holdOpen;
    std::optional<async::Promise<bool>> holdDispose;
    int disposals = 0;
    PlayerEvents events;
};

class VodWarmTest : public ::testing::Test {
protected:
    void SetUp() override {
        playback::detail::setPlayerFactory([this] {
            auto backend = std::make_shared<FakeBackend>();
            backend->failOpen = failNext;
            if (holdNext) backend->holdOpen = async::Promise<bool>();
            if (holdDisposeNext) backend->holdDispose = async::Promise<bool>();
            backends.push_back(backend);
            return std::make_shared<MediaPlayer>(PlayerConfig{}, backend);
        });
    }
    void TearDown() override {
        await(VodWarm::drop());
        playback::detail::setPlayerFactory(nullptr);
    }
    void settle() { scope.clock.advance(0ms); }

    ManualClockScope scope;
    std::vector<std::shared_ptr<FakeBackend>> backends;
    bool failNext = false;
    bool holdNext = false;
    bool holdDisposeNext = false;
    std::vector<QString> errors;
    std::function<void(QString)> onError = [this](QString e) { errors.push_back(e); };
};

const QString kFilm = QStringLiteral("http://127.0.0.1:1/movie/u/p/1.mp4");
const QString kOther = QStringLiteral("http://127.0.0.1:1/movie/u/p/2.mp4");

TEST_F(VodWarmTest, PreloadOpensPausedAtTheStartAndHandsOverForTheSameAddressAndMode) {
    async::start(VodWarm::preload(kFilm, 42'000, VideoMode::auto_, onError));
    settle();
    ASSERT_EQ(backends.size(), 1u);
    ASSERT_EQ(backends[0]->opens.size(), 1u);
    EXPECT_TRUE(backends[0]->openedPaused);
    EXPECT_EQ(backends[0]->opens[0].start, 42'000ms);
    ASSERT_TRUE(VodWarm::current);
    EXPECT_EQ(VodWarm::current->ready.value(), true);

    auto warm = VodWarm::take(kFilm, VideoMode::auto_);
    ASSERT_TRUE(warm);
    EXPECT_FALSE(VodWarm::current);
    // Taken: the 90 s cap no longer applies.
    scope.clock.advance(100s);
    EXPECT_EQ(backends[0]->disposals, 0);
    await(warm->player->dispose());
    EXPECT_TRUE(errors.empty());
}

TEST_F(VodWarmTest, StartZeroOpensFromTheBeginning) {
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    ASSERT_EQ(backends.size(), 1u);
    EXPECT_FALSE(backends[0]->opens.at(0).start.has_value());
}

TEST_F(VodWarmTest, AnUntakenWarmPlayerIsDisposedAfterTheCap) {
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    scope.clock.advance(89s);
    EXPECT_EQ(backends[0]->disposals, 0);
    scope.clock.advance(1s);
    EXPECT_EQ(backends[0]->disposals, 1);
    EXPECT_FALSE(VodWarm::current);
}

TEST_F(VodWarmTest, TakingAnotherModeOrAddressGivesNoneAndDisposes) {
    for (auto [url, mode] : {std::pair{kFilm, VideoMode::compat}, std::pair{kOther, VideoMode::auto_}}) {
        backends.clear();
        async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
        settle();
        EXPECT_FALSE(VodWarm::take(url, mode));
        settle();
        EXPECT_EQ(backends.at(0)->disposals, 1);
        EXPECT_FALSE(VodWarm::current);
    }
    EXPECT_FALSE(VodWarm::take(kFilm, VideoMode::auto_));  // nothing held
}

TEST_F(VodWarmTest, AWarmPlayerStillOpeningIsHandedOverAndBecomesReadyLater) {
    holdNext = true;
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    auto warm = VodWarm::take(kFilm, VideoMode::auto_);
    ASSERT_TRUE(warm);
    EXPECT_FALSE(warm->ready.done());
    std::optional<bool> ready;
    async::launch([&]() -> QCoro::Task<void> { ready = co_await warm->ready.wait(); });
    backends[0]->holdOpen->set(true);
    EXPECT_EQ(ready, true);
}

TEST_F(VodWarmTest, ADropWhileOpeningDisposesAndReadyIsFalse) {
    holdNext = true;
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    auto held = VodWarm::current;
    ASSERT_TRUE(held);
    await(VodWarm::drop());  // the live screen opens
    EXPECT_EQ(backends[0]->disposals, 1);
    EXPECT_EQ(held->ready.value(), false);
    backends[0]->holdOpen->set(true);  // the late open does not make it ready
    EXPECT_EQ(held->ready.value(), false);
    EXPECT_FALSE(VodWarm::current);
}

TEST_F(VodWarmTest, ANewerPreloadReplacesTheHeldOneAndAnOvertakenOneMakesNoPlayer) {
    holdDisposeNext = true;
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    holdDisposeNext = false;
    ASSERT_EQ(backends.size(), 1u);
    // Two preloads in a row: the first waits for the old player's disposal, the second
    // overtakes it meanwhile; only the second makes a player.
    async::start(VodWarm::preload(kOther, 0, VideoMode::auto_, onError));
    async::start(VodWarm::preload(kFilm, 5000, VideoMode::auto_, onError));
    settle();
    EXPECT_EQ(backends[0]->disposals, 1);
    backends[0]->holdDispose->set(true);
    settle();
    ASSERT_EQ(backends.size(), 2u);
    EXPECT_EQ(backends[1]->opens.at(0).url, kFilm);
    EXPECT_EQ(VodWarm::current->startMs, 5000);
    // A drop during the one turn between tuning and opening stops the open.
    async::start(VodWarm::preload(kOther, 0, VideoMode::auto_, onError));
    async::start(VodWarm::drop());
    settle();
    EXPECT_FALSE(VodWarm::current);
    for (auto& b : backends)
        if (!b->opens.empty()) {
            EXPECT_NE(b->opens[0].url, kOther);
        }
}

TEST_F(VodWarmTest, AFailingWarmUpReportsOnceAndLeavesNothingHeld) {
    failNext = true;
    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, [](QString) { throw std::runtime_error("ignored"); }));
    settle();
    EXPECT_FALSE(VodWarm::current);
    EXPECT_EQ(backends.at(0)->disposals, 1);

    async::start(VodWarm::preload(kFilm, 0, VideoMode::auto_, onError));
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("preload failed PlayerError: cannot open "))) << errors[0].toStdString();
    EXPECT_LE(errors[0].size(), int(QStringLiteral("preload failed PlayerError: ").size() + 120));
    EXPECT_FALSE(VodWarm::current);
}

class VodPreloadTest : public VodWarmTest {
protected:
    VodPreload preload{[this] { return enabled; }, [this] { return mode; }, onError};
    bool enabled = true;
    VideoMode mode = VideoMode::auto_;
};

TEST_F(VodPreloadTest, AShortFocusSendsNothing) {
    preload.focus(kFilm, 0);
    scope.clock.advance(1s);
    preload.blur();
    scope.clock.advance(10s);
    EXPECT_TRUE(backends.empty());
    EXPECT_FALSE(preload.lastKey);
}

TEST_F(VodPreloadTest, FocusSendsOnceAndLingersAfterBlur) {
    preload.focus(kFilm, 12'000);
    scope.clock.advance(2s);
    ASSERT_EQ(backends.size(), 1u);
    EXPECT_EQ(preload.lastKey, QStringLiteral("12000@") + kFilm);
    // Away and back within 15 s: no second warm-up.
    preload.blur();
    scope.clock.advance(10s);
    preload.focus(kFilm, 12'000);
    scope.clock.advance(3s);
    EXPECT_EQ(backends.size(), 1u);
    EXPECT_EQ(backends[0]->disposals, 0);
    // Away for 15 s: the warm player goes.
    preload.blur();
    scope.clock.advance(15s);
    EXPECT_EQ(backends[0]->disposals, 1);
    EXPECT_FALSE(preload.lastKey);
    EXPECT_FALSE(VodWarm::current);
}

TEST_F(VodPreloadTest, AnotherKeyReplacesTheWarmUpAndTheCapHoldsUnderFocus) {
    preload.focus(kFilm, 0);
    scope.clock.advance(2s);
    preload.focus(kFilm, 30'000);  // another start position
    scope.clock.advance(2s);
    ASSERT_EQ(backends.size(), 2u);
    EXPECT_EQ(backends[0]->disposals, 1);
    scope.clock.advance(90s);  // still focused: the cap disposes it anyway
    EXPECT_EQ(backends[1]->disposals, 1);
    EXPECT_FALSE(VodWarm::current);
}

TEST_F(VodPreloadTest, DisabledOrEmptyAddressSendsNothingAndCancelDrops) {
    enabled = false;
    preload.focus(kFilm, 0);
    preload.focus(QString(), 0);
    scope.clock.advance(5s);
    EXPECT_TRUE(backends.empty());
    enabled = true;
    preload.focus(kFilm, 0);
    scope.clock.advance(2s);
    ASSERT_EQ(backends.size(), 1u);
    preload.cancel();  // the details screen closes
    settle();
    EXPECT_EQ(backends[0]->disposals, 1);
    EXPECT_FALSE(VodPreload::_native());
}

}  // namespace
