// The boot screen over a real session: its layout at several canvas heights, the checklist as
// the session fills its steps (markers, values, bar, the ready line), the grouping of counts
// in both languages, and Back.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/open_logo.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_spinner.h"
#include "ui/screens/gate/boot_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using boot_screen::detail::Steps;

namespace {

// Drives the boot screen by writing the session's step map and notifying its listeners, then reads
// back rectangles, texts, markers and animated values from the element tree. The fixture's helpers
// do the writing and reading, and the tests move virtual time themselves to look into the bar's
// move and the fade. The language is global, so a test that expects English sets it first. The
// grouping of counts is checked directly on Steps::count, without a page.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class Boot : public ::testing::Test {
protected:
    // Held by pointer so that the layout test can replace the app with one of another window size.
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    // Replaces the whole map, so a step missing from the argument is gone. The single pump shows
    // the change without letting time pass, which leaves animations at their start.
    void setSteps(std::map<QString, QString> steps) {
        app->session->steps = std::move(steps);
        app->session->notifyListeners();
        app->t->pump();
    }
    // Counts only matches below the view keyed "boot-steps", so an icon or spinner elsewhere on
    // the screen does not add to the checklist.
    int inSteps(const ui::Finder& f) {
        int n = 0;
        for (ui::Element* e : app->t->elements(f))
            if (e->findAncestor([](const ui::Element& a) { return a.view() && a.view()->key() == ui::Key("boot-steps"); })) ++n;
        return n;
    }
    // The value drawn at this moment, in the middle of a move too; -1 when there is no bar.
    double bar() {
        ui::Element* e = app->t->element(ui::Finder::byType<V2Bar>());
        return e ? ui::propsOf<V2Bar>(e->view().get())->value : -1;
    }
    double readyOpacity() {
        ui::Element* e = app->find(QStringLiteral("boot-ready"));
        if (!e) return -1;
        double opacity = -1;
        // -1 lies below every real opacity, so the search ends at the first Opacity found, even
        // when that one is at 0.
        e->visitDescendants([&opacity](ui::Element& d) {
            if (const auto* o = ui::propsOf<ui::Opacity>(d.view().get())) opacity = o->opacity;
            return opacity < 0;
        });
        return opacity;
    }
};

TEST_F(Boot, LayoutFollowsTheCanvasHeight) {
    // The app made by the fixture goes first, and each round drops its own at the end, so two
    // never exist together.
    app.reset();
    // The window and the canvas it gives (width / scale, height / scale).
    const struct {
        QSizeF window;
        double s, logoHeight;
    } cases[] = {
        {{1920, 1080}, 1.0, 301},            // the logo at its largest
        {{1000, 500}, 1000.0 / 1080, 278.70},  // canvas 2000 x 1000: at 301 s
        {{960, 400}, 800.0 / 1080, 163.63},    // canvas 1920 x 800: the area decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        app = std::make_unique<AppRootPage>(c.window);
        app->show();
        const double scale = KrvCanvas::scaleFor(c.window);
        // For the window of 1000 x 500 the canvas is 2000 x 1000, which makes the scale 0.5.
        const QSizeF canvas = c.window / scale;
        // The tester's rectangles are in window units.
        auto rect = [&](const char* key) {
            const QRectF r = app->rect(QString::fromLatin1(key));
            return QRectF(r.topLeft() / scale, r.size() / scale);
        };
        const QRectF logo = rect("boot-logo");
        EXPECT_NEAR(logo.top(), 168 * c.s, 0.5);
        EXPECT_NEAR(logo.height(), c.logoHeight, 0.5);
        // The logo keeps its proportions: at a height of 301 it is about 257.2 wide.
        EXPECT_NEAR(logo.width(), c.logoHeight * 386.16 / 452, 0.5);
        EXPECT_NEAR(logo.center().x(), canvas.width() / 2, 0.5);
        const QRectF version = rect("boot-version");
        // Measured from the bottom edge: on the canvas 800 high, 54 x 800 / 1080 is 40, so the
        // text ends at 760.
        EXPECT_NEAR(version.bottom(), canvas.height() - 54 * c.s, 0.5);
        EXPECT_EQ(app->text(QStringLiteral("boot-version")), QStringLiteral("Versão 2.0.9"));
        const QRectF loading = rect("boot-loading");
        EXPECT_NEAR(loading.top(), logo.bottom() + 58 * c.s, 0.5);
        app.reset();
    }
}

