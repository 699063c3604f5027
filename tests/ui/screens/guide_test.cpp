// The programme guide's rules: day keys and labels in local time across the summer-time
// changes, the grouping into days, the archive window, the detail panel's width and the
// list's starting offset; the page over a session without a provider, and over the sample
// provider: the days, catch-up, and Left from the programmes back to the chosen day.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/provider_test_server.h"
#include "support/sample_provider_fixture.h"
#include "support/test_support.h"
#include "ui/screens/guide/epg_screen.h"
#include "ui/screens/player/player_screen.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <ctime>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
namespace g = guide::detail;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Local time in Lisbon for one test (summer time starts 29 March 2026, ends 25 October).
struct Lisbon {
    QByteArray before = qgetenv("TZ");
    Lisbon() {
        qputenv("TZ", "Europe/Lisbon");
        tzset();
    }
    ~Lisbon() {
        if (before.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", before);
        tzset();
    }
};

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); }

EpgItem programme(const QDateTime& start, int minutes, const QString& title = QStringLiteral("P")) {
    EpgItem e;
    e.title = title;
    e.start = start;
    e.stop = start.addSecs(minutes * 60);
    return e;
}

LiveGroup group(bool archive, int days) {
    LiveGroup gr;
    gr.key = QStringLiteral("id|7");
    gr.name = QStringLiteral("Canal Sete");
    gr.tvArchive = archive;
    LiveVariant v;
    v.stream.streamId = QStringLiteral("7");
    v.stream.tvArchive = archive;
    v.stream.tvArchiveDuration = days;
    gr.variants = {v};
    return gr;
}

TEST(Guide, DayLabelsCountCalendarDaysAcrossSummerTime) {
    Lisbon tz;
    ASSERT_EQ(local(2026, 3, 29, 0, 30).secsTo(local(2026, 3, 30, 0, 30)), 23 * 3600) << "the zone did not take";
    Strings::lang().setValue(QStringLiteral("en"));
    const struct {
        const char* name;
        QDateTime t, now;
        QString label;
    } cases[] = {
        {"same day", local(2026, 3, 10, 8), local(2026, 3, 10, 23), "Today"},
        {"yesterday over the 23-hour day", local(2026, 3, 29, 0, 30), local(2026, 3, 30, 0, 30), "Yesterday"},
        {"today after the spring change", local(2026, 3, 29, 23, 50), local(2026, 3, 29, 3), "Today"},
        {"yesterday over the 25-hour day", local(2026, 10, 25, 23, 30), local(2026, 10, 26, 0, 10), "Yesterday"},
        {"the day before yesterday", local(2026, 10, 24, 12), local(2026, 10, 26, 9), "Saturday"},
        {"tomorrow", local(2026, 10, 27, 12), local(2026, 10, 26, 9), "Tuesday"},
        {"a Sunday", local(2026, 3, 1, 12), local(2026, 3, 10, 9), "Sunday"},
    };
    for (const auto& c : cases) EXPECT_EQ(g::dayLabel(c.t, c.now), c.label) << c.name;
    Strings::lang().setValue(QStringLiteral("pt"));
    EXPECT_EQ(g::dayLabel(local(2026, 3, 29, 0, 30), local(2026, 3, 30, 0, 30)), QStringLiteral("Ontem"));
    EXPECT_EQ(g::dayLabel(local(2026, 3, 9, 12), local(2026, 3, 30, 0, 30)), QStringLiteral("Segunda"));
}

TEST(Guide, ProgrammesGroupByTheLocalDayOfTheirStart) {
    Lisbon tz;
    const std::vector<EpgItem> list = {programme(local(2026, 3, 28, 22), 60), programme(local(2026, 3, 28, 23, 30), 90, "crosses"),
                                       programme(local(2026, 3, 29, 3), 60), programme(local(2026, 4, 2, 9), 30)};
    const std::vector<g::Day> days = g::days(list);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].key, QStringLiteral("2026-3-28"));
    EXPECT_EQ(days[0].items.size(), 2u) << "a programme over midnight belongs to the day it starts";
    EXPECT_EQ(days[1].key, QStringLiteral("2026-3-29"));
    EXPECT_EQ(days[2].key, QStringLiteral("2026-4-2"));
    EXPECT_EQ(g::ddmm(days[2].date), QStringLiteral("02/04"));
    EXPECT_TRUE(g::days({}).empty());
}

