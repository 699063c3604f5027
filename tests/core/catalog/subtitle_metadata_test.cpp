#include "core/catalog/subtitle_metadata.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <QMap>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// An engine's track list as properties; each read can be made to take virtual time.
struct FakeEngine {
    QMap<QString, QString> props;
    std::chrono::milliseconds delay{0};
    int reads = 0;
    QString failOn;

    subtitle_metadata::PropertyReader reader() {
        return [this](QString name) -> QCoro::Task<QString> {
            ++reads;
            if (delay.count() > 0) co_await Clock::delay(delay);
            if (name == failOn) throw std::runtime_error("read failed");
            co_return props.value(name);
        };
    }
    void track(int i, const char* type, const char* id, const char* forced) {
        const QString p = QStringLiteral("track-list/%1/").arg(i);
        props[p + "type"] = QString::fromLatin1(type);
        props[p + "id"] = QString::fromLatin1(id);
        props[p + "forced"] = QString::fromLatin1(forced);
    }
};

// Runs the query on the manual clock, advancing it until the answer arrives.
std::optional<std::set<QString>> run(ManualClock& clock, FakeEngine& engine, std::set<QString> ids,
                                     std::chrono::milliseconds step = 10ms) {
    std::optional<std::set<QString>> result;
    async::launch([&, ids]() -> QCoro::Task<void> {
        result = co_await subtitle_metadata::mpvForcedSubtitleIds(engine.reader(), ids);
    });
    for (int i = 0; i < 200 && !result; ++i) clock.advance(step);
    return result;
}

}  // namespace

TEST(ForcedSubtitles, FindsTheForcedCandidates) {
    ManualClockScope scope;
    FakeEngine e;
    e.props["track-list/count"] = "4";
    e.track(0, "video", "1", "no");
    e.track(1, "sub", "1", "yes");
    e.track(2, "sub", "2", "no");
    e.track(3, "sub", "3", "yes");
    EXPECT_EQ(run(scope.clock, e, {"1", "2"}), (std::set<QString>{"1"}));  // 3 is not a candidate
    e.delay = 20ms;                                                           // 11 reads of 20 ms: within 400 ms
    EXPECT_EQ(run(scope.clock, e, {"1", "3"}), (std::set<QString>{"1", "3"}));
}

TEST(ForcedSubtitles, EmptyOnAnythingItCannotUse) {
    ManualClockScope scope;
    FakeEngine e;
    e.track(0, "sub", "1", "yes");

    e.reads = 0;
    EXPECT_EQ(run(scope.clock, e, {}), std::set<QString>{});
    EXPECT_EQ(e.reads, 0);  // no candidates: nothing read

    for (const char* count : {"0", "65", "abc", ""}) {
        e.props["track-list/count"] = QString::fromLatin1(count);
        EXPECT_EQ(run(scope.clock, e, {"1"}), std::set<QString>{}) << count;
    }

    e.props["track-list/count"] = "1";
    e.failOn = "track-list/0/forced";
    EXPECT_EQ(run(scope.clock, e, {"1"}), std::set<QString>{});
    e.failOn.clear();
    EXPECT_EQ(run(scope.clock, e, {"1"}), (std::set<QString>{"1"}));
}

TEST(ForcedSubtitles, ASlowTrackListIsAbandonedAt400ms) {
    ManualClockScope scope;
    FakeEngine e;
    e.props["track-list/count"] = "64";
    for (int i = 0; i < 64; ++i) e.track(i, "sub", QByteArray::number(i).constData(), "yes");
    e.delay = 150ms;  // the third read ends after 450 ms
    const auto result = run(scope.clock, e, {"0", "1"}, 50ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::set<QString>{});
    const int readsAtLimit = e.reads;
    scope.clock.advance(5s);
    EXPECT_LE(e.reads, readsAtLimit);  // the abandoned query stopped at its next read
}
