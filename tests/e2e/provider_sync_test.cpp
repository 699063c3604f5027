// The list synchroniser end to end against the sample provider: opens with and without
// cache, background parts through the idle hook, retries on the manual clock, refreshes,
// part retries and the cache files byte for byte.
#include "core/catalog/api_backoff.h"
#include "core/catalog/list_sync.h"
#include "platform/async/async.h"
#include "platform/fs/fs.h"
#include "support/provider_test_server.h"
#include "support/sample_provider_fixture.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpUntil;
using testing_support::SampleProviderFixture;

namespace {

// A gate the idle hook waits on; the test opens it.
struct IdleGate {
    bool open = false;
    std::vector<async::Promise<bool>> waiting;
    int waits = 0;
    ListSync::IdleHook hook() {
        return [this]() -> QCoro::Task<void> {
            ++waits;
            if (open) co_return;
            async::Promise<bool> p;
            waiting.push_back(p);
            co_await p;
        };
    }
    void release() {
        open = true;
        auto w = std::move(waiting);
        for (auto& p : w) p.set(true);
    }
};

class ProviderSync : public ::testing::Test {
protected:
    void SetUp() override {
        ApiBackoff::clearForTests();
        ASSERT_TRUE(provider.started);
        root = tmp.path() + "/lists";
        sync = ListSync::create(root);
    }
    void TearDown() override {
        for (const auto& [listened, id] : _listening)
            if (auto c = listened.lock()) c->removeListener(id);
        _listening.clear();
        ApiBackoff::clearForTests();
    }

    // Listens to a catalogue for the test: the synchroniser's work that outlives the test
    // may still notify it, and must not reach the test's locals then.
    void listen(const std::shared_ptr<Catalog>& catalog, std::function<void()> fn) {
        _listening.emplace_back(catalog, catalog->addListener(std::move(fn)));
    }

    // Starts an open without awaiting it.
    void startOpen() {
        async::launch([this]() -> QCoro::Task<void> {
            try {
                opened = co_await sync->open(provider.client(), [this](const QString& p) { background.push_back(p); },
                                             [this](const QString& p, std::size_t n) { progress.emplace_back(p, n); });
            } catch (const ListLoadError& e) {
                error = std::make_unique<ListLoadError>(e);
            }
            done = true;
        });
    }
    int requests(const char* action) const { return provider.server->requests(action); }
    QString folder() const { return root + "/" + ListSync::listKey(provider.login()); }
    // The part file the cache must hold for the provider's current answer of a part.
    QByteArray expectedItems(const QString& part, const std::string& body) const {
        return json::dump(Json(ListSync::slim(part, *json::parse(std::string_view(body)))));
    }