TEST(Guide, TheArchiveWindowDecidesWhatCanBeReplayed) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'780'000'000);
    const struct {
        const char* name;
        LiveGroup group;
        EpgItem item;
        bool replayable;
    } cases[] = {
        {"6 days 23 hours ago, 7 days kept", group(true, 7), programme(now.addSecs(-(6 * 86400 + 23 * 3600)), 30), true},
        {"7 days ago", group(true, 7), programme(now.addSecs(-7 * 86400), 30), false},
        {"no duration: 7 days", group(true, 0), programme(now.addSecs(-(6 * 86400 + 3600)), 30), true},
        {"2 days kept, 3 days ago", group(true, 2), programme(now.addSecs(-3 * 86400), 30), false},
        {"channel without catch-up", group(false, 7), programme(now.addSecs(-3600), 30), false},
        {"still running", group(true, 7), programme(now.addSecs(-600), 30), false},
        {"ends exactly now", group(true, 7), programme(now.addSecs(-1800), 30), true},
        {"not started", group(true, 7), programme(now.addSecs(600), 30), false},
    };
    for (const auto& c : cases) EXPECT_EQ(g::canReplay(c.group, c.item, now), c.replayable) << c.name;
    EXPECT_EQ(g::archiveDays(group(true, -3)), 7);
    EXPECT_EQ(g::archiveDays(group(true, 3)), 3);
}

TEST(Guide, PanelWidthAndTheListsStartingOffset) {
    EXPECT_DOUBLE_EQ(g::panelWidth(1920), 591.36);
    EXPECT_DOUBLE_EQ(g::panelWidth(1000), 420);
    EXPECT_DOUBLE_EQ(g::panelWidth(2400), 592);
    for (int i : {-1, 0, 1, 2}) EXPECT_EQ(g::initialOffset(i), 0) << i;
    EXPECT_EQ(g::initialOffset(5), 276);
}

TEST(Guide, WithoutAProviderThePageSaysTheChannelHasNoGuide) {
    testing_support::AppRootPage app;
    app.session->_setPhase(Phase::home);
    app.show();
    const LiveGroup gr = group(true, 3);
    app.push([gr](ui::BuildContext&) { return ui::ViewPtr(EpgScreen{gr}); });
    app.t->pumpAndSettle();
    EXPECT_EQ(app.text(QStringLiteral("guide-empty")), QStringLiteral("Este canal não tem programação disponível."));
    EXPECT_EQ(app.text(QStringLiteral("guide-channel")), QStringLiteral("Canal Sete \u00B7 reveja até 3 dias"));
    EXPECT_EQ(app.text(QStringLiteral("guide-title")), QStringLiteral("Programação"));
}

