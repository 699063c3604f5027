// KrvClock: the shown time refreshes every 15 s on the one clock and at no other moment, the
// page paints no frames in between, the timer ends with the clock, and the date's placement.
#include "platform/clock/clock.h"
#include "platform/ui/tester.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/strings.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Local wall time, whatever the machine's time zone.
qint64 localMs(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second)).toMSecsSinceEpoch();  // a Monday
}

class KrvClockTest : public ::testing::Test {
protected:
    void SetUp() override { Strings::lang().setValue(QStringLiteral("pt")); }
    void TearDown() override { Strings::lang().setValue(QStringLiteral("pt")); }

    static ui::ViewPtr page(KrvClock clock) {
        clock.key = "clock";
        return ui::Align{.alignment = ui::Alignment::topLeft(), .child = clock};
    }
    static QString shown(ui::Tester& t) { return t.texts(ui::Finder::byKey("clock")).join('|'); }
};

TEST_F(KrvClockTest, RefreshesEveryFifteenSecondsAndNotInBetween) {
    ManualClockScope time(localMs(9, 59, 50));
    ui::Tester t({400, 200});
    t.setRoot(page({}));
    EXPECT_EQ(shown(t), "09:59");
    // 10:00:00 comes at 10 s, but the clock looks again only at 15 s.
    t.pump(10s);
    EXPECT_EQ(shown(t), "09:59");
    t.pump(4999ms);
    EXPECT_EQ(shown(t), "09:59");
    t.pump(1ms);
    EXPECT_EQ(shown(t), "10:00");

    // Each later look is 15 s after the one before, and an idle page paints nothing between.
    const int frames = t.frames();
    t.pump(14999ms);
    EXPECT_EQ(t.frames(), frames);
    t.pump(1ms);
    EXPECT_EQ(t.frames(), frames + 1);
    // At 10:01:00 the last look was at 10:00:50; the next, at 10:01:05, shows the new minute.
    t.pump(40s);
    EXPECT_EQ(shown(t), "10:00");
    t.pump(5s);
    EXPECT_EQ(shown(t), "10:01");
}

TEST_F(KrvClockTest, TimerEndsWithTheClock) {
    ManualClockScope time(localMs(8, 0, 0));
    ui::Tester t({400, 200});
    t.setRoot(ui::SizedBox{});
    t.pump(1s);
    const std::size_t idle = time.clock.pending();
    t.setRoot(page({}));
    EXPECT_EQ(time.clock.pending(), idle + 1);
    t.setRoot(ui::SizedBox{});
    t.pump(1s);
    EXPECT_EQ(time.clock.pending(), idle);
    // Nothing of the clock runs later.
    const int frames = t.frames();
    t.pump(60s);
    EXPECT_EQ(t.frames(), frames);
}

TEST_F(KrvClockTest, TimeAndDateFollowTheLanguage) {
    struct Case { const char* lang; int hour, minute; const char* time; const char* date; };
    const Case cases[] = {
        {"pt", 0, 5, "00:05", "seg., 2 mar."},
        {"en", 0, 5, "12:05 AM", "Mon, Mar 2"},
        {"en", 13, 30, "1:30 PM", "Mon, Mar 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.time);
        Strings::lang().setValue(QString::fromLatin1(c.lang));
        ManualClockScope time(localMs(c.hour, c.minute, 0));
        ui::Tester t({600, 200});
        t.setRoot(page({.showDate = false}));
        EXPECT_EQ(shown(t), c.time);
        t.setRoot(ui::SizedBox{});
        t.setRoot(page({.stacked = true, .showDate = true}));
        EXPECT_EQ(shown(t), QString::fromUtf8(c.time) + "|" + QString::fromUtf8(c.date));
    }
}

TEST_F(KrvClockTest, DatePlacementAndSizes) {
    ManualClockScope time(localMs(21, 7, 0));
    struct Case { double timeSize, dateSize; bool stacked; };
    for (const Case& c : {Case{30, 20, true}, Case{34, 22, false}, Case{36, 22, false}}) {
        SCOPED_TRACE(std::to_string(c.timeSize) + (c.stacked ? " stacked" : " inline"));
        ui::Tester t({600, 300});
        t.setRoot(page({.timeSize = c.timeSize, .dateSize = c.dateSize, .stacked = c.stacked, .showDate = true}));
        const QRectF timeRect = t.rect(ui::Finder::byText("21:07"));
        const QRectF dateRect = t.rect(ui::Finder::byText("seg., 2 mar."));
        ASSERT_FALSE(timeRect.isEmpty());
        ASSERT_FALSE(dateRect.isEmpty());
        // Line height 1.0: each line box is its font size high.
        EXPECT_NEAR(timeRect.height(), c.timeSize, 1e-6);
        EXPECT_NEAR(dateRect.height(), c.dateSize, 1e-6);
        auto* timeBox = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText("21:07")));
        auto* dateBox = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText("seg., 2 mar.")));
        ASSERT_TRUE(timeBox && dateBox);
        EXPECT_EQ(timeBox->color(), QColor(Qt::white));
        EXPECT_EQ(dateBox->color(), QColor::fromRgba(0xFF8C929E));
        const QRectF clock = t.rect(ui::Finder::byKey("clock"));
        if (c.stacked) {
            // A column aligned to the end: the time, 8 of space, the date.
            EXPECT_NEAR(dateRect.top() - timeRect.bottom(), 8, 1e-6);
            EXPECT_NEAR(dateRect.right(), timeRect.right(), 1e-6);
            EXPECT_NEAR(clock.right(), timeRect.right(), 1e-6);
        } else {
            // A row: the date, 16 of space, the time, on one baseline.
            EXPECT_NEAR(timeRect.left() - dateRect.right(), 16, 1e-6);
            EXPECT_NEAR(dateRect.top() + *dateBox->baseline(), timeRect.top() + *timeBox->baseline(), 1e-6);
            EXPECT_NEAR(clock.width(), dateRect.width() + 16 + timeRect.width(), 1e-6);
        }
    }
}

TEST_F(KrvClockTest, TimeUsesTabularFigures) {
    // "11:11" and "00:00" take the same width only with figures of one width.
    QSizeF widths[2];
    const int hours[2] = {11, 0};
    for (int i = 0; i < 2; ++i) {
        ManualClockScope time(localMs(hours[i], hours[i], 0));
        ui::Tester t({400, 200});
        t.setRoot(page({}));
        widths[i] = t.rect(ui::Finder::byKey("clock")).size();
    }
    EXPECT_NEAR(widths[0].width(), widths[1].width(), 1e-6);
}

}  // namespace
