/*
 * Checks how guide entries are read from JSON and then used for progress, now-and-next lookup and
 * catch-up addresses. EpgItem::tryParse takes an object and a clock skew in seconds and gives an
 * item only when its stop lies after its start; parseList does this for a whole list and sorts the
 * result. The later tests pass such items, parsed or built by hand, to the epg functions. The last
 * suite repeats one body under two time zones, which it selects through the process-wide TZ
 * variable, so the zone must be set before any local time is made.
 */
#include "core/catalog/epg.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

namespace {

// A key given twice keeps its last value, since each pair is assigned in turn.
Json obj(std::initializer_list<std::pair<const char*, Json>> members) {
    Json o = Json::object();
    for (const auto& [k, v] : members) o[k] = v;
    return o;
}

// Gives the standard alphabet with "=" padding; the URL-safe and unpadded cases are therefore
// written out by hand.
std::string b64(const char* utf8) { return QByteArray(utf8).toBase64().toStdString(); }

// Runs the test body under a time zone, restoring the previous one afterwards.
class ZoneScope {
public:
    // Both members are read before the body overwrites TZ. Whether it was set is kept apart from
    // its value, because qgetenv returns an empty array for an unset variable as well as for an
    // empty one.
    explicit ZoneScope(const char* zone) : _had(qEnvironmentVariableIsSet("TZ")), _old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // Makes the C library read TZ again; changing the variable alone may leave its zone data
        // as it was.
        tzset();
    }
    ~ZoneScope() {
        // An unset variable has to be removed again, not set to empty, since the two can select
        // different zones.
        if (_had)
            qputenv("TZ", _old);
        else
            qunsetenv("TZ");
        // Needed after the restore too, or the C library could stay in the test's zone for the
        // tests that follow.
        tzset();
    }

private:
    bool _had;
    QByteArray _old;
};

// The text must end in "Z": without a zone, Qt::ISODate reads it as local time and the result
// would depend on the machine.
qint64 secs(const char* isoUtc) { return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toSecsSinceEpoch(); }

}  // namespace

TEST(EpgItem, EntriesWithMissingOrReversedTimesAreDropped) {
    struct Case {
        const char* what;
        Json object;
        bool valid;
    };
    // Start and stop are resolved separately: a positive timestamp is used, otherwise the text.
    // Zero, negative or unreadable timestamps count as missing. Zones in the texts are honoured:
    // 21:15Z and 22:15+01:00 are the same instant, so that entry has no length and is dropped,
    // while 23:15+01:00 is 22:15Z and leaves one hour.
    const Case cases[] = {
        {"no times at all", obj({{"title", "x"}}), false},
        {"start only", obj({{"start_timestamp", 1700000000}}), false},
        {"stop only", obj({{"end", "2025-11-07 22:00:00"}}), false},
        {"stop equal to start", obj({{"start_timestamp", 1700000000}, {"stop_timestamp", 1700000000}}), false},
        {"stop before start", obj({{"start_timestamp", 1700003600}, {"stop_timestamp", 1700000000}}), false},
        {"reversed texts", obj({{"start", "2025-11-07 22:00:00"}, {"end", "2025-11-07 21:00:00"}}), false},
        {"unreadable start text", obj({{"start", "tonight"}, {"end", "2025-11-07 21:00:00"}}), false},
        {"zero timestamps without texts", obj({{"start_timestamp", 0}, {"stop_timestamp", 0}}), false},
        {"negative timestamps without texts", obj({{"start_timestamp", -5}, {"stop_timestamp", -1}}), false},
        {"not an object", Json::array({1, 2}), false},
        {"timestamps as numbers", obj({{"start_timestamp", 1700000000}, {"stop_timestamp", 1700001800}}), true},
        {"timestamps as text", obj({{"start_timestamp", "1700000000"}, {"stop_timestamp", " 1700001800 "}}), true},
        {"zero timestamp falls back to the text",
         obj({{"start_timestamp", 0}, {"start", "2025-11-07 21:15:00"}, {"stop_timestamp", "0"}, {"end", "2025-11-07 22:15:00"}}),
         true},
        {"unreadable timestamp falls back to the text",
         obj({{"start_timestamp", "abc"}, {"start", "2025-11-07T21:15:00"}, {"end", "2025-11-07T22:15:00"}}), true},
        {"texts with a zone", obj({{"start", "2025-11-07T21:15:00Z"}, {"end", "2025-11-07T22:15:00+01:00"}}), false},
        {"texts with zones in order", obj({{"start", "2025-11-07T21:15:00Z"}, {"end", "2025-11-07T23:15:00+01:00"}}), true},
    };
    for (const Case& c : cases) {
        const auto item = EpgItem::tryParse(c.object, 0);
        EXPECT_EQ(item.has_value(), c.valid) << c.what;
        if (item) {
            // Every accepted item has a positive length, which rules out equal times as well as
            // reversed ones.
            EXPECT_GT(item->start.msecsTo(item->stop), 0) << c.what;
        }
    }
}