TEST_F(Boot, TheChecklistFollowsTheSteps) {
    app->show();
    EXPECT_EQ(app->text(QStringLiteral("boot-loading")), QStringLiteral("Carregando…"));
    EXPECT_EQ(app->count(QStringLiteral("boot-steps")), 0);
    EXPECT_EQ(app->t->count(ui::Finder::byType<V2Bar>()), 0);

    const QString c = QStringLiteral("connected");
    // The bar is the number of finished rows out of five. A row in the background or failed counts
    // as finished, so the third case has 4 checks and 0.8. One spinner is left until all five are
    // done.
    const struct {
        const char* name;
        std::map<QString, QString> steps;
        int checks, spinners;
        double bar;
        std::map<QString, QString> values;  // row -> text shown; a row missing here shows none
    } cases[] = {
        {"server only", {{"server", c}}, 1, 1, 0.2, {{"server", "conectado"}}},
        {"counts", {{"server", c}, {"live", "1234"}}, 2, 1, 0.4, {{"server", "conectado"}, {"live", "1.234"}}},
        {"films in the background, series failed",
         {{"server", c}, {"live", "12"}, {"movies", "bg"}, {"series", "fail"}},
         4, 1, 0.8,
         {{"live", "12"}, {"movies", "em segundo plano"}, {"series", "não carregou"}}},
        {"not a number", {{"server", c}, {"live", "12a"}}, 2, 1, 0.4, {{"live", "12a"}}},
        {"all five", {{"server", c}, {"live", "1"}, {"movies", "2"}, {"series", "3"}, {"cats", "1234567"}}, 5, 0, 1.0,
         {{"cats", "1.234.567"}}},
        {"a later row before an earlier one", {{"movies", "7"}}, 1, 1, 0.2, {{"movies", "7"}}},
    };
    // All cases run on the same page, so the last one also takes the bar back from 1.0 to 0.2.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        setSteps(k.steps);
        // Longer than the 300 ms the bar takes to move.
        app->t->pump(350ms);
        EXPECT_EQ(inSteps(ui::Finder::byType<KrvIcon>()), k.checks);
        EXPECT_EQ(inSteps(ui::Finder::byType<V2Spinner>()), k.spinners);
        EXPECT_NEAR(bar(), k.bar, 1e-9);
        for (const QString& row : boot_screen::detail::kRows) {
            const QString key = QStringLiteral("boot-value-") + row;
            const auto want = k.values.find(row);
            if (want != k.values.end()) {
                EXPECT_EQ(app->text(key), want->second) << row.toStdString();
            } else if (!k.steps.count(row)) {
                // Only a row without any step must show no value; a finished row the case does not
                // list, such as server in "all five", is not looked at.
                EXPECT_EQ(app->count(key), 0) << row.toStdString();
            }
        }
        // Five finished rows alone do not bring the ready line; it needs the step "ready".
        EXPECT_EQ(app->count(QStringLiteral("boot-ready")), 0);
    }
    // The spinner marks the first row not done.
    setSteps({{"server", c}});
    const QRectF spinner = app->t->rect(ui::Finder::byType<V2Spinner>());
    EXPECT_TRUE(app->rect(QStringLiteral("boot-row-live")).contains(spinner.center()));
}

TEST_F(Boot, TheBarMovesToTheNewFractionIn300ms) {
    app->show();
    setSteps({{"server", "connected"}});
    EXPECT_DOUBLE_EQ(bar(), 0.2);  // first shown at the fraction of that moment
    setSteps({{"server", "connected"}, {"live", "5"}, {"movies", "5"}});
    // Half of the 300 ms. The value only has to lie between the old 1/5 and the new 3/5, so the
    // test does not depend on the curve.
    app->t->pump(150ms);
    EXPECT_GT(bar(), 0.2);
    EXPECT_LT(bar(), 0.6);
    // 350 ms in all, past the end of the move.
    app->t->pump(200ms);
    EXPECT_DOUBLE_EQ(bar(), 0.6);
}