TEST(Guide, AProgrammesLengthReadsTheSameInItsRowAndInThePanel) {
    Lisbon lisbon;
    const QDateTime from = local(2026, 1, 14, 13, 30);
    // Lengths in seconds, one programme after the other from 13:30; the second runs at 14:00.
    const struct {
        int seconds;
        const char* length;  // whole minutes, at least 1
    } cases[] = {{1780, "29 min"}, {2690, "44 min"}, {3590, "59 min"}, {30, "1 min"}, {5399, "1h 29min"}};
    nlohmann::ordered_json listings = nlohmann::ordered_json::array();
    qint64 at = from.toSecsSinceEpoch();
    for (const auto& c : cases) {
        listings.push_back({{"title", QByteArray::number(c.seconds).toBase64().toStdString()},
                            {"start_timestamp", std::to_string(at)},
                            {"stop_timestamp", std::to_string(at + c.seconds)}});
        at += c.seconds;
    }
    const std::string answer = nlohmann::ordered_json{{"epg_listings", listings}}.dump();
    testing_support::ProviderTestServer server([&](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_param_value("action") == "get_simple_data_table" ? answer : std::string("{}"), "application/json");
    });
    testing_support::AppRootPage app;
    app.session->client = std::make_shared<const XtreamClient>(
        XtreamLogin{QString::fromStdString(server.base()), QStringLiteral("u"), QStringLiteral("p")});
    app.t->clock().setWallMs(local(2026, 1, 14, 14).toMSecsSinceEpoch());
    app.session->_setPhase(Phase::home);
    app.show();
    const LiveGroup gr = group(false, 0);
    app.push([gr](ui::BuildContext&) { return ui::ViewPtr(EpgScreen{gr}); });
    ASSERT_TRUE(app.drive([&] { return app.count(QStringLiteral("programme-0")) > 0; })) << "the guide never came";
    app.t->pumpAndSettle();
    ASSERT_EQ(app.focused(), QStringLiteral("programme-1")) << "the running programme";
    app.press(ui::LogicalKey::arrowUp);
    app.t->pumpAndSettle();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].seconds);
        ASSERT_EQ(app.focused(), QStringLiteral("programme-%1").arg(i));
        // The row: its start, its title, its length (and a badge or an icon).
        const QStringList row = app.t->texts(AppRootPage::key(QStringLiteral("programme-%1").arg(i)));
        ASSERT_GE(row.size(), 3);
        EXPECT_EQ(row[2], QString::fromUtf8(cases[i].length));
        EXPECT_TRUE(app.text(QStringLiteral("guide-detail-when")).endsWith(QStringLiteral(" \u00B7 ") + QString::fromUtf8(cases[i].length)))
            << app.text(QStringLiteral("guide-detail-when")).toStdString();
        app.press(ui::LogicalKey::arrowDown);
        app.t->pumpAndSettle();
    }
}

// The page over the sample provider's full guide: 96 half-hour programmes, half of them before
// the provider's "now", which runs 16 hours behind the page's clock (14:00 on a Wednesday by
// default), so the guide holds Monday from 22:00, all of yesterday and today until 22:00.
class GuideOverProvider : public ::testing::Test {
protected:
    static sample_provider::Options dayBack() {
        sample_provider::Options o = testing_support::SampleProviderFixture::small();
        o.shape.guideDayBack = true;
        return o;
    }
    testing_support::SampleProviderFixture provider{dayBack()};
    testing_support::AppRootPage app;

    void SetUp() override {
        ASSERT_TRUE(provider.started);
        app.session->client = std::make_shared<const XtreamClient>(provider.client());
        setNow(local(2026, 1, 14, 14));
        app.session->_setPhase(Phase::home);
        app.show();
    }
    void setNow(const QDateTime& now) {
        app.t->clock().setWallMs(now.toMSecsSinceEpoch());
        provider.server->setClockSkew(now.toSecsSinceEpoch() - 16 * 3600 - std::time(nullptr));
    }
    void openGuide(const LiveGroup& gr) {
        app.push([gr](ui::BuildContext&) { return ui::ViewPtr(EpgScreen{gr}); });
        ASSERT_TRUE(app.drive([&] { return app.count(QStringLiteral("guide-day-0")) > 0; })) << "the guide never came";
        app.t->pumpAndSettle();
    }
    bool shown(const QString& text) { return app.t->count(ui::Finder::byText(text)) > 0; }
    QString playerUrl() {
        auto* player = app.t->state<player_screen::detail::PlayerScreenState>(ui::Finder::byType<PlayerScreen>());
        return player ? player->view().request.url : QString();
    }
};