TEST(EpgItem, TimesFromTextAndTimestampsWithTheClockSkew) {
    const auto fromText = EpgItem::tryParse(
        obj({{"start_timestamp", 0}, {"start", "2025-11-07 21:15:00"}, {"end", "2025-11-07 22:00:00"}}), 0);
    ASSERT_TRUE(fromText);
    // A text without a zone is read as local wall-clock time, so the expected value is also built
    // in local time.
    EXPECT_EQ(fromText->start, QDateTime(QDate(2025, 11, 7), QTime(21, 15)));
    // The start text is kept exactly as sent; the catch-up address can then use the provider's own
    // wall-clock time.
    EXPECT_EQ(fromText->startText, QStringLiteral("2025-11-07 21:15:00"));
    EXPECT_EQ(fromText->minutes(), 45);

    // The server runs 60 s ahead: its timestamps are moved back onto the device's clock.
    const qint64 instant = 1'762'550'000;
    // The skew is subtracted from both ends: instant + 60 - 60 gives the start, and instant + 660
    // - 60 gives a stop 600 s later.
    const auto skewed = EpgItem::tryParse(obj({{"start_timestamp", instant + 60}, {"stop_timestamp", instant + 660}}), 60);
    ASSERT_TRUE(skewed);
    EXPECT_EQ(skewed->start.toSecsSinceEpoch(), instant);
    EXPECT_EQ(skewed->stop.toSecsSinceEpoch(), instant + 600);
    // On the device's wall clock: the local date and time of that instant, at its local offset.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(instant);
    EXPECT_EQ(skewed->start.date(), local.date());
    EXPECT_EQ(skewed->start.time(), local.time());
    // Comparing date and time alone would miss a wrong offset, for instance in an hour that occurs
    // twice.
    EXPECT_EQ(skewed->start.offsetFromUtc(), local.offsetFromUtc());
    EXPECT_EQ(fromText->start.time(), QTime(21, 15));
}

TEST(EpgItem, TitlesThatAreNotBase64OfUtf8StayAsSent) {
    struct Case {
        Json title;
        const char* expected;
    };
    // Decoding is accepted only when the alphabet, padding and length fit and the bytes are
    // readable UTF-8 text; otherwise the trimmed original stays. On length: nine characters are
    // two groups of four plus one, and a lone character carries 6 bits, less than a byte. Short
    // plain words can pass the alphabet check, so the check on the decoded bytes is what protects
    // them.
    const Case cases[] = {
        {b64("Jornal da Noite"), "Jornal da Noite"},
        {b64("  Futebol ao vivo  "), "Futebol ao vivo"},          // decoded text is trimmed
        {b64("Notícias às 8"), "Notícias às 8"},                    // UTF-8 text
        {"Sm9ybmFs", "Jornal"},                                     // no padding needed
        {"Sm9ybmFsIDI", "Jornal 2"},                                // missing "=" accepted
        {"T2zDoT4-Pj8", "Olá>>>?"},                                 // URL-safe alphabet, no padding
        {"w7_Dvw==", "ÿÿ"},                                         // URL-safe alphabet
        {"-_8", "-_8"},                                              // URL-safe, but the bytes are not UTF-8
        {"Jornal da Noite", "Jornal da Noite"},                     // blanks: not Base64
        {"  Jornal  ", "Jornal"},                                   // plain text is trimmed too
        {"abcd", "abcd"},                                           // Base64, but the bytes are not UTF-8
        {"Hi", "Hi"},                                               // Base64 of a control byte, not text
        {"News", "News"},
        {"Sm9y=bmFs", "Sm9y=bmFs"},                                 // data after padding
        {"Sm9ybmFsI", "Sm9ybmFsI"},                                 // impossible length
        {"", ""},
        {nullptr, ""},
        {12345, "12345"},
    };
    for (const Case& c : cases) {
        // Title and description get the same value because both follow the same rule. The times
        // are valid, so a failure here can only come from the text handling.
        const auto item = EpgItem::tryParse(
            obj({{"title", c.title}, {"description", c.title}, {"start_timestamp", 1700000000}, {"stop_timestamp", 1700000600}}),
            0);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->title, QString::fromUtf8(c.expected)) << c.title.dump();
        EXPECT_EQ(item->description, QString::fromUtf8(c.expected)) << c.title.dump();
    }
}