    ManualClockScope clock;
    SampleProviderFixture provider;
    QTemporaryDir tmp;
    QString root;
    std::shared_ptr<ListSync> sync;
    std::shared_ptr<Catalog> opened;
    std::unique_ptr<ListLoadError> error;
    bool done = false;
    std::vector<QString> background;
    std::vector<std::pair<QString, std::size_t>> progress;

private:
    std::vector<std::pair<std::weak_ptr<Catalog>, ui::ListenerId>> _listening;
};

TEST_F(ProviderSync, OpenWithoutCacheRetriesAndAppliesThroughTheIdleHook) {
    IdleGate gate;
    sync->idleHook = gate.hook();
    sample_provider::Fault fail;
    fail.kind = sample_provider::Fault::status;
    fail.code = 500;
    fail.times = 3;
    provider.server->setFault("get_series", fail);

    startOpen();
    // Small parts in, vod parsed and waiting for the idle hook, series failed once and waiting 5 s
    // (its failure landed: the server counting the request is not enough).
    ASSERT_TRUE(pumpUntil([&] {
        const auto due = clock.clock.dueTimes();
        return progress.size() == 4 && gate.waits == 1 && requests("get_series") == 1 && clock.clock.pending() == 2 &&
               std::find(due.begin(), due.end(), 5000ms) != due.end();
    }));
    EXPECT_FALSE(done);
    ASSERT_TRUE(sync->catalog);
    EXPECT_EQ(sync->catalog->pending, (std::set<QString>{"vod", "series"}));
    EXPECT_FALSE(sync->catalog->live.empty());
    EXPECT_TRUE(sync->catalog->vod.empty());

    clock.clock.advance(4999ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests("get_series"), 1);
    clock.clock.advance(1ms);  // the second try, 5 s after the first failed
    ASSERT_TRUE(pumpUntil([&] { return requests("get_series") == 2; }));
    // Its failure has landed once the third try is due, 15 s after it.
    ASSERT_TRUE(pumpUntil([&] {
        const auto due = clock.clock.dueTimes();
        return std::find(due.begin(), due.end(), 20000ms) != due.end();
    }));

    clock.clock.advance(1s);  // 6 s: the open gives its catalogue with both parts still pending
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_EQ(opened, sync->catalog);
    EXPECT_EQ(opened->pending, (std::set<QString>{"vod", "series"}));
    EXPECT_TRUE(background.empty());

    int notified = 0;
    listen(opened, [&] { ++notified; });
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return background.size() == 1; }));
    EXPECT_EQ(background[0], "vod");
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(opened->vod.empty());
    EXPECT_EQ(opened->pending, (std::set<QString>{"series"}));

    // The third try comes 15 s after the second failed (at 5 s).
    qint64 thirdAt = 0;
    for (int i = 0; i < 30 && requests("get_series") < 3; ++i) {
        clock.clock.advance(1s);
        pumpUntil([&] { return requests("get_series") == 3; }, 50ms);
        thirdAt = clock.clock.monotonic().count();
    }
    EXPECT_EQ(thirdAt, 20000);
    ASSERT_TRUE(pumpUntil([&] { return background.size() == 2; }));
    EXPECT_EQ(requests("get_series"), 3);
    EXPECT_EQ(opened->failed, (std::set<QString>{"series"}));
    EXPECT_TRUE(opened->pending.empty());
    EXPECT_FALSE(fs::exists(folder()));  // a given-up part writes no cache

    // The retry of the failed part loads it and writes all six files.
    bool retried = false;
    async::launch([&]() -> QCoro::Task<void> {
        retried = co_await sync->retryPart(provider.client(), opened, "series");
    });
    EXPECT_TRUE(sync->partBusy("series"));
    ASSERT_TRUE(pumpUntil([&] { return !sync->partBusy("series"); }));
    EXPECT_TRUE(retried);
    EXPECT_TRUE(opened->failed.empty());
    EXPECT_FALSE(opened->series.empty());
    ASSERT_TRUE(pumpUntil([&] { return fs::list(folder()).size() == 6; }));
    ASSERT_TRUE(pumpUntil([&] { return opened->updatedAt.has_value(); }));
    EXPECT_TRUE(sync->partBytes.empty()) << "the written parts' bytes were kept";

    // The folder is named by the list key; each file is {"at":<ms>,"items":<slimmed>}.
    auto shape = SampleProviderFixture::small().shape;
    shape.imageBase = provider.server->baseUrl();
    const auto catalogue = sample_provider::generate(shape);
    const std::pair<const char*, const std::string*> parts[] = {
        {"live", &catalogue.live},         {"live_cats", &catalogue.liveCats}, {"vod_cats", &catalogue.vodCats},
        {"series_cats", &catalogue.seriesCats}, {"vod", &catalogue.vod},   {"series", &catalogue.series}};
    const qint64 at = opened->updatedAt->toMSecsSinceEpoch();
    EXPECT_EQ(at, clock.clock.nowMs());
    for (const auto& [part, body] : parts) {
        const auto file = fs::readAll(folder() + "/" + part + ".json");
        ASSERT_TRUE(file) << part;
        EXPECT_EQ(*file, "{\"at\":" + QByteArray::number(at) + ",\"items\":" + expectedItems(part, *body) + "}") << part;
    }
    EXPECT_EQ(ListSync::listKey(provider.login()).size(), 16);
}