TEST_F(Boot, TheReadyLineFadesInOver400msWithoutMovingTheLayout) {
    app->show();
    const std::map<QString, QString> five = {{"server", "connected"}, {"live", "1"}, {"movies", "2"}, {"series", "3"}, {"cats", "4"}};
    setSteps(five);
    app->t->pumpAndSettle();
    const QRectF before = app->rect(QStringLiteral("boot-steps"));
    auto ready = five;
    // "ready" is a step of its own, beside the five rows.
    ready["ready"] = "1";
    setSteps(ready);
    EXPECT_EQ(app->text(QStringLiteral("boot-ready")), QStringLiteral("Tudo pronto"));
    // No time has passed since the line was built, so the fade is still at its start.
    EXPECT_LT(readyOpacity(), 0.1);
    app->t->pump(200ms);
    EXPECT_GT(readyOpacity(), 0.2);
    EXPECT_LT(readyOpacity(), 0.8);
    // 420 ms in all, just past the 400 ms of the fade.
    app->t->pump(220ms);
    EXPECT_DOUBLE_EQ(readyOpacity(), 1.0);
    // Compared exactly: the rows may not shift at all when the line appears.
    EXPECT_EQ(app->rect(QStringLiteral("boot-steps")), before);
}

TEST_F(Boot, CountsAreGroupedByLanguageAndOnlyWholeNumbersAreCounts) {
    // Digits are grouped in threes from the right. A leading plus is dropped, a minus is kept. The
    // last value has 23 digits, more than a 64-bit integer holds, and must still come out whole.
    // Anything that is not a whole number comes back unchanged.
    const struct {
        const char* value;
        const char* pt;
        const char* en;
    } cases[] = {
        {"0", "0", "0"},           {"999", "999", "999"},       {"1234", "1.234", "1,234"},
        {"12345", "12.345", "12,345"}, {"1234567", "1.234.567", "1,234,567"},
        {"-123", "-123", "-123"},  // the sign stays and takes no separator
        {"-1234", "-1.234", "-1,234"}, {"+1234", "1.234", "1,234"},
        {"12a", "12a", "12a"},     {"", "", ""},                 {"1 234", "1 234", "1 234"},
        {"١٢٣٤", "١٢٣٤", "١٢٣٤"},  // digits that are not ASCII are no count
        {"12345678901234567890123", "12.345.678.901.234.567.890.123", "12,345,678,901,234,567,890,123"},
    };
    for (const auto& c : cases) {
        // The language is read at each call, so the same value can be checked in both one after
        // the other.
        Strings::lang().setValue(QStringLiteral("pt"));
        EXPECT_EQ(Steps::count(QString::fromUtf8(c.value)), QString::fromUtf8(c.pt)) << c.value;
        Strings::lang().setValue(QStringLiteral("en"));
        EXPECT_EQ(Steps::count(QString::fromUtf8(c.value)), QString::fromUtf8(c.en)) << c.value;
    }
}

TEST_F(Boot, TheEnglishScreenShowsEnglishTexts) {
    // Set before the page is shown, so the first build already uses it.
    Strings::lang().setValue(QStringLiteral("en"));
    app->show();
    EXPECT_EQ(app->text(QStringLiteral("boot-loading")), QStringLiteral("Loading…"));
    setSteps({{"server", "connected"}, {"live", "1234"}, {"movies", "bg"}});
    EXPECT_EQ(app->text(QStringLiteral("boot-value-server")), QStringLiteral("connected"));
    EXPECT_EQ(app->text(QStringLiteral("boot-value-live")), QStringLiteral("1,234"));
    EXPECT_EQ(app->text(QStringLiteral("boot-value-movies")), QStringLiteral("in the background"));
    EXPECT_EQ(app->text(QStringLiteral("boot-version")), QStringLiteral("Version 2.0.9"));
}

TEST_F(Boot, BackAsksWhetherToLeaveAndTheScreenStays) {
    app->show();
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_GE(app->count(QStringLiteral("exit-stay")), 1);
    EXPECT_EQ(app->count(QStringLiteral("boot")), 1);
    // The boot screen and the question above it: Back has added a route and removed none.
    EXPECT_EQ(app->navigator().routes().size(), 2u);
}

}  // namespace