TEST(EpgItem, ParseListDropsInvalidAndSortsByStart) {
    // The starts are out of order and positive, as a zero would count as missing. The reversed
    // entry and the bare string are dropped without affecting their neighbours.
    const std::vector<Json> list{
        obj({{"title", "c"}, {"start_timestamp", 300}, {"stop_timestamp", 400}}),
        obj({{"title", "bad"}, {"start_timestamp", 500}, {"stop_timestamp", 100}}),
        obj({{"title", "a"}, {"start_timestamp", 100}, {"stop_timestamp", 200}}),
        obj({{"title", "b"}, {"start_timestamp", 200}, {"stop_timestamp", 300}}),
        Json("not an object"),
    };
    const auto items = EpgItem::parseList(list, 0);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "a");
    EXPECT_EQ(items[1].title, "b");
    EXPECT_EQ(items[2].title, "c");
}

TEST(EpgItem, ProgressAndLiveness) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Built directly, without tryParse, so that lengths and moments can be chosen freely.
    EpgItem item{QStringLiteral("t"), QString(), start, start.addSecs(100), QString()};
    EXPECT_DOUBLE_EQ(item.progress(start), 0.0);
    // Moments before the start are clamped to 0 and moments after the stop to 1, so a progress bar
    // needs no clamping of its own.
    EXPECT_DOUBLE_EQ(item.progress(start.addSecs(-50)), 0.0);
    EXPECT_DOUBLE_EQ(item.progress(start.addSecs(25)), 0.25);
    EXPECT_DOUBLE_EQ(item.progress(start.addMSecs(25'999)), 0.25);  // whole seconds
    EXPECT_DOUBLE_EQ(item.progress(start.addSecs(100)), 1.0);
    EXPECT_DOUBLE_EQ(item.progress(start.addSecs(500)), 1.0);
    // The interval is half-open: the start second is live and the stop second is not, so
    // back-to-back programmes are never live together.
    EXPECT_TRUE(item.isLive(start));
    EXPECT_TRUE(item.isLive(start.addSecs(99)));
    EXPECT_FALSE(item.isLive(start.addSecs(100)));
    EXPECT_FALSE(item.isLive(start.addSecs(-1)));

    // Half a second is a length of zero whole seconds. Progress must then be 0, even after the
    // end, instead of a division by zero.
    EpgItem brief{QStringLiteral("t"), QString(), start, start.addMSecs(500), QString()};
    EXPECT_DOUBLE_EQ(brief.progress(start.addMSecs(250)), 0.0);
    EXPECT_DOUBLE_EQ(brief.progress(start.addSecs(1)), 0.0);
    EXPECT_EQ(brief.minutes(), 0);

    // 3599 / 60 = 59.98, cut to 59.
    EpgItem longer{QStringLiteral("t"), QString(), start, start.addSecs(3599), QString()};
    EXPECT_EQ(longer.minutes(), 59);  // truncated
}

TEST(Epg, NowAndNext) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Times are minutes after t0, so the expectations below can be read straight from the table.
    auto at = [&](int fromMin, int toMin, const char* title) {
        return EpgItem{QString::fromLatin1(title), QString(), t0.addSecs(fromMin * 60), t0.addSecs(toMin * 60), QString()};
    };
    const std::vector<EpgItem> items{at(0, 30, "a"), at(30, 60, "b"), at(70, 90, "c"),  // a gap from 60 to 70
                                     at(90, 100, "d"), at(100, 110, "e"), at(110, 120, "f")};
    auto titles = [](const std::vector<EpgItem>& v) {
        QStringList out;
        for (const auto& i : v) out << i.title;
        return out.join(u',');
    };

    auto n = epg::nowAndNext(items, t0.addSecs(10 * 60));
    ASSERT_TRUE(n.now);
    EXPECT_EQ(n.now->title, "a");
    // At minute 10 the programmes b to f all lie ahead, but the list stops at three.
    EXPECT_EQ(titles(n.next), "b,c,d");

    n = epg::nowAndNext(items, t0.addSecs(30 * 60));  // the boundary belongs to the next one
    ASSERT_TRUE(n.now);
    EXPECT_EQ(n.now->title, "b");

    // With nothing running, the next list begins at the first programme that starts after the
    // moment: c at minute 70.
    n = epg::nowAndNext(items, t0.addSecs(65 * 60));  // in the gap
    EXPECT_FALSE(n.now);
    EXPECT_EQ(titles(n.next), "c,d,e");

    n = epg::nowAndNext(items, t0.addSecs(200 * 60));  // after the last
    EXPECT_FALSE(n.now);
    EXPECT_TRUE(n.next.empty());

    // Overlapping programmes: the later running one wins.
    const std::vector<EpgItem> overlap{at(0, 60, "long"), at(10, 20, "short")};
    // At minute 15 both are live; "short" started at 10 and "long" at 0, so the later start
    // decides.
    n = epg::nowAndNext(overlap, t0.addSecs(15 * 60));
    ASSERT_TRUE(n.now);
    EXPECT_EQ(n.now->title, "short");
}

TEST(Epg, CatchUpUrl) {
    // The zero timestamp makes the start come from the text, and 21:15 to 22:45 gives the 90 in
    // the address.
    const auto item = EpgItem::tryParse(
        obj({{"start", "2025-11-07 21:15:00"}, {"end", "2025-11-07 22:45:00"}, {"start_timestamp", 0}}), 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(epg::catchUpUrl(*item, "p@ss", "http://h:8080/", "42", "us er"),
              "http://h:8080/streaming/timeshift.php?username=us er&password=p@ss&stream=42&start=2025-11-07:21-15&duration=90");
    // Only one trailing slash goes.
    EXPECT_TRUE(epg::catchUpUrl(*item, "p", "http://h//", "1", "u").startsWith("http://h//streaming/timeshift.php?"));

    // Without a date-time text the local start is used.
    EpgItem local = *item;
    // Digits alone are no date-time text, so the address has to come from the start field.
    local.startText = QStringLiteral("1762550100");
    // Moved to another day so that the address shows which source was used. The stop moves along,
    // since the duration is derived from both ends: 1800 s is 30 minutes.
    local.start = QDateTime(QDate(2025, 3, 4), QTime(5, 6));
    local.stop = local.start.addSecs(1800);
    EXPECT_EQ(epg::catchUpUrl(local, "p", "http://h", "1", "u"),
              "http://h/streaming/timeshift.php?username=u&password=p&stream=1&start=2025-03-04:05-06&duration=30");
}

// Guide times across clock changes, under two zones: a local day lasts 23, 24 or 25 hours and
// programme lengths, progress and catch-up times stay right.
class EpgZones : public ::testing::TestWithParam<const char*> {};

TEST_P(EpgZones, DayBoundariesAndTimesAcrossClockChanges) {
    // Must come before the first parse: texts without a zone take their offset from the zone then
    // in force.
    ZoneScope zone(GetParam());
    const bool lisbon = QByteArray(GetParam()) == "Europe/Lisbon";

    // Whole local days given as texts: the spring and autumn changes of 2025.
    const auto spring = EpgItem::tryParse(obj({{"start", "2025-03-30 00:00:00"}, {"end", "2025-03-31 00:00:00"}}), 0);
    const auto autumn = EpgItem::tryParse(obj({{"start", "2025-10-26 00:00:00"}, {"end", "2025-10-27 00:00:00"}}), 0);
    const auto plain = EpgItem::tryParse(obj({{"start", "2025-06-01 00:00:00"}, {"end", "2025-06-02 00:00:00"}}), 0);
    ASSERT_TRUE(spring && autumn && plain);
    // From midnight to midnight Lisbon loses an hour in spring (1380 minutes) and gains one in
    // autumn (1500). UTC stays at 1440 and serves as the control.
    EXPECT_EQ(spring->minutes(), lisbon ? 23 * 60 : 24 * 60);
    EXPECT_EQ(autumn->minutes(), lisbon ? 25 * 60 : 24 * 60);
    EXPECT_EQ(plain->minutes(), 24 * 60);
    // Half of the real length has passed at the real midpoint, whatever the wall clock shows.
    const QDateTime mid = autumn->start.addSecs(autumn->start.secsTo(autumn->stop) / 2);
    // In Lisbon that is 45,000 of 90,000 s. Progress worked out from wall-clock times would be off
    // by the repeated hour.
    EXPECT_DOUBLE_EQ(autumn->progress(mid), 0.5);

    // A programme through the autumn change, from timestamps: 00:30Z to 01:30Z is 01:30 summer
    // time to 01:30 winter time in Lisbon, one real hour.
    const auto repeated = EpgItem::tryParse(
        obj({{"start_timestamp", secs("2025-10-26T00:30:00Z")}, {"stop_timestamp", secs("2025-10-26T01:30:00Z")}}), 0);
    // In Lisbon both ends read 01:30, so comparing wall-clock times would see no length and drop
    // the entry.
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->minutes(), 60);
    EXPECT_DOUBLE_EQ(repeated->progress(QDateTime::fromSecsSinceEpoch(secs("2025-10-26T01:00:00Z"))), 0.5);
    EXPECT_TRUE(repeated->isLive(QDateTime::fromSecsSinceEpoch(secs("2025-10-26T01:29:59Z"))));
    EXPECT_FALSE(repeated->isLive(QDateTime::fromSecsSinceEpoch(secs("2025-10-26T01:30:00Z"))));
    // No start text was sent, so the local start is used: 01-30 in Lisbon summer time, 00-30 under
    // UTC. The duration is the real hour in both.
    EXPECT_EQ(epg::catchUpUrl(*repeated, "p", "http://h", "1", "u"),
              lisbon ? QStringLiteral("http://h/streaming/timeshift.php?username=u&password=p&stream=1&start=2025-10-26:01-30&duration=60")
                     : QStringLiteral("http://h/streaming/timeshift.php?username=u&password=p&stream=1&start=2025-10-26:00-30&duration=60"));

    // Across the spring change: 00:30Z to 01:30Z is 00:30 to 02:30 local in Lisbon.
    const auto skipped = EpgItem::tryParse(
        obj({{"start_timestamp", secs("2025-03-30T00:30:00Z")}, {"stop_timestamp", secs("2025-03-30T01:30:00Z")}}), 0);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->minutes(), 60);
    // The wall clock moves two hours in Lisbon while 60 real minutes pass, because 01:00 to 02:00
    // does not exist that night.
    EXPECT_EQ(skipped->stop.time(), lisbon ? QTime(2, 30) : QTime(1, 30));

    // Now and next at the repeated hour picks by instant, not by wall-clock time.
    const auto after = EpgItem::tryParse(
        obj({{"start_timestamp", secs("2025-10-26T01:30:00Z")}, {"stop_timestamp", secs("2025-10-26T02:30:00Z")}}), 0);
    ASSERT_TRUE(after);
    // The first programme ends at the very instant the second starts, 01:30Z. In Lisbon both
    // starts read 01:30 on the wall clock, so only the instants tell them apart.
    const auto nn = epg::nowAndNext({*repeated, *after}, QDateTime::fromSecsSinceEpoch(secs("2025-10-26T01:45:00Z")));
    ASSERT_TRUE(nn.now);
    // These entries carry no titles, so the start identifies the programme.
    EXPECT_EQ(nn.now->start, after->start);
    EXPECT_TRUE(nn.next.empty());
}

// Test names may hold only letters, digits and underscores, so "Europe/Lisbon" becomes
// "Europe_Lisbon". That zone must exist in the system's time zone data for the Lisbon expectations
// to hold.
INSTANTIATE_TEST_SUITE_P(Zones, EpgZones, ::testing::Values("UTC", "Europe/Lisbon"),
                         [](const auto& info) { return QByteArray(info.param).replace('/', '_').toStdString(); });