TEST_F(ProviderSync, OpenFromCacheMakesNoRequestThenRefreshes) {
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return done && background.size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return fs::list(folder()).size() == 6 && opened->updatedAt; }));
    EXPECT_TRUE(sync->partBytes.empty()) << "the written parts' bytes were kept";
    const int before = provider.server->totalApiRequests();
    const qint64 writtenAt = opened->updatedAt->toMSecsSinceEpoch();
    const std::size_t liveCount = opened->live.size();

    // A new synchroniser (a new run of the program) opens from the cache.
    clock.clock.advance(10s);
    sync = ListSync::create(root);
    done = false;
    progress.clear();
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(provider.server->totalApiRequests(), before);
    std::vector<QString> order;
    for (const auto& [p, n] : progress) order.push_back(p);
    EXPECT_EQ(order, catalog::partNames());
    EXPECT_TRUE(sync->stale);
    EXPECT_EQ(opened->updatedAt->toMSecsSinceEpoch(), writtenAt);
    EXPECT_EQ(opened->live.size(), liveCount);

    bool first = false, second = false;
    int finished = 0;
    async::launch([&]() -> QCoro::Task<void> {
        first = co_await sync->refresh(provider.client(), {}, {});
        ++finished;
    });
    async::launch([&]() -> QCoro::Task<void> {
        second = co_await sync->refresh(provider.client(), {}, {});
        ++finished;
    });
    ASSERT_TRUE(pumpUntil([&] { return finished == 2; }));
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(provider.server->totalApiRequests(), before + 6);  // one shared refresh
    EXPECT_FALSE(sync->stale);
    EXPECT_EQ(opened->updatedAt->toMSecsSinceEpoch(), clock.clock.nowMs());
    EXPECT_TRUE(sync->partBytes.empty()) << "the refreshed parts' bytes were kept";
}

TEST_F(ProviderSync, RefreshIsAllOrNothing) {
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return done && background.size() == 2; }));
    const auto vodBefore = opened->vod;
    sample_provider::Fault fault = sample_provider::parseFault("malformed");
    provider.server->setFault("get_vod_streams", fault);
    auto shape = SampleProviderFixture::small().shape;
    shape.seed = 99;
    shape.live = 7;
    provider.server->setShape(shape);
    EXPECT_FALSE(testing_support::await(sync->refresh(provider.client(), {}, {})));
    EXPECT_FALSE(sync->connectionFailed);
    EXPECT_EQ(opened->vod, vodBefore);
    EXPECT_NE(opened->live.size(), 7u);

    provider.server->clearFaults();
    EXPECT_FALSE(testing_support::await(sync->refresh(provider.client(), [] { return true; }, {})));
    EXPECT_NE(opened->live.size(), 7u);
    EXPECT_TRUE(testing_support::await(sync->refresh(provider.client(), {}, {})));
    EXPECT_EQ(opened->live.size(), 7u);
}

TEST_F(ProviderSync, SmallPartFailuresFailTheOpen) {
    provider.server->setFault("get_live_categories", sample_provider::parseFault("500"));
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, "down");
    EXPECT_FALSE(error->connectionFailure);
    EXPECT_STREQ(error->what(), "ListLoadError(down)");

    // "live" silent for 60 s: a connection failure.
    provider.server->clearFaults();
    provider.server->setFault("get_live_streams", sample_provider::parseFault("hang"));
    done = false;
    error.reset();
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return requests("get_live_streams") == 2 && clock.clock.pending() >= 1; }));
    clock.clock.advance(60s);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->connectionFailure);
    EXPECT_TRUE(sync->connectionFailed);
    provider.server->stop();  // releases the held request
}

TEST_F(ProviderSync, StopVoidsTheBackgroundParts) {
    IdleGate gate;
    sync->idleHook = gate.hook();
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return gate.waits == 2; }));  // vod and series wait for the idle hook
    sync->stop();
    gate.release();
    clock.clock.advance(6s);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(background.empty());
    EXPECT_TRUE(opened->vod.empty());
    EXPECT_EQ(opened->pending, (std::set<QString>{"vod", "series"}));
    EXPECT_FALSE(fs::exists(folder()));
}

