// The guide and details fetches of the screens against providers on 127.0.0.1: a guide whose
// programmes have all ended is asked once more and its second answer stands, and each failure
// gives what its callers build on; the details fetches tell a failure from an answer that
// holds no details.
#include "core/catalog/api_backoff.h"
#include "core/catalog/epg.h"
#include "core/catalog/media_info.h"
#include "core/catalog/xtream.h"
#include "support/guide_script_server.h"
#include "support/sample_provider_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using testing_support::await;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using Reply = testing_support::GuideReply;

// Where the sample provider starts the programmes running at `at` (one before the running one).
qint64 firstStart(qint64 at) { return at - at % 1800 - 1800; }

class GuideFetchTest : public ::testing::Test {
protected:
    static constexpr qint64 now = 1'768'399'200;  // the device's clock, seconds
    ManualClockScope clock{now * 1000};
    testing_support::GuideScriptServer server{{"get_short_epg", "get_simple_data_table"}};
    std::vector<Reply>& replies = server.replies;
    std::atomic<int>& asked = server.asked;
    std::shared_ptr<const XtreamClient> client = std::make_shared<const XtreamClient>(
        *XtreamLogin::fromUrl(QString::fromStdString(server.base()) + QStringLiteral("/get.php?username=u&password=p")));

    void SetUp() override { ApiBackoff::clearForTests(); }
    void TearDown() override { ApiBackoff::clearForTests(); }
};

TEST_F(GuideFetchTest, AGuideThatHasAllEndedIsAskedOnceMoreAndTheSecondAnswerStands) {
    const qint64 threeDaysAgo = now - 3 * 86400, hour = 3600;
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        int skew;  // server clock minus device clock
        int asked;
        bool failed;
        std::optional<qint64> firstStart;  // of the programmes given; none for no programmes
    };
    const Case cases[] = {
        {"a programme runs now", {{Reply::listing, now}}, 0, 1, false, firstStart(now)},
        {"ended, then running", {{Reply::listing, threeDaysAgo}, {Reply::listing, now}}, 0, 2, false, firstStart(now)},
        {"ended twice: no third ask", {{Reply::listing, threeDaysAgo}, {Reply::listing, threeDaysAgo}}, 0, 2, false,
         firstStart(threeDaysAgo)},
        {"ended, then empty", {{Reply::listing, threeDaysAgo}, {Reply::empty}}, 0, 2, false, std::nullopt},
        {"ended, then failed: the first answer with the failure",
         {{Reply::listing, threeDaysAgo}, {Reply::failure}}, 0, 2, true, firstStart(threeDaysAgo)},
        {"failed", {{Reply::failure}}, 0, 1, true, std::nullopt},
        {"empty: not asked again", {{Reply::empty}}, 0, 1, false, std::nullopt},
        // A server three hours behind the device: read with its skew, its running programme
        // runs now and nothing is asked again.
        {"read on the clock skew", {{Reply::listing, now - 3 * hour}}, -3 * int(hour), 1, false, firstStart(now - 3 * hour) + 3 * hour},
    };
    for (const EpgRequest request : {EpgRequest::shortEpg, EpgRequest::fullEpg})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (request == EpgRequest::shortEpg ? " (short)" : " (full)");
            replies = c.replies;
            asked = 0;
            int skewReads = 0;
            const GuideFetch got = await(epg::fetchGuide(client, request, QStringLiteral("7"), [&] {
                ++skewReads;
                return c.skew;
            }));
            EXPECT_EQ(asked, c.asked) << name;
            EXPECT_EQ(server.lastAction(), request == EpgRequest::shortEpg ? "get_short_epg" : "get_simple_data_table") << name;
            EXPECT_EQ(got.failed, c.failed) << name;
            // Each answer that came was read on the skew as it stood then.
            EXPECT_EQ(skewReads, c.asked - (c.failed ? 1 : 0)) << name;
            if (!c.firstStart) {
                EXPECT_TRUE(got.items.empty()) << name;
                continue;
            }
            ASSERT_EQ(got.items.size(), 6u) << name;
            EXPECT_EQ(got.items.front().start.toSecsSinceEpoch(), *c.firstStart) << name;
            EXPECT_EQ(got.items.front().title, QStringLiteral("Programme 1 of 7")) << name;
        }
}

