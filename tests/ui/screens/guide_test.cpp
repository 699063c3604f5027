// The programme guide's rules: day keys and labels in local time across the summer-time
// changes, the grouping into days, the archive window, the detail panel's width and the
// list's starting offset; and the page over a session without a provider.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/test_support.h"
#include "ui/nav.h"
#include "ui/screens/guide/epg_screen.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

using namespace std::chrono_literals;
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

}  // namespace