// A refresh that ends while films and series of the open are still on their way: the older
// parts must not overwrite the refreshed records, go back into Catalog::failed, or rewrite
// the cache with their bytes.
TEST_F(ProviderSync, RefreshSupersedesTheOpensBackgroundParts) {
    IdleGate gate;
    sync->idleHook = gate.hook();
    sample_provider::Fault fail = sample_provider::parseFault("500x3");
    provider.server->setFault("get_series", fail);
    startOpen();
    ASSERT_TRUE(pumpUntil([&] { return gate.waits == 1 && requests("get_series") == 1 && clock.clock.pending() == 2; }));
    clock.clock.advance(6s);  // second series try at 5 s; the open returns at 6 s
    ASSERT_TRUE(pumpUntil([&] { return done && requests("get_series") == 2 && clock.clock.pending() >= 1; }));

    auto shape = SampleProviderFixture::small().shape;
    shape.seed = 5;
    shape.vod = 9;
    shape.series = 4;
    provider.server->setShape(shape);
    // The refresh reaches series after its three failures are used up by the open's tries
    // (the third one runs first, 15 s after the second).
    for (int i = 0; i < 30 && requests("get_series") < 3; ++i) {
        clock.clock.advance(1s);
        pumpUntil([&] { return requests("get_series") == 3; }, 50ms);
    }
    ASSERT_EQ(requests("get_series"), 3);
    bool refreshed = false;
    async::launch([&]() -> QCoro::Task<void> { refreshed = co_await sync->refresh(provider.client(), {}, {}); });
    ASSERT_TRUE(pumpUntil([&] { return refreshed; }));
    ASSERT_EQ(opened->vod.size(), 9u);
    ASSERT_EQ(opened->series.size(), 4u);
    EXPECT_TRUE(opened->failed.empty());
    EXPECT_TRUE(opened->pending.empty());
    ASSERT_TRUE(pumpUntil([&] { return fs::list(folder()).size() == 6; }));
    const auto vodFile = *fs::readAll(folder() + "/vod.json");

    gate.release();  // the open's old vod (30 films) arrives now
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    clock.clock.advance(1s);
    EXPECT_EQ(opened->vod.size(), 9u);
    EXPECT_TRUE(opened->failed.empty());
    EXPECT_EQ(*fs::readAll(folder() + "/vod.json"), vodFile);
    // The superseded vod is not announced (series gave up before the refresh and was).
    EXPECT_EQ(std::count(background.begin(), background.end(), QString("vod")), 0);
}

TEST_F(ProviderSync, LoginOutcomesAndTheSharedHold) {
    const std::pair<const char*, XtreamAuthStatus> cases[] = {
        {"active", XtreamAuthStatus::ok},          {"refused", XtreamAuthStatus::refused},
        {"expired", XtreamAuthStatus::expired},    {"banned", XtreamAuthStatus::expired},
        {"invalid", XtreamAuthStatus::invalid},    {"badshape", XtreamAuthStatus::invalid},
    };
    for (const auto& [account, status] : cases) {
        provider.server->setAccount(account);
        EXPECT_EQ(await(provider.client().authenticate()).status, status) << account;
    }
    provider.server->setAccount("active");
    provider.server->setClockSkew(120);
    const XtreamAuth ok = await(provider.client().authenticate());
    EXPECT_NEAR(ok.clockSkew, 120 + (QDateTime::currentSecsSinceEpoch() - clock.clock.nowMs() / 1000), 2);

    const XtreamClient down(XtreamLogin{"http://127.0.0.1:" + QString::number(testing_support::refusedPort()), "u", "p"});
    EXPECT_EQ(await(down.authenticate()), (XtreamAuth{XtreamAuthStatus::down, true, 0}));

    provider.server->hold429(1, "120");
    EXPECT_EQ(await(provider.client().authenticate()), (XtreamAuth{XtreamAuthStatus::down, false, 0}));
    const int seen = provider.server->totalApiRequests();
    // Another list on the same host and port is held too, and nothing reaches the server.
    const XtreamClient other(XtreamLogin{QString::fromStdString(provider.server->baseUrl()), "other", "list"});
    EXPECT_EQ(await(other.authenticate()).status, XtreamAuthStatus::down);
    EXPECT_THROW(testing_support::await(other.getBytes("get_live_streams", 60s)), XtreamHttpError);
    EXPECT_EQ(provider.server->totalApiRequests(), seen);
    clock.clock.advance(120s);
    EXPECT_EQ(await(provider.client().authenticate()).status, XtreamAuthStatus::ok);
}

}  // namespace
