// The next-episode card: the focus it takes when it turns active and gives up while inactive,
// the button it remembers, and which keys act on key down and on repeat.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/strings.h"
#include "ui/screens/player/next_up_card.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

// The card sits in a column under a second focusable node, so focus has somewhere else to be while
// the card is inactive. The three counters are the test's only record of the card's callbacks;
// they are never reset within a test, so expectations compare running totals.
struct Card : ::testing::Test {
    ui::Tester t{QSizeF(1920, 1080)};
    int watched = 0, declined = 0, other = 0;
    ui::FocusNode outside{QStringLiteral("outside")};

    void SetUp() override {
        Strings::lang().setValue(QStringLiteral("en"));
        TvKeys::install(false);
        TvKeys::resetForTests();
        auto& fm = t.host().focusManager();
        // The key layer's shortcuts and actions go into this tester's own focus manager, so the
        // keys sent below pass through the same mapping that the player fixture installs.
        fm.setDefaultShortcuts(TvKeys::shortcutsFor());
        fm.defaultActions().merge(TvKeys::actions());
    }
    void TearDown() override { Strings::lang().setValue(QStringLiteral("pt")); }

    // Calling this again sets a new root of the same shape with the same card key, so the card is
    // updated rather than created anew. The remembered button depends on that: a card with fresh
    // state would have nothing to return to.
    void show(bool active, int seconds = 42, QString label = QStringLiteral("S1 E2 · Lies")) {
        t.setRoot(AfterFrameScope{.child = ui::Column{.children = {
            ui::Focus{.node = &outside, .child = ui::SizedBox{.width = 100, .height = 100}},
            NextUpCard{.key = ui::Key(QStringLiteral("card")), .seconds = seconds, .label = label, .active = active,
                       .onWatch = [this] { ++watched; }, .onDecline = [this] { ++declined; }, .onOther = [this] { ++other; }}}}});
        t.pump(20ms);
    }
    QString focused() {
        ui::FocusNode* p = t.host().focusManager().primaryFocus();
        return p ? p->debugLabel() : QString();
    }
};

}  // namespace

TEST_F(Card, AnActiveCardTakesTheFocusAndShowsItsCountdownAndLabel) {
    show(true);
    EXPECT_EQ(focused(), QStringLiteral("next-watch"));
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("Next episode in 42 s"))), 1);
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("S1 E2 · Lies"))), 1);
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("Watch now"))), 1);
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("No, thanks"))), 1);
    const QRectF box = t.rect(ui::Finder::byKey(ui::Key(QStringLiteral("card"))));
    EXPECT_GE(box.width(), 560);
    EXPECT_LE(box.width(), 800);
}

TEST_F(Card, WhileInactiveItCannotBeFocusedAndOnReturnTheLastButtonHasTheFocus) {
    show(true);
    t.press(LogicalKey::arrowRight);
    EXPECT_EQ(focused(), QStringLiteral("next-no"));
    // Up runs onOther even though the outside node lies above the card.
    t.press(LogicalKey::arrowUp);
    EXPECT_EQ(other, 1);
    show(false);  // the controls are shown
    // These two checks only rule out the card's buttons and leave open where the focus went, which
    // is why the outside node then asks for it explicitly.
    EXPECT_NE(focused(), QStringLiteral("next-no"));
    EXPECT_NE(focused(), QStringLiteral("next-watch"));
    outside.requestFocus();
    t.pump();
    EXPECT_EQ(focused(), QStringLiteral("outside"));
    show(true);  // the controls hide again
    EXPECT_EQ(focused(), QStringLiteral("next-no"));
}

TEST_F(Card, KeysActOnTheFocusedButtonOnceAndRepeatsOnlyMoveTheFocus) {
    // The counts are totals after the event, not increments, and each step starts from the state
    // the previous one left. Enter down gives watched 1, its repeat and release keep it at 1, and
    // game button A at the end, with the focus back on next-watch, makes it 2.
    struct Step {
        ui::KeyEvent event;
        int watched, declined, other;
        const char* focus;
    };
    show(true);
    const std::vector<Step> steps{
        {ui::KeyEvent::down(LogicalKey::enter), 1, 0, 0, "next-watch"},
        {ui::KeyEvent::repeat(LogicalKey::enter), 1, 0, 0, "next-watch"},  // held: once
        {ui::KeyEvent::up(LogicalKey::enter), 1, 0, 0, "next-watch"},
        {ui::KeyEvent::down(LogicalKey::arrowRight), 1, 0, 0, "next-no"},
        {ui::KeyEvent::repeat(LogicalKey::arrowRight), 1, 0, 0, "next-no"},  // held right runs nothing
        {ui::KeyEvent::repeat(LogicalKey::arrowDown), 1, 0, 0, "next-no"},
        {ui::KeyEvent::down(LogicalKey::select), 1, 1, 0, "next-no"},
        {ui::KeyEvent::repeat(LogicalKey::arrowLeft), 1, 1, 0, "next-watch"},
        {ui::KeyEvent::down(LogicalKey::arrowDown), 1, 1, 1, "next-watch"},
        {ui::KeyEvent::down(LogicalKey::gameButtonA), 2, 1, 1, "next-watch"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        // Single events are sent instead of whole presses, so down, repeat and up can be checked
        // apart.
        t.sendKey(steps[i].event);
        t.pump();
        EXPECT_EQ(watched, steps[i].watched);
        EXPECT_EQ(declined, steps[i].declined);
        EXPECT_EQ(other, steps[i].other);
        EXPECT_EQ(focused(), QString::fromLatin1(steps[i].focus));
    }
}
