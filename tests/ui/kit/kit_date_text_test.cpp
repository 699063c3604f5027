// Date and time texts by language: the 24- and 12-hour clocks (hours 0 and 12 included),
// positions and lengths, durations and short dates.
#include "ui/kit/date_text.h"
#include "ui/kit/strings.h"

#include <gtest/gtest.h>

using namespace std::chrono;
using namespace std::chrono_literals;

// Compares DateText's strings with literal expected texts, row by row from small tables, after
// choosing the language. That choice lives in a shared setting, Strings::lang, so the fixture
// notes it before a test and puts it back afterwards; without this a test that ends in English
// would change what later tests read. Inputs are fixed dates and durations, so no result depends
// on the current time. The printer makes a failed comparison show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class DateTexts : public ::testing::Test {
protected:
    void SetUp() override { _lang = Strings::lang().value(); }
    void TearDown() override { Strings::lang().setValue(_lang); }
    static void use(const char* lang) { Strings::lang().setValue(QString::fromLatin1(lang)); }

private:
    QString _lang;
};

QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

}  // namespace

TEST_F(DateTexts, TimeOnTheTwentyFourAndTwelveHourClocks) {
    struct Case {
        const char* lang;
        int h, m;
        const char* want;
    } const cases[] = {
        {"pt", 0, 5, "00:05"},    {"en", 0, 5, "12:05 AM"},  {"pt", 12, 0, "12:00"},   {"en", 12, 0, "12:00 PM"},
        {"en", 11, 59, "11:59 AM"}, {"en", 13, 7, "1:07 PM"},  {"en", 23, 59, "11:59 PM"}, {"pt", 23, 59, "23:59"},
        {"pt", 9, 3, "09:03"},    {"en", 9, 3, "9:03 AM"},
    };
    for (const Case& c : cases) {
        use(c.lang);
        // The 12-hour form has no leading zero and wraps at noon: hour 13 gives 1 PM, hour 0 gives
        // 12 AM.
        EXPECT_EQ(DateText::time(at(2025, 1, 5, c.h, c.m)), QString::fromLatin1(c.want)) << c.lang << " " << c.h << ":" << c.m;
    }
}

// Parts of a unit are cut off, not rounded: 5999 ms gives 0:05, and 59:59.999 does not reach the
// hour form. A negative length reads as zero.
TEST_F(DateTexts, ClockAndDurationAreTruncatedAndTheSameInBothLanguages) {
    struct Case {
        milliseconds d;
        const char* clock;
        const char* duration;
    } const cases[] = {
        {0ms, "0:00", "0 min"},
        {5999ms, "0:05", "0 min"},
        {59min + 59s, "59:59", "59 min"},
        {59min + 59s + 999ms, "59:59", "59 min"},
        {45min, "45:00", "45 min"},
        {1h, "1:00:00", "1h 00min"},
        {1h + 2min + 3s, "1:02:03", "1h 02min"},
        {65min, "1:05:00", "1h 05min"},
        {2h, "2:00:00", "2h 00min"},
        {10h + 30s, "10:00:30", "10h 00min"},
        {-5s, "0:00", "0 min"},
    };
    for (const char* lang : {"pt", "en"}) {
        use(lang);
        for (const Case& c : cases) {
            EXPECT_EQ(DateText::clock(c.d), QString::fromLatin1(c.clock)) << lang << " " << c.d.count();
            EXPECT_EQ(DateText::duration(c.d), QString::fromLatin1(c.duration)) << lang << " " << c.d.count();
        }
    }
}

TEST_F(DateTexts, ShortDatesByLanguage) {
    struct Case {
        QDate date;
        // QString decodes these literals as UTF-8, which the accented "sáb." needs; fromLatin1
        // would garble it.
        QString pt, en;
    } const cases[] = {
        {QDate(2025, 1, 5), "dom., 5 jan.", "Sun, Jan 5"},      // a Sunday
        {QDate(2025, 3, 1), "sáb., 1 mar.", "Sat, Mar 1"},      // a Saturday
        {QDate(2025, 12, 31), "qua., 31 dez.", "Wed, Dec 31"},
        {QDate(2024, 2, 29), "qui., 29 fev.", "Thu, Feb 29"},
        {QDate(2025, 5, 12), "seg., 12 mai.", "Mon, May 12"},
    };
    for (const Case& c : cases) {
        // The evening time must leave no trace in the result.
        const QDateTime when(c.date, QTime(20, 15));
        use("pt");
        EXPECT_EQ(DateText::shortDate(when), c.pt);
        use("en");
        EXPECT_EQ(DateText::shortDate(when), c.en);
    }
}