TEST_F(GuideOverProvider, TodayIsChosenWithTheRunningProgrammeThirdFromTheTop) {
    openGuide(group(true, 3));
    EXPECT_EQ(provider.server->requests("get_simple_data_table"), 1);
    EXPECT_EQ(app.text(QStringLiteral("guide-day-0")), QStringLiteral("Segunda12/01")) << "the day before yesterday by name";
    EXPECT_EQ(app.text(QStringLiteral("guide-day-1")), QStringLiteral("Ontem13/01"));
    EXPECT_EQ(app.text(QStringLiteral("guide-day-2")), QStringLiteral("Hoje14/01"));
    EXPECT_EQ(app.count(QStringLiteral("guide-day-3")), 0);
    // Today's programme 28 (14:00, the provider's 81st) runs: it has focus, fills the panel and
    // starts the list as its third row.
    EXPECT_EQ(app.focused(), QStringLiteral("programme-28"));
    EXPECT_EQ(app.text(QStringLiteral("guide-detail-title")), QStringLiteral("Programme 81 of 7"));
    EXPECT_TRUE(app.text(QStringLiteral("guide-detail-when")).startsWith(QStringLiteral("Hoje \u00B7 14:00 \u2013 14:30")))
        << app.text(QStringLiteral("guide-detail-when")).toStdString();
    EXPECT_NEAR(app.rect(QStringLiteral("programme-28")).top(), 176 + 2 * 92, 0.5);
    EXPECT_EQ(app.count(QStringLiteral("guide-available")), 0) << "a running programme is not offered as catch-up";

    // The next one has not started: a toast, nothing else.
    app.press(ui::LogicalKey::arrowDown);
    app.t->pumpAndSettle();
    ASSERT_EQ(app.focused(), QStringLiteral("programme-29"));
    app.press(ui::LogicalKey::select);
    app.t->pump(100ms);
    EXPECT_TRUE(shown(QStringLiteral("Ainda não começou")));
    EXPECT_EQ(app.t->count(ui::Finder::byType<PlayerScreen>()), 0);
    app.t->pump(5s);
    app.t->pumpAndSettle();

    // The running one leads back to the page under the guide.
    app.press(ui::LogicalKey::arrowUp);
    app.press(ui::LogicalKey::select);
    app.t->pumpAndSettle();
    EXPECT_EQ(app.t->count(ui::Finder::byType<EpgScreen>()), 0);
}

TEST_F(GuideOverProvider, YesterdaysProgrammeOpensACatchUpRequest) {
    const LiveGroup gr = group(true, 3);
    openGuide(gr);
    app.t->tap(AppRootPage::key(QStringLiteral("guide-day-0")));
    app.t->pumpAndSettle();
    EXPECT_GT(app.count(QStringLiteral("programme-3")), 0) << "Monday from 22:00 to 24:00";
    EXPECT_EQ(app.count(QStringLiteral("programme-4")), 0);
    app.t->tap(AppRootPage::key(QStringLiteral("guide-day-1")));
    app.t->pumpAndSettle();
    EXPECT_EQ(app.text(QStringLiteral("guide-detail-title")), QStringLiteral("Programme 5 of 7")) << "the day's first programme";
    EXPECT_EQ(app.text(QStringLiteral("guide-available")), QStringLiteral("Disponível para rever até 16/01"));
    EXPECT_NEAR(app.rect(QStringLiteral("programme-0")).top(), 176, 0.5);

    app.t->tap(AppRootPage::key(QStringLiteral("programme-1")));
    // Not until the page settles: the catch-up plays for real, and its few seconds may end
    // meanwhile on a busy machine, which closes the player.
    ASSERT_TRUE(app.drive([&] { return app.t->count(ui::Finder::byType<PlayerScreen>()) == 1; }));
    auto* player = app.t->state<player_screen::detail::PlayerScreenState>(ui::Finder::byType<PlayerScreen>());
    ASSERT_NE(player, nullptr) << "no catch-up player";
    const PlayRequest& r = player->view().request;
    EXPECT_EQ(r.kind, QStringLiteral("catchup"));
    EXPECT_TRUE(r.id.isEmpty());
    EXPECT_EQ(r.title, QStringLiteral("Programme 6 of 7"));
    EXPECT_EQ(r.subtitle, QStringLiteral("Canal Sete \u00B7 Ontem 00:30"));
    EXPECT_EQ(r.posMs, 0);
    EXPECT_FALSE(r.ask);
    const QString start = local(2026, 1, 13, 0, 30).toUTC().toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    EXPECT_EQ(r.url, app.session->client->base + QStringLiteral("/streaming/timeshift.php?username=user&password=pass&stream=7&start=") +
                         start + QStringLiteral("&duration=30"));
    app.navigator().maybePop();
    ASSERT_TRUE(app.drive([&] { return app.t->count(ui::Finder::byType<PlayerScreen>()) == 0; }));
    EXPECT_EQ(app.t->count(ui::Finder::byType<EpgScreen>()), 1) << "the guide stays under the player";
}