TEST_F(GuideFetchTest, WithoutAClientNothingIsAskedAndTheFetchFails) {
    const GuideFetch got = await(epg::fetchGuide(nullptr, EpgRequest::fullEpg, QStringLiteral("7"), [] { return 0; }));
    EXPECT_TRUE(got.failed);
    EXPECT_TRUE(got.items.empty());
    EXPECT_EQ(asked, 0);
}

class DetailsFetchTest : public ::testing::Test {
protected:
    testing_support::SampleProviderFixture provider;
    std::shared_ptr<const XtreamClient> client = std::make_shared<const XtreamClient>(provider.client());

    void SetUp() override {
        ApiBackoff::clearForTests();
        ASSERT_TRUE(provider.started);
        shape_.imageBase = provider.server->baseUrl();
    }
    void TearDown() override { ApiBackoff::clearForTests(); }
    static Json answerOf(const std::string& text) { return *json::parse(QByteArray::fromStdString(text)); }

    // The provider's catalogue, to read its answers here as the fetch must.
    sample_provider::CatalogueShape shape_ = testing_support::SampleProviderFixture::small().shape;
};

// What a details fetch gave: the provider's details, empty details, or a failure.
enum class Got { details, empty, failure };

Got got(const auto& fetched, const auto& empty) {
    if (!fetched.info) return Got::failure;
    return *fetched.info == empty ? Got::empty : Got::details;
}

TEST_F(DetailsFetchTest, AFailureIsToldFromAnAnswerWithoutDetails) {
    // The sample provider's faults, and what each fetch makes of them.
    struct Case {
        const char* fault;  // "" for none
        Got movie, series;
        const char* error;  // the text of a fetch that failed, "" when it may be any
    };
    const Case cases[] = {
        {"", Got::details, Got::details, ""},
        {"500", Got::failure, Got::failure, "HTTP 500"},
        {"drop", Got::failure, Got::failure, ""},
        // No JSON object: a film without details, no series answer at all.
        {"notjson", Got::empty, Got::failure, "not a series answer"},
        {"malformed", Got::empty, Got::failure, "not a series answer"},
        // An object of other members: details without content.
        {"wrongtype", Got::empty, Got::empty, ""},
    };
    const std::string id = "2";
    for (const Case& c : cases) {
        provider.server->clearFaults();
        if (*c.fault) {
            provider.server->setFault("get_vod_info", sample_provider::parseFault(c.fault));
            provider.server->setFault("get_series_info", sample_provider::parseFault(c.fault));
        }
        const Fetched<MovieInfo> movie = await(media_info::fetchMovie(client, QString::fromStdString(id)));
        const Fetched<SeriesInfo> series = await(media_info::fetchSeries(client, QString::fromStdString(id)));
        EXPECT_EQ(got(movie, MovieInfo{}), c.movie) << c.fault << ": " << movie.error.toStdString();
        EXPECT_EQ(got(series, SeriesInfo{}), c.series) << c.fault << ": " << series.error.toStdString();
        for (const auto& [outcome, error] : {std::pair{c.movie, movie.error}, std::pair{c.series, series.error}}) {
            if (outcome != Got::failure) continue;
            EXPECT_FALSE(error.isEmpty()) << c.fault;
            if (*c.error) {
                EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.fault;
            }
        }
        if (c.movie == Got::details) {
            EXPECT_EQ(*movie.info, MovieInfo::fromJson(answerOf(sample_provider::vodInfo(shape_, id))));
        }
        if (c.series == Got::details) {
            EXPECT_EQ(*series.info, SeriesInfo::fromJson(answerOf(sample_provider::seriesInfo(shape_, id))));
            EXPECT_FALSE(series.info->seasons.empty());
        }
    }
    EXPECT_EQ(provider.server->requests("get_vod_info"), int(std::size(cases)));
    EXPECT_EQ(provider.server->requests("get_series_info"), int(std::size(cases)));
}

TEST_F(DetailsFetchTest, WithoutAClientNothingIsAskedAndBothFail) {
    const Fetched<MovieInfo> movie = await(media_info::fetchMovie(nullptr, QStringLiteral("2")));
    const Fetched<SeriesInfo> series = await(media_info::fetchSeries(nullptr, QStringLiteral("2")));
    EXPECT_FALSE(movie.info);
    EXPECT_FALSE(series.info);
    EXPECT_EQ(provider.server->totalApiRequests(), 0);
}

}  // namespace
