// A session let go while a request it started is under way: it is destroyed at once, and when
// the answer comes nothing runs on it (no next request, no log line, no cache write). Each kind
// of work in flight is one case; the same case with the session kept shows that the held
// answer does lead to that next step.
#include "app/session_fixture.h"
#include "support/test_support.h"

#include <QDir>

using namespace session_testing;
using sample_panel::Answer;

namespace {

// Real time the peer holds its answer: the test lets the session go meanwhile.
constexpr int kHeldMs = 500;

class SessionDropTest;

struct InFlight {
    const char* name;
    // Arranges the slow answer.
    std::function<void(SessionDropTest&)> hold;
    // The work, started on the session.
    std::function<QCoro::Task<void>(AppSession&)> work;
    // The held request has reached its peer.
    std::function<bool(SessionDropTest&)> reached;
    // The step a living session takes once the answer is in.
    std::function<bool(SessionDropTest&)> next;
};
void PrintTo(const InFlight& c, std::ostream* os) { *os << c.name; }

class SessionDropTest : public SessionFixture, public ::testing::WithParamInterface<std::tuple<InFlight, bool>> {
public:
    bool ended = false;

    // Starts the work through a task that holds nothing of the session.
    void begin(const InFlight& c) {
        async::launch(
            [this, running = c.work(*session)]() mutable -> QCoro::Task<void> {
                co_await std::move(running);
                ended = true;
            },
            QStringLiteral("test"));
    }
    int providerRequests(const char* action) const { return provider->requests(action); }
    std::size_t panelHits(const QString& path) const { return panel->hits(path).size(); }
    std::size_t cacheFiles() const {
        const QStringList lists = QDir(dir.filePath("lists")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return lists.isEmpty() ? 0 : QDir(dir.filePath("lists/" + lists.first())).entryList(QDir::Files).size();
    }
    void holdPanel(const QString& path, Answer answer) {
        answer.delayMs = kHeldMs;
        panel->script(path, answer);
    }
    void holdProvider(const std::string& action) {
        provider->setFault(action, sample_provider::parseFault("delay:" + std::to_string(kHeldMs) + "x1"));
    }
};

QCoro::Task<void> startOf(AppSession& s) { return s.start(); }

QCoro::Task<void> macRetryOf(AppSession& s) {
    auto task = s.macRetry();
    co_await task;
}

const std::vector<InFlight>& cases() {
    static const std::vector<InFlight> all = {
        {"TheDeviceAnswer",
         [](SessionDropTest& t) { t.holdPanel("/playlist_information", Answer::ok(t.panel->deviceAnswer())); },
         startOf, [](SessionDropTest& t) { return t.panelHits("/playlist_information") == 1; },
         [](SessionDropTest& t) { return t.providerRequests("auth") > 0; }},
        {"TheListLogin", [](SessionDropTest& t) { t.holdProvider("auth"); }, startOf,
         [](SessionDropTest& t) { return t.providerRequests("auth") == 1; },
         [](SessionDropTest& t) { return t.providerRequests("get_live_streams") > 0; }},
        {"ACataloguePart", [](SessionDropTest& t) { t.holdProvider("get_live_streams"); }, startOf,
         [](SessionDropTest& t) { return t.providerRequests("get_live_streams") == 1; },
         [](SessionDropTest& t) { return t.cacheFiles() == 6; }},
        {"ARouteAsk",
         [](SessionDropTest& t) {
             // The list's own server refuses connections; the panel knows a route to the provider.
             const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort());
             t.panel->setDeviceAnswer(t.answerWithList(dead + "/get.php?username=user&password=pass"));
             t.holdPanel("/playlist_route", Answer::json(Json::object(
                                                {{"status", "success"}, {"url", t.provider->baseUrl()}, {"ttl", "7200"}})));
         },
         startOf, [](SessionDropTest& t) { return t.panelHits("/playlist_route") == 1; },
         [](SessionDropTest& t) { return t.providerRequests("auth") > 0; }},
        {"AnAccountOperation",
         [](SessionDropTest& t) { t.holdPanel("/playlist_information", Answer::ok(t.panel->deviceAnswer())); },
         macRetryOf, [](SessionDropTest& t) { return t.panelHits("/playlist_information") == 1; },
         [](SessionDropTest& t) { return t.providerRequests("auth") > 0; }},
    };
    return all;
}

TEST_P(SessionDropTest, LetGoWithARequestUnderWay) {
    const auto& [c, dropped] = GetParam();
    c.hold(*this);
    begin(c);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return c.reached(*this); }));
    ASSERT_FALSE(c.next(*this));
    if (!dropped) {
        ASSERT_TRUE(testing_support::pumpUntil([&] { return c.next(*this); })) << "the answer led nowhere";
        return;
    }

    std::weak_ptr<AppSession> weak = session;
    const std::size_t logged = log.events().size();
    dropSession();
    EXPECT_TRUE(weak.expired()) << "the work in flight keeps the session";
    // The answer arrives; the work ends on its guard.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ended; })) << "the work never ended";
    pump(200);
    EXPECT_FALSE(c.next(*this)) << "the work went on for a session that is gone";
    EXPECT_EQ(log.events().size(), logged);
}

INSTANTIATE_TEST_SUITE_P(InFlight, SessionDropTest, ::testing::Combine(::testing::ValuesIn(cases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SessionDropTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Dropped" : "Kept");
                         });

}  // namespace
