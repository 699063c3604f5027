// The player screen's stream route change over a real session: the provider that served the
// list stops answering, the panel names another way to it, and a film that could not open is
// opened once on the new address at its start position. The route is asked at most once per
// page and never for a failure after the film started.
#include "live_fixture.h"

#include "ui/screens/player/player_screen.h"

using namespace std::chrono_literals;
using live_testing::LiveFixture;
using State = player_screen::detail::PlayerScreenState;

namespace {

class PlayerRoute : public LiveFixture {
public:
    // A second copy of the provider, reachable where the first is not.
    std::unique_ptr<sample_provider::Server> other;

    void SetUp() override {
        LiveFixture::SetUp();
        if (HasFatalFailure()) return;
        openPage(ui::keyed(QStringLiteral("home"), ui::SizedBox::expand()));
    }
    void TearDown() override {
        if (t)
            if (auto* nav = TvKeys::rootNavigator().currentState<ui::NavigatorState>()) nav->popUntilFirst();
        if (t) t->pump(400ms);
        settleReal(300ms);  // the page's player is disposed in the background
        other.reset();
        LiveFixture::TearDown();
    }
    void settleReal(std::chrono::milliseconds d) { waitReal([] { return false; }, int(d.count())); }

    // The first film of the list, on the list's own provider.
    PlayRequest film(qint64 posMs) {
        const VodItem& v = session->catalog->vod.front();
        return PlayRequest{.kind = "movie", .id = v.streamId, .title = v.name,
                           .url = session->client->movieUrl(v.streamId, QStringLiteral("mp4")), .subtitle = "",
                           .img = "", .posMs = posMs, .seriesId = "", .ask = false, .next = {}};
    }
    // The list's provider stops; the panel's route leads to base.
    void providerDown(const std::string& base) {
        provider->stop();
        panel->setRouteAnswer(Json::object({{"status", "success"}, {"url", base}, {"ttl", "600"}}));
    }
    void play(const PlayRequest& request) {
        ui::Element* home = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
        ASSERT_NE(home, nullptr);
        async::launch([home, request]() -> QCoro::Task<void> { co_await nav::openPlayer(*home, request); });
        t->pump(300ms);
        ASSERT_NE(screen(), nullptr);
    }
    State* screen() { return t->state<State>(ui::Finder::byType<PlayerScreen>()); }
    std::size_t routeAsks() const { return panel->hits("/playlist_route").size(); }
    // The address of url on another server.
    static QString on(const std::string& base, const QString& url) {
        const QString path = url.mid(url.indexOf(QLatin1Char('/'), QStringLiteral("http://").size()));
        return QString::fromStdString(base) + path;
    }
};

TEST_F(PlayerRoute, AFilmThatCannotOpenIsOpenedOnceOnTheRouteAtItsStart) {
    other = std::make_unique<sample_provider::Server>(providerOptions());
    ASSERT_TRUE(other->start());
    const PlayRequest request = film(700);
    providerDown(other->baseUrl());
    play(request);
    // The refused open, its 4 s of grace, the status probe and the route: real I/O on the way.
    ASSERT_TRUE(until([&] { return screen() && screen()->routeChange.spent() && screen()->ready; }, 60s, 10ms, 60s))
        << (screen() ? screen()->lastError.toStdString() : "the page closed");
    EXPECT_EQ(screen()->req().url, on(other->baseUrl(), request.url));
    EXPECT_EQ(screen()->openStartMs, 700);
    EXPECT_GE(screen()->_pos(), 700ms);
    EXPECT_FALSE(screen()->errorTitle);
    EXPECT_EQ(routeAsks(), 1u);
}

TEST_F(PlayerRoute, ARouteThatFailsTooShowsTheErrorAndIsNeverAskedAgainOnThePage) {
    // The route leads to a port where nothing answers either.
    const std::string nowhere = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toStdString();
    const PlayRequest request = film(0);
    providerDown(nowhere);
    play(request);
    ASSERT_TRUE(until([&] { return screen() && screen()->errorTitle.has_value(); }, 60s, 10ms, 60s));
    EXPECT_TRUE(screen()->routeChange.spent());
    EXPECT_EQ(screen()->req().url, on(nowhere, request.url)) << "the second open was on the route";
    EXPECT_EQ(*screen()->errorTitle, QStringLiteral("This video could not be played"));
    EXPECT_EQ(routeAsks(), 1u);
    // Try again fails the same way and shows the error without a second route.
    const int seq = screen()->openSeq.current();
    t->press(ui::LogicalKey::enter);
    t->pump(50ms);
    ASSERT_EQ(screen()->openSeq.current(), seq + 1);
    ASSERT_TRUE(until([&] { return screen() && screen()->errorTitle.has_value(); }, 60s, 10ms, 60s));
    EXPECT_EQ(routeAsks(), 1u);
}

TEST_F(PlayerRoute, AFailureAfterTheStartAsksNoRoute) {
    other = std::make_unique<sample_provider::Server>(providerOptions());
    ASSERT_TRUE(other->start());
    const PlayRequest request = film(0);
    play(request);
    ASSERT_TRUE(until([&] { return screen() && screen()->ready; }, 30s, 10ms, 30s));
    // A route would be there: only the start that was made rules it out.
    providerDown(other->baseUrl());
    // What a stall no reopen may mend ends in.
    screen()->_fail(QStringLiteral("stall"));
    ASSERT_TRUE(until([&] { return screen() && screen()->errorTitle.has_value(); }, 10s, 10ms, 30s));
    EXPECT_FALSE(screen()->routeChange.spent());
    EXPECT_EQ(screen()->req().url, request.url);
    EXPECT_EQ(routeAsks(), 0u);
}

}  // namespace