// Left from the programmes goes back to the chosen day, wherever the row stands beside the day
// column: the day opposite the row may be another one.
TEST_F(GuideOverProvider, LeftFromTheProgrammesReturnsToTheChosenDay) {
    using K = ui::LogicalKey;
    const struct {
        const char* name;
        QDateTime now;
        std::vector<K> keys;  // after the guide opened on the running programme
        const char* day;      // focused at the end
    } cases[] = {
        // Today's first programme runs: its row stands beside Monday's entry.
        {"first of today", local(2026, 1, 14, 0, 15), {K::arrowLeft}, "guide-day-2"},
        {"beside Monday", local(2026, 1, 14, 14), {K::arrowUp, K::arrowUp, K::arrowLeft}, "guide-day-2"},
        // Monday chosen, its last programme beside today's entry.
        {"Monday chosen", local(2026, 1, 14, 14),
         {K::arrowLeft, K::arrowUp, K::arrowUp, K::select, K::arrowRight, K::arrowDown, K::arrowDown, K::arrowDown, K::arrowLeft},
         "guide-day-0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setNow(c.now);
        openGuide(group(true, 3));
        ASSERT_TRUE(app.focused().startsWith(QLatin1String("programme-"))) << app.focused().toStdString();
        for (K key : c.keys) {
            app.press(key);
            app.t->pump(200ms);
        }
        EXPECT_EQ(app.focused(), QString::fromLatin1(c.day));
        app.navigator().maybePop();
        app.t->pumpAndSettle();
    }
}

// The day column ends where its days end: Up on the first day and Down on the last stay there,
// whichever programme rows stand partly in sight beside them.
TEST_F(GuideOverProvider, UpAndDownStayInTheDayColumnAtItsEnds) {
    using K = ui::LogicalKey;
    const struct {
        QDateTime now;
        K key;
        const char* day;  // focused at the end
    } cases[] = {
        {local(2026, 1, 14, 14), K::arrowUp, "guide-day-0"},
        {local(2026, 1, 14, 21, 45), K::arrowUp, "guide-day-0"},
        {local(2026, 1, 14, 3, 10), K::arrowDown, "guide-day-2"},  // today, the last day
        {local(2026, 1, 14, 21, 45), K::arrowDown, "guide-day-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + (c.key == K::arrowUp ? " up" : " down"));
        setNow(c.now);
        openGuide(group(true, 3));
        app.press(K::arrowLeft);
        for (int i = 0; i < 5; ++i) {
            app.press(c.key);
            app.t->pump(200ms);
        }
        EXPECT_EQ(app.focused(), QString::fromLatin1(c.day)) << app.focused().toStdString();
        app.navigator().maybePop();
        app.t->pumpAndSettle();
    }
}

TEST_F(GuideOverProvider, AChannelWithoutCatchUpOffersNoReplay) {
    openGuide(group(false, 3));
    EXPECT_EQ(app.text(QStringLiteral("guide-channel")), QStringLiteral("Canal Sete")) << "no rewatch line";
    app.t->tap(AppRootPage::key(QStringLiteral("guide-day-0")));
    app.t->pumpAndSettle();
    EXPECT_EQ(app.count(QStringLiteral("guide-available")), 0);
    app.t->tap(AppRootPage::key(QStringLiteral("programme-1")));
    app.t->pump(100ms);
    EXPECT_TRUE(shown(QStringLiteral("Ops")));
    EXPECT_TRUE(shown(QStringLiteral("Este programa não está disponível para rever.")));
    EXPECT_EQ(app.t->count(ui::Finder::byType<PlayerScreen>()), 0);
}

}  // namespace
