// The kit's faces read back through the tester and held to their numbers: buttons (plain,
// primary, busy, with icon and value, minimum width), rows and chips with their ellipsis
// rules, round icon buttons, top tabs and their underline, badges by kind, the radio mark, the
// progress bar's clamping, the spinner's turn and repaint rule, the loading line. A gallery of
// every face in its states is written as PNGs into the build folder for a look.
#include "platform/ui/custom_paint.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/tester.h"
#include "platform/ui/ticker_mode.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/icon_btn.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/loading_line.h"
#include "ui/kit/strings.h"
#include "ui/kit/top_tab.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_item.h"
#include "ui/kit/v2_radio.h"
#include "ui/kit/v2_spinner.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

// Mounts kit widgets in a tester with the remote's key handling wired in, then reads back
// rectangles, text styles, decorations and pixels. Keys is the harness: it resets the shared
// remote state when built, and its highlight gives a control the focus and the remote mode that a
// lit face needs. Tests that run through a table of cases build a new Keys for each one, so focus
// and half-finished animations do not carry over. decorationUnder and paragraph reach from a
// finder to the render objects behind a face. The gallery at the end draws each face through cell
// and joins the pictures into one image.
struct Keys {
    ui::Tester t;
    explicit Keys(QSizeF size = {1200, 700}) : t(size) {
        TvKeys::install(false);
        // The remote mode is shared by all testers in the process. Without the reset, a mode left
        // on by an earlier highlight could light the faces of the next case.
        TvKeys::resetForTests();
        // Shortcuts turn a key into an intent and the default actions carry it out; a test that
        // presses select on a button needs both.
        t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t.host().focusManager().defaultActions().merge(TvKeys::actions());
    }
    // Focuses the first focus node under the key and turns remote mode on (a key that moves
    // nothing), so that the control is highlighted.
    void highlight(const QString& key) {
        ui::Element* e = t.element(ui::Finder::byKey(key));
        // A failed ASSERT leaves only this function, so the calling test goes on and reports its
        // own failures as well.
        ASSERT_TRUE(e) << key.toStdString();
        ui::FocusNode* n = nullptr;
        e->visitDescendants([&](ui::Element& d) {
            // The first node met on the way down wins. The check on n keeps a later sibling from
            // replacing it.
            if (!n && d.focusNode()) n = d.focusNode();
            return !n;
        });
        ASSERT_TRUE(n);
        n->requestFocus();
        t.pump();
        TvKeys::modoControle().setValue(true);
        // 200 ms is longer than the 120 ms a button's face takes to change, so colours are read at
        // their final values.
        t.pump(200ms);
    }
};

// Align lets the child take its own size instead of being stretched to the window, which the size
// checks depend on.
ui::ViewPtr topLeft(ui::ViewPtr child) { return ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}; }

// Returns the first decorated box on the way down, which is the outermost one, or a default
// decoration if there is none. Inner decorations, such as a radio's dot, are not seen through
// this.
ui::BoxDecoration decorationUnder(ui::Tester& t, const ui::Finder& f) {
    ui::BoxDecoration found;
    bool done = false;
    if (ui::Element* e = t.element(f))
        e->visitDescendants([&](ui::Element& d) {
            // Keeps the first match even if the walk goes on to siblings after a false.
            if (done) return false;
            // Restricts the match to elements that own a render object, so a composing element
            // does not answer with a box from below it.
            if (auto* b = dynamic_cast<ui::RenderDecorated*>(d.renderBox()); b && d.asRenderElement()) {
                found = b->decoration();
                done = true;
            }
            return !done;
        });
    return found;
}

// Gives null if the box found is not a paragraph; some callers dereference it directly, so the
// text must be on screen.
ui::RenderParagraph* paragraph(ui::Tester& t, const QString& text) { return dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText(text))); }

void expectLift(const ui::BoxDecoration& d, bool lifted, const std::string& what) {
    // ASSERT rather than EXPECT, because the lines below index the first shadow. A face that is
    // not lifted must have no shadow at all, not a transparent one.
    ASSERT_EQ(d.shadows.size(), lifted ? 1u : 0u) << what;
    if (!lifted) return;
    // Alpha 128 of 255 is black at about half strength.
    EXPECT_EQ(d.shadows[0].color, QColor(0, 0, 0, 128)) << what;
    EXPECT_EQ(d.shadows[0].offset, QPointF(0, 6)) << what;
    EXPECT_EQ(d.shadows[0].blur, 14) << what;
}

}  // namespace

TEST(V2Button, BoxIsPaddingAroundACentredRowOfItsParts) {
    struct Case {
        const char* what;
        V2Button button;
        double height;
    };
    // Where a case gives no height or padding, the button's defaults apply: 76 is the default
    // height. An empty value must count as no value.
    const std::vector<Case> cases = {
        {"label", V2Button{.label = "Play"}, 76},
        {"icon", V2Button{.label = "Play", .icon = "play"}, 76},
        {"value", V2Button{.label = "Quality", .value = "1080p", .height = 64, .padding = 24, .fontSize = 22}, 64},
        {"empty value", V2Button{.label = "Quality", .value = "", .height = 56, .padding = 20}, 56},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::keyed("b", c.button)));
        const QRectF box = k.t.rect(ui::Finder::byKey("b"));
        const QRectF label = k.t.rect(ui::Finder::byText(c.button.label));
        EXPECT_NEAR(box.height(), c.height, 0.01) << c.what;
        // The width is added up from the parts found on screen. With an icon it is 30 + 14 + the
        // label's width, and the padding on both sides comes on top at the end.
        double content = label.width();
        if (c.button.icon) {
            const QRectF icon = k.t.rect(ui::Finder::byType<KrvIcon>());
            EXPECT_NEAR(icon.width(), 30, 0.01) << c.what;
            EXPECT_NEAR(icon.left() - box.left(), c.button.padding, 0.5) << c.what;
            EXPECT_NEAR(label.left() - icon.right(), 14, 0.5) << c.what;
            content += 30 + 14;
        } else {
            EXPECT_NEAR(label.left() - box.left(), c.button.padding, 0.5) << c.what;
        }
        // An empty value must bring neither a text nor its gap of 10, so it is treated here like a
        // missing one.
        if (c.button.value && !c.button.value->isEmpty()) {
            const QRectF value = k.t.rect(ui::Finder::byText(*c.button.value));
            EXPECT_NEAR(value.left() - label.right(), 10, 0.5) << c.what;
            content += 10 + value.width();
            EXPECT_TRUE(paragraph(k.t, *c.button.value)->color() == QColor(0xFFC4C8D0)) << c.what;
        } else {
            // Comparing the whole list of texts also catches an empty text left in the row.
            EXPECT_EQ(k.t.texts(ui::Finder::byKey("b")), QStringList{c.button.label}) << c.what;
        }
        EXPECT_NEAR(box.width(), content + 2 * c.button.padding, 0.5) << c.what;
        // Label: the size, weight 700, one line.
        auto* p = paragraph(k.t, c.button.label);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->lineCount(), 1);
        // The label's box is as tall as its font size, so the font's own line spacing adds nothing
        // to the row.
        EXPECT_NEAR(label.height(), c.button.fontSize, 0.5) << c.what;
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("b"));
        EXPECT_EQ(d.radius, ui::BorderRadius::all(14)) << c.what;
        EXPECT_EQ(d.color->rgba(), QColor(255, 255, 255, 36).rgba()) << c.what;  // white at 14 %
        expectLift(d, false, c.what);
    }
}

TEST(V2Button, AMinimumWidthCentresTheRowAndALongLabelIsCut) {
    Keys k;
    k.t.setRoot(topLeft(ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                   .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                   .children = {ui::keyed("wide", V2Button{.label = "OK", .minWidth = 300}),
                                                ui::SizedBox{.width = 260,
                                                             .child = ui::keyed("narrow", V2Button{.label = "A label far too long for this button", .icon = "play"})}}}));
    const QRectF wide = k.t.rect(ui::Finder::byKey("wide"));
    const QRectF ok = k.t.rect(ui::Finder::byText("OK"));
    // "OK" needs far less than 300, so the minimum decides the width and the spare room is shared
    // evenly on both sides of the row.
    EXPECT_NEAR(wide.width(), 300, 0.01);
    EXPECT_NEAR(ok.center().x(), wide.center().x(), 0.5);
    const QRectF narrow = k.t.rect(ui::Finder::byKey("narrow"));
    const QRectF cut = k.t.rect(ui::Finder::byText("A label far too long for this button"));
    EXPECT_NEAR(narrow.width(), 260, 0.01);
    // The cut label must stop at the right padding, which is 34 by default; the half pixel is for
    // rounding.
    EXPECT_LE(cut.right(), narrow.right() - 34 + 0.5);
    EXPECT_EQ(paragraph(k.t, "A label far too long for this button")->lineCount(), 1);
    // One line alone would not prove the cut, since a text that fits has one line too. Exceeding
    // the limit shows that some of it was left out.
    EXPECT_TRUE(paragraph(k.t, "A label far too long for this button")->didExceedMaxLines());
}

TEST(V2Button, HighlightedFacesAreWhiteWithDarkContentEvenWhenPrimary) {
    struct Case {
        bool primary, highlighted;
        QRgb fill, content;
    };
    // The highlight wins over primary: both lit rows expect the same white fill and dark content.
    // 0x24 is alpha 36, white at 14 %.
    const std::vector<Case> cases = {
        {false, false, 0x24FFFFFF, 0xFFFFFFFF},
        {true, false, 0xFF2E7BFF, 0xFFFFFFFF},
        {false, true, 0xFFFFFFFF, 0xFF0A0C10},
        {true, true, 0xFFFFFFFF, 0xFF0A0C10},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::keyed("b", V2Button{.label = "Watch", .icon = "play", .value = "2h", .onTap = [] {}, .primary = c.primary})));
        if (c.highlighted) k.highlight("b");
        const std::string what = std::string(c.primary ? "primary" : "plain") + (c.highlighted ? " lit" : "");
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("b"));
        EXPECT_EQ(d.color->rgba(), c.fill) << what;
        expectLift(d, c.highlighted, what);
        EXPECT_EQ(paragraph(k.t, "Watch")->color().rgba(), c.content) << what;
        // The value is greyer than the label in both states and follows the highlight alone, not
        // primary.
        EXPECT_EQ(paragraph(k.t, "2h")->color().rgba(), c.highlighted ? 0xFF4A505Cu : 0xFFC4C8D0u) << what;
    }
}

TEST(V2Button, FaceChangesAnimateOver120Ms) {
    Keys k;
    k.t.setRoot(topLeft(ui::keyed("b", V2Button{.label = "Watch", .onTap = [] {}})));
    // highlight() is not used here, because its 200 ms pump would run past the animation this test
    // wants to catch half way.
    ui::Element* e = k.t.element(ui::Finder::byKey("b"));
    ui::FocusNode* n = nullptr;
    e->visitDescendants([&](ui::Element& d) {
        if (!n && d.focusNode()) n = d.focusNode();
        return !n;
    });
    // The mode goes on before the focus arrives, so the face starts to change with the focus.
    TvKeys::modoControle().setValue(true);
    n->requestFocus();
    k.t.pump(60ms);
    const QColor mid = *decorationUnder(k.t, ui::Finder::byKey("b")).color;
    // After 60 of 120 ms the alpha must lie strictly between the idle 36 and the lit 255. A face
    // that switches at once would already be at 255.
    EXPECT_GT(mid.alpha(), 36);
    EXPECT_LT(mid.alpha(), 255);
    // 60 + 100 = 160 ms, past the 120.
    k.t.pump(100ms);
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("b")).color->rgba(), 0xFFFFFFFF);
}

TEST(V2Button, ABusyButtonShowsASpinnerKeepsFocusAndIgnoresActivation) {
    Keys k;
    int taps = 0;
    k.t.setRoot(topLeft(ui::keyed("b", V2Button{.label = "Sign in", .icon = "user", .onTap = [&] { ++taps; }, .busy = true})));
    EXPECT_EQ(k.t.count(ui::Finder::byType<V2Spinner>()), 1);
    // The spinner takes the icon's place with the same width of 30 and the same gap of 14, so the
    // label does not shift when a button becomes busy.
    EXPECT_EQ(k.t.count(ui::Finder::byType<KrvIcon>()), 0);
    const QRectF spinner = k.t.rect(ui::Finder::byType<V2Spinner>());
    EXPECT_NEAR(spinner.width(), 30, 0.01);
    EXPECT_NEAR(k.t.rect(ui::Finder::byText("Sign in")).left() - spinner.right(), 14, 0.5);
    k.t.hover(ui::Finder::byKey("b"), ui::PointerKind::mouse);
    // The pointer keeps its basic shape over a busy button, in line with a tap that does nothing.
    EXPECT_EQ(int(k.t.host().cursor()), int(ui::CursorShape::basic));
    k.t.tap(ui::Finder::byKey("b"), ui::PointerKind::mouse);
    // The three keys must not activate the button either, but they count as use of the remote: the
    // checks below find the remote mode on.
    for (LogicalKey key : {LogicalKey::select, LogicalKey::enter, LogicalKey::space}) k.t.press(key);
    k.t.pump(200ms);
    EXPECT_EQ(taps, 0);
    // It took the focus and, in remote mode, is highlighted.
    ui::FocusNode* p = k.t.host().focusManager().primaryFocus();
    // A scope holding the focus would mean that no control has it, so it does not count here.
    ASSERT_TRUE(p && !p->isScope());
    EXPECT_TRUE(TvKeys::modoControle().value());
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("b")).color->rgba(), 0xFFFFFFFF);
    // The spinner takes the content colour: dark on the white face.
    k.t.hover(QPointF(1100, 600), ui::PointerKind::mouse);
    // Once no longer busy the same button acts.
    k.t.setRoot(topLeft(ui::keyed("b", V2Button{.label = "Sign in", .icon = "user", .onTap = [&] { ++taps; }})));
    k.t.press(LogicalKey::select);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(k.t.count(ui::Finder::byType<V2Spinner>()), 0);
}

TEST(V2Item, AListRowCutsItsLabelAndKeepsTheValueAtItsEnd) {
    Keys k;
    const QString longLabel = "A very long label that cannot fit into this row at all";
    k.t.setRoot(topLeft(ui::SizedBox{.width = 500,
                                     .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                         .children = {ui::keyed("row", V2Item{.label = longLabel, .icon = "film", .value = "1,234"}),
                                                                      ui::keyed("next", V2Item{.label = "Short"})}}}));
    const QRectF row = k.t.rect(ui::Finder::byKey("row"));
    const QRectF value = k.t.rect(ui::Finder::byText("1,234"));
    // The label gets what the fixed parts leave: 500 - 22 - 28 - 14 - 22 = 414, less the width of
    // the value.
    const QRectF label = k.t.rect(ui::Finder::byText(longLabel));
    const QRectF icon = k.t.rect(ui::Finder::byType<KrvIcon>());
    EXPECT_NEAR(row.width(), 500, 0.01);
    EXPECT_NEAR(row.height(), 64 + 4, 0.01);  // 4 below a list row
    // The space below belongs to the row's own rectangle, so the next row starts at 64 + 4 = 68
    // with no gap from the column.
    EXPECT_NEAR(k.t.rect(ui::Finder::byKey("next")).top() - row.top(), 68, 0.01);
    EXPECT_NEAR(icon.left() - row.left(), 22, 0.5);
    EXPECT_NEAR(icon.width(), 28, 0.01);
    EXPECT_NEAR(label.left() - icon.right(), 14, 0.5);
    EXPECT_NEAR(row.right() - value.right(), 22, 0.5);
    EXPECT_NEAR(value.left() - label.right(), 0, 0.5);  // no gap before the value: that gap is the chip's
    EXPECT_TRUE(paragraph(k.t, longLabel)->didExceedMaxLines());
    // When room is short the label gives way and the value stays whole.
    EXPECT_FALSE(paragraph(k.t, "1,234")->didExceedMaxLines());
    EXPECT_EQ(paragraph(k.t, "1,234")->paragraph()->request().runs.front().style.size, 20);
    // Tabular digits have equal widths, so counts in neighbouring rows line up.
    EXPECT_TRUE(paragraph(k.t, "1,234")->paragraph()->request().runs.front().style.tabular);
}

TEST(V2Item, AChipGrowsWithItsLabelAndKeeps12BeforeItsValue) {
    Keys k;
    const QString longLabel = "A chip label that is long but still shown whole";
    // The row puts no width limit on the chip, unlike the box of 500 around a list row, so the
    // label can be shown in full.
    k.t.setRoot(topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                .children = {ui::keyed("chip", V2Item{.label = longLabel, .value = "12", .isInline = true}),
                                             ui::keyed("after", V2Item{.label = "B", .isInline = true})}}));
    const QRectF chip = k.t.rect(ui::Finder::byKey("chip"));
    const QRectF label = k.t.rect(ui::Finder::byText(longLabel));
    const QRectF value = k.t.rect(ui::Finder::byText("12"));
    EXPECT_FALSE(paragraph(k.t, longLabel)->didExceedMaxLines());
    EXPECT_NEAR(value.left() - label.right(), 12, 0.5);
    // The fixed parts come to 22 + 12 + 22 + 10 = 66; the two texts make up the rest.
    EXPECT_NEAR(chip.width(), 22 + label.width() + 12 + value.width() + 22 + 10, 0.5);  // 10 to its right
    EXPECT_NEAR(chip.height(), 64, 0.01);
    // The 10 on the right is inside the chip's rectangle, so the following chip begins exactly at
    // its edge.
    EXPECT_NEAR(k.t.rect(ui::Finder::byKey("after")).left() - chip.right(), 0, 0.01);
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("chip")).color->rgba(), 0xFF1A1E27);
}

TEST(V2Item, FacesBySelectionAndHighlight) {
    struct Case {
        bool selected, isInline, highlighted;
        QRgb fill, label;
        int weight;
        QRgb value;
    };
    // A plain row has no fill, a chip has a dark one even when idle, and a selected row has the
    // accent at alpha 0x2E, which is 46 of 255 or about 18 %. Highlighting replaces all three with
    // white.
    const std::vector<Case> cases = {
        {false, false, false, 0x00000000, 0xFFC4C8D0, 600, 0xFF8C929E},
        {true, false, false, 0x2E2E7BFF, 0xFFFFFFFF, 800, 0xFF8C929E},
        {false, true, false, 0xFF1A1E27, 0xFFC4C8D0, 600, 0xFF8C929E},
        {true, false, true, 0xFFFFFFFF, 0xFF0A0C10, 800, 0xFF4A505C},  // white, not accent-tinted
        {false, true, true, 0xFFFFFFFF, 0xFF0A0C10, 800, 0xFF4A505C},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::SizedBox{.width = 500,
                                         .child = ui::keyed("i", V2Item{.label = "Portuguese", .value = "pt", .selected = c.selected, .isInline = c.isInline,
                                                                        .onTap = [] {}})}));
        if (c.highlighted) k.highlight("i");
        const std::string what = std::string(c.selected ? "selected" : "plain") + (c.isInline ? " chip" : " row") + (c.highlighted ? " lit" : "");
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("i"));
        // A decoration without a colour and one with a fully transparent colour look alike, so
        // both are reduced to 0 before the comparison. Any visible colour passes through the mask
        // unchanged.
        EXPECT_EQ(d.color.value_or(Qt::transparent).rgba() & (d.color && d.color->alpha() ? 0xFFFFFFFFu : 0u), c.fill) << what;
        EXPECT_EQ(d.radius, ui::BorderRadius::all(14)) << what;
        expectLift(d, c.highlighted, what);
        auto* label = paragraph(k.t, "Portuguese");
        EXPECT_EQ(label->color().rgba(), c.label) << what;
        // Selected or highlighted labels weigh 800, the others 600.
        EXPECT_EQ(label->paragraph()->request().runs.front().style.weight, c.weight) << what;
        EXPECT_EQ(paragraph(k.t, "pt")->color().rgba(), c.value) << what;
    }
}

TEST(IconBtn, ARoundButtonOf64WithA32Icon) {
    for (bool lit : {false, true}) {
        Keys k;
        k.t.setRoot(topLeft(ui::keyed("i", IconBtn{.icon = "search", .onTap = [] {}})));
        if (lit) k.highlight("i");
        const QRectF r = k.t.rect(ui::Finder::byKey("i"));
        EXPECT_NEAR(r.width(), 64, 0.01);
        EXPECT_NEAR(r.height(), 64, 0.01);
        const QRectF icon = k.t.rect(ui::Finder::byType<KrvIcon>());
        EXPECT_NEAR(icon.width(), 32, 0.01);
        EXPECT_NEAR(icon.center().x(), r.center().x(), 0.01);
        EXPECT_NEAR(icon.center().y(), r.center().y(), 0.01);
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("i"));
        EXPECT_EQ(d.shape, ui::BoxShape::circle);
        // Alpha 26 of 255 is white at about 10 %, fainter than the 36 of an idle button.
        EXPECT_EQ(d.color->rgba(), lit ? 0xFFFFFFFFu : QColor(255, 255, 255, 26).rgba());
        expectLift(d, lit, lit ? "lit" : "idle");
    }
}

TEST(TopTab, APillWithTheUnderlineOfTheSelectedTabOnlyWhileNotHighlighted) {
    struct Case {
        bool selected, highlighted;
        QRgb label;
        bool underline;
    };
    // The underline needs selected and not highlighted. A lit tab is already white, so its
    // selection is not marked a second time.
    const std::vector<Case> cases = {
        {false, false, 0xFFC4C8D0, false},
        {true, false, 0xFFFFFFFF, true},
        {true, true, 0xFF0A0C10, false},
        {false, true, 0xFF0A0C10, false},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                    .children = {ui::keyed("tab", TopTab{.label = "Movies", .selected = c.selected}), ui::keyed("next", TopTab{.label = "Series"})}}));
        if (c.highlighted) k.highlight("tab");
        const std::string what = std::string(c.selected ? "selected" : "plain") + (c.highlighted ? " lit" : "");
        const QRectF tab = k.t.rect(ui::Finder::byKey("tab"));
        const QRectF label = k.t.rect(ui::Finder::byText("Movies"));
        EXPECT_NEAR(tab.height(), 64, 0.01) << what;
        EXPECT_NEAR(tab.width(), 28 + label.width() + 28 + 12, 0.5) << what;
        // The tab's rectangle includes 12 of space to its right. Centring is therefore measured
        // against the pill alone: for a tab 200 wide the label's middle is at 94, not 100.
        EXPECT_NEAR(label.center().x(), tab.left() + (tab.width() - 12) / 2, 0.5) << what;
        EXPECT_NEAR(label.height(), 26, 0.5) << what;
        EXPECT_EQ(paragraph(k.t, "Movies")->color().rgba(), c.label) << what;
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("tab"));
        // A radius of 32 is half the height of 64, which gives the round ends.
        EXPECT_EQ(d.radius, ui::BorderRadius::all(32)) << what;
        expectLift(d, c.highlighted, what);
        // The count is asserted first, because the rectangle read below exists only when the
        // underline does.
        ASSERT_EQ(k.t.count(ui::Finder::byKey("tab-underline")), c.underline ? 1 : 0) << what;
        if (c.underline) {
            const QRectF u = k.t.rect(ui::Finder::byKey("tab-underline"));
            EXPECT_NEAR(u.width(), 28, 0.01);
            EXPECT_NEAR(u.height(), 4, 0.01);
            // The underline sits inside the pill, 2 above its lower edge, and so does not change
            // the tab's height.
            EXPECT_NEAR(u.bottom(), tab.bottom() - 2, 0.01);
            EXPECT_NEAR(u.center().x(), label.center().x(), 0.5);
        }
    }
}

TEST(V2Badge, HeightsPaddingsAndFillsByKind) {
    struct Case {
        BadgeKind kind;
        double height, padding;
        // No value stands for a badge without any fill, which is different from a transparent one.
        std::optional<QRgb> fill;
        double border;
    };
    const std::vector<Case> cases = {
        {BadgeKind::live, 34, 12, 0xFFE0212F, 0},
        {BadgeKind::glass, 34, 12, QColor(10, 12, 16, 184).rgba(), 0},
        {BadgeKind::soft, 34, 12, QColor(255, 255, 255, 36).rgba(), 0},
        {BadgeKind::outline, 32, 10, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::keyed("b", V2Badge{.text = "4K", .kind = c.kind})));
        const QRectF b = k.t.rect(ui::Finder::byKey("b"));
        const QRectF text = k.t.rect(ui::Finder::byText("4K"));
        EXPECT_NEAR(b.height(), c.height, 0.01) << name(c.kind);
        double content = text.width();
        // A live badge has a mark of 10 and a gap of 8 in front of its text.
        if (c.kind == BadgeKind::live) content += 10 + 8;
        // For the outline kind the sum holds with its border of 2 present, so the border lies
        // within the padding of 10 and adds no width.
        EXPECT_NEAR(b.width(), content + 2 * c.padding, 0.5) << name(c.kind);
        // Measured on the right, because on the left a live badge has its mark between the edge
        // and the text.
        EXPECT_NEAR(b.right() - text.right(), c.padding, 0.5) << name(c.kind);
        EXPECT_NEAR(text.height(), 20, 0.5) << name(c.kind);
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("b"));
        EXPECT_EQ(d.radius, ui::BorderRadius::all(8));
        EXPECT_EQ(d.color.has_value(), c.fill.has_value()) << name(c.kind);
        if (c.fill) {
            EXPECT_EQ(d.color->rgba(), *c.fill) << name(c.kind);
        }
        EXPECT_EQ(d.border.width, c.border) << name(c.kind);
        if (c.border) {
            EXPECT_EQ(d.border.color.rgba(), QColor(255, 255, 255, 140).rgba()) << name(c.kind);
        }
        EXPECT_EQ(paragraph(k.t, "4K")->color().rgba(), 0xFFFFFFFF);
    }
}

TEST(V2Radio, RingAndDotBySelectionAndFocus) {
    struct Case {
        bool selected, focused;
        QRgb ring;
        std::optional<QRgb> dot;
    };
    // Focus decides the colour first: a focused radio is dark whether selected or not, which suits
    // the white face of a highlighted row. Only then does selection choose between accent and
    // grey.
    const std::vector<Case> cases = {
        {false, false, 0xFF5E6470, std::nullopt},
        {true, false, 0xFF2E7BFF, 0xFF2E7BFF},
        {false, true, 0xFF0A0C10, std::nullopt},
        {true, true, 0xFF0A0C10, 0xFF0A0C10},
    };
    for (const Case& c : cases) {
        Keys k;
        k.t.setRoot(topLeft(ui::keyed("r", V2Radio{.selected = c.selected, .focused = c.focused})));
        const QRectF r = k.t.rect(ui::Finder::byKey("r"));
        EXPECT_NEAR(r.width(), 30, 0.01);
        EXPECT_NEAR(r.height(), 30, 0.01);
        // The first decorated box is the ring, so its border can be read here.
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("r"));
        EXPECT_EQ(d.shape, ui::BoxShape::circle);
        EXPECT_EQ(d.border.width, 3);
        EXPECT_EQ(d.border.color.rgba(), c.ring);
        if (c.dot) {
            // The dot is checked by its pixel at the centre, since decorationUnder stops at the
            // ring.
            const QColor at = k.t.colorAt(r.center());
            EXPECT_EQ(at.rgba(), *c.dot);
        }
    }
}

TEST(V2Bar, TheAccentFillsTheClampedFractionOverTheTrack) {
    struct Case {
        double value;
        double filledUpTo;  // fraction of the width
    };
    const QRgb track = 0xFF333840, accent = 0xFF2E7BFF;
    // Values outside 0 to 1 are held to the ends: -0.5 must look like 0, and 1.5 must look full
    // instead of painting past the track.
    for (const Case& c : {Case{-0.5, 0}, Case{0, 0}, Case{0.25, 0.25}, Case{0.5, 0.5}, Case{1.5, 1}}) {
        Keys k;
        k.t.setRoot(topLeft(ui::SizedBox{.width = 400, .child = ui::keyed("bar", V2Bar{.value = c.value, .height = 10, .trackColor = QColor(track)})}));
        const QRectF r = k.t.rect(ui::Finder::byKey("bar"));
        EXPECT_NEAR(r.height(), 10, 0.01);
        EXPECT_NEAR(r.width(), 400, 0.01);
        // The sample points avoid the edges at 0.25 and 0.5 and both ends of the bar, where
        // smoothing or rounding could mix colours. At 0.25, the points 0.1 and 0.2 are accent and
        // those from 0.3 on are track.
        for (double x : {0.1, 0.2, 0.3, 0.45, 0.55, 0.7, 0.9}) {
            const QRgb expected = x < c.filledUpTo ? accent : track;
            EXPECT_EQ(k.t.colorAt(QPointF(r.left() + x * r.width(), r.center().y())).rgba(), expected) << c.value << " at " << x;
        }
    }
}

TEST(V2Spinner, TurnsOncePer900MsInItsOwnLayerAndRepaintsOnlyOnNewColourOrStroke) {
    Keys k;
    k.t.setRoot(topLeft(ui::keyed("s", V2Spinner{.size = 64, .stroke = 6, .color = QColor(0xFF2E7BFF)})));
    EXPECT_NEAR(k.t.rect(ui::Finder::byKey("s")).width(), 64, 0.01);
    ui::RenderTransform* turn = nullptr;
    bool layerInside = false;
    k.t.element(ui::Finder::byKey("s"))->visitDescendants([&](ui::Element& d) {
        if (auto* tr = dynamic_cast<ui::RenderTransform*>(d.renderBox()); tr && d.asRenderElement()) turn = tr;
        // The boundary counts only once the transform has been met, so the walk has to visit
        // parents before children. It must lie inside the turn: the painted layer is then reused
        // while the transform alone changes.
        if (turn && dynamic_cast<ui::RenderRepaintBoundary*>(d.renderBox())) layerInside = true;
        return true;
    });
    ASSERT_TRUE(turn);
    EXPECT_TRUE(layerInside);  // the painting is a layer that only turns
    auto degrees = [&] {
        const QTransform m = turn->effective();
        // The angle comes from the rotation part of the matrix, so the shift that keeps the turn
        // centred has no influence. Negative results are moved up by 360 to give a range of 0 to
        // 360.
        double a = std::atan2(m.m12(), m.m11()) * 180 / M_PI;
        return a < 0 ? a + 360 : a;
    };
    k.t.pump(225ms);
    // 225 of 900 ms is a quarter turn. The 12 degrees of slack equal 30 ms, about two frames.
    EXPECT_NEAR(degrees(), 90, 12);
    k.t.pump(225ms);
    EXPECT_NEAR(degrees(), 180, 12);
    k.t.pump(450ms);  // one full turn, and it goes on
    // Around a full turn the angle may fall on either side of 0, so both ends of the range are
    // accepted.
    EXPECT_TRUE(degrees() < 12 || degrees() > 348);
    k.t.pump(225ms);
    EXPECT_NEAR(degrees(), 90, 12);
    // A turn repaints the spinner's square, not the page around it.
    const int partial = k.t.partialFrames();
    k.t.pump(16ms);
    EXPECT_EQ(k.t.partialFrames(), partial + 1);
    // A square of 64 turned by 45 degrees is 64 * 1.414 = 90.5 wide; 92 leaves a little for
    // rounding outwards.
    EXPECT_LE(k.t.lastDamage().width(), 92);
    EXPECT_LE(k.t.lastDamage().height(), 92);

    using v2_spinner::detail::SpinPainter;
    // The painter is compared with an equal one, one with another stroke and one with another
    // colour. Equal values must not cause a repaint, or the layer would gain nothing.
    const SpinPainter base(4, QColor(0xFF2E7BFF));
    EXPECT_FALSE(SpinPainter(4, QColor(0xFF2E7BFF)).shouldRepaint(base));
    EXPECT_TRUE(SpinPainter(6, QColor(0xFF2E7BFF)).shouldRepaint(base));
    EXPECT_TRUE(SpinPainter(4, QColor(Qt::white)).shouldRepaint(base));
}

// A covered page's spinner must not keep the window drawing: the page below settings or a
// dialog would otherwise ask for a frame every 16 ms for as long as it is covered.
TEST(V2Spinner, StopsAskingForFramesWhileItsPartOfThePageIsSwitchedOff) {
    Keys k;
    auto page = [](bool on) {
        // Both versions have the same structure and key, so switching changes only the flag and
        // the spinner is not built anew.
        return topLeft(ui::TickerMode{.enabled = on, .child = ui::keyed("s", V2Spinner{.size = 64, .stroke = 6, .color = QColor(Qt::white)})});
    };
    k.t.setRoot(page(true));
    // pumpAndSettle gives false when frames are still being asked for at the end of the second.
    EXPECT_FALSE(k.t.pumpAndSettle(1s));  // turning: a frame is always asked for
    k.t.setRoot(page(false));
    EXPECT_TRUE(k.t.pumpAndSettle(1s));
    const int frames = k.t.frames();
    // Two more seconds with no new frame show that the ticker is at rest, not just slower.
    k.t.pump(2s);
    EXPECT_EQ(k.t.frames(), frames);
    k.t.setRoot(page(true));
    EXPECT_FALSE(k.t.pumpAndSettle(1s));  // and turns again once uncovered
}

TEST(V2Spinner, TheArcRunsFromTheTopClockwiseToTheRightOverTheTrack) {
    Keys k;
    // Black behind the spinner makes the see-through track measurable: its white at 14 % comes out
    // as 255 * 0.14, about 36.
    k.t.setRoot(ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::black)},
                              .alignment = ui::Alignment::topLeft(),
                              .child = ui::keyed("s", V2Spinner{.size = 80, .stroke = 6, .color = QColor(Qt::red)})});
    // The first frame shows the turn at 0: sample the middle of the stroke in each quadrant.
    const QRectF r = k.t.rect(ui::Finder::byKey("s"));
    // Half the size less half the stroke: 37 from the centre is the middle of the painted line,
    // away from its smoothed edges.
    const double radius = 40 - 3;
    auto at = [&](double degreesFromTop) {
        const double a = degreesFromTop * M_PI / 180;
        // Angles start at the top and run clockwise. As y grows downwards, the cosine is negated:
        // 45 degrees gives about +26 in x and -26 in y, which is top right.
        return k.t.colorAt(r.center() + QPointF(radius * std::sin(a), -radius * std::cos(a)));
    };
    EXPECT_EQ(at(45), QColor(Qt::red));  // top right: the arc
    // The three other quadrants are sampled at their middles, well away from the ends of the arc.
    for (double d : {135.0, 225.0, 315.0}) {
        const QColor track = at(d);
        EXPECT_NE(track, QColor(Qt::red)) << d;
        EXPECT_NEAR(track.red(), 36, 3) << d;  // white at 14 % over black
    }
}

TEST(KitFaces, DesignUnitsHoldOnTheCanvasAtEverySize) {
    // Through the design canvas a face has its design size at any window size.
    for (QSizeF window : {QSizeF(1920, 1080), QSizeF(1280, 720)}) {
        Keys k(window);
        k.t.setRoot(KrvCanvas{.child = topLeft(ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                          .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                          .children = {ui::keyed("b", V2Button{.label = "OK", .minWidth = 220}),
                                                                       ui::keyed("tab", TopTab{.label = "Filmes"}),
                                                                       ui::keyed("badge", V2Badge{.text = "HD", .kind = BadgeKind::outline})}})});
        // Rectangles come in window pixels. Divided by the canvas's scale they are design units
        // again, so the same numbers are expected in both windows.
        const double s = KrvCanvas::scaleFor(window);
        EXPECT_NEAR(k.t.rect(ui::Finder::byKey("b")).width() / s, 220, 0.01) << window.width();
        EXPECT_NEAR(k.t.rect(ui::Finder::byKey("b")).height() / s, 76, 0.01) << window.width();
        EXPECT_NEAR(k.t.rect(ui::Finder::byKey("tab")).height() / s, 64, 0.01) << window.width();
        EXPECT_NEAR(k.t.rect(ui::Finder::byKey("badge")).height() / s, 32, 0.01) << window.width();
    }
}

TEST(LoadingLine, SpinnerGapAndTheLoadingText) {
    Keys k;
    k.t.setRoot(topLeft(ui::keyed("l", LoadingLine{})));
    const QString text = kit::tr("loading_short");
    ASSERT_FALSE(text.isEmpty());
    // A key that comes back unchanged would mean that no text was found for it, and the line would
    // show the raw key.
    EXPECT_NE(text, "loading_short");
    const QRectF spinner = k.t.rect(ui::Finder::byType<V2Spinner>());
    const QRectF label = k.t.rect(ui::Finder::byText(text));
    EXPECT_NEAR(spinner.width(), 32, 0.01);
    EXPECT_NEAR(label.left() - spinner.right(), 16, 0.5);
    // Nothing is added at the sides: spinner, gap and text make up the whole width.
    EXPECT_NEAR(k.t.rect(ui::Finder::byKey("l")).width(), 32 + 16 + label.width(), 0.5);
    EXPECT_EQ(paragraph(k.t, text)->color().rgba(), 0xFF8C929E);
}

namespace {

// One face in one state, drawn by a tester of its own (one focus per page).
QImage cell(ui::ViewPtr face, QSizeF size, const QString& highlightKey = {}) {
    Keys k(size);
    k.t.setRoot(ui::Container{.decoration = ui::BoxDecoration{.color = QColor(0xFF0A0C10)},
                              .padding = ui::Insets::all(16),
                              .alignment = ui::Alignment::topLeft(),
                              .child = face});
    if (!highlightKey.isEmpty()) k.highlight(highlightKey);
    // A fixed time is used instead of pumpAndSettle, because a face with a turning spinner never
    // settles. 300 ms is enough for the 120 ms change of a button's face.
    k.t.pump(300ms);
    // The deep copy gives the caller pixels of its own, as the tester is destroyed on return.
    return k.t.image().copy();
}

}  // namespace

TEST(KitGallery, EveryFaceInItsStatesIsWrittenToAPng) {
    struct Face {
        ui::ViewPtr view;
        QSizeF size;
        // The key to highlight; it must match the key inside view. Empty leaves the face idle.
        QString lit;
    };
    const QString longLabel = "A very long list label that has to be cut";
    std::vector<std::vector<Face>> rows = {
        {{V2Button{.label = "Assistir", .icon = "play", .onTap = [] {}}, {360, 110}, {}},
         {ui::keyed("b", V2Button{.label = "Assistir", .icon = "play", .onTap = [] {}}), {360, 110}, "b"},
         {V2Button{.label = "Entrar", .primary = true, .minWidth = 300}, {360, 110}, {}},
         {ui::keyed("p", V2Button{.label = "Entrar", .onTap = [] {}, .primary = true, .minWidth = 300}), {360, 110}, "p"},
         {ui::keyed("busy", V2Button{.label = "Entrar", .icon = "user", .onTap = [] {}, .busy = true, .minWidth = 300}), {360, 110}, "busy"}},
        {{V2Button{.label = "Qualidade", .icon = "settings", .value = "1080p"}, {440, 110}, {}},
         {ui::keyed("v", V2Button{.label = "Qualidade", .icon = "settings", .value = "1080p", .onTap = [] {}}), {440, 110}, "v"},
         {V2Button{.label = "Small", .height = 52, .padding = 18, .fontSize = 22}, {240, 110}, {}},
         {IconBtn{.icon = "search"}, {110, 110}, {}},
         {ui::keyed("ib", IconBtn{.icon = "settings", .onTap = [] {}}), {110, 110}, "ib"}},
        {{ui::SizedBox{.width = 460, .child = V2Item{.label = longLabel, .icon = "film", .value = "1,234"}}, {500, 100}, {}},
         {ui::SizedBox{.width = 460, .child = V2Item{.label = "Selected row", .icon = "check", .value = "pt", .selected = true}}, {500, 100}, {}},
         {ui::SizedBox{.width = 460, .child = ui::keyed("row", V2Item{.label = "Highlighted row", .icon = "globe", .value = "12", .selected = true, .onTap = [] {}})}, {500, 100}, "row"}},
        {{ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                  .children = {V2Item{.label = "Chip", .isInline = true}, V2Item{.label = "A long chip label grows", .value = "12", .isInline = true},
                               V2Item{.label = "Chosen", .selected = true, .isInline = true}}},
          {760, 100}, {}},
         {ui::keyed("chip", V2Item{.label = "Lit chip", .value = "3", .isInline = true, .onTap = [] {}}), {220, 100}, "chip"}},
        {{ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                  .children = {TopTab{.label = "Início", .selected = true}, TopTab{.label = "Ao vivo"}, TopTab{.label = "Filmes"}}},
          {560, 100}, {}},
         {ui::keyed("tab", TopTab{.label = "Séries", .selected = true, .onTap = [] {}}), {200, 100}, "tab"}},
        {{ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                  .gap = 12,
                  .children = {V2Badge{.text = "AO VIVO", .kind = BadgeKind::live}, V2Badge{.text = "4K", .kind = BadgeKind::glass},
                               V2Badge{.text = "FULL HD", .kind = BadgeKind::soft}, V2Badge{.text = "16", .kind = BadgeKind::outline}}},
          {560, 80}, {}},
         {ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                  .gap = 16,
                  .children = {V2Radio{}, V2Radio{.selected = true},
                               ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::white), .radius = ui::BorderRadius::all(8)},
                                             .padding = ui::Insets::all(6),
                                             .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 8,
                                                              .children = {V2Radio{.focused = true}, V2Radio{.selected = true, .focused = true}}}}}},
          {280, 80}, {}}},
        {{ui::SizedBox{.width = 400, .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .gap = 14,
                                                        .children = {V2Bar{.value = 0.35, .height = 6}, V2Bar{.value = -1, .height = 6}, V2Bar{.value = 2, .height = 10}}}},
          {440, 100}, {}},
         {ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                  .gap = 16,
                  .children = {V2Spinner{.size = 22, .stroke = 2.5}, V2Spinner{.size = 36, .stroke = 4}, V2Spinner{.size = 64, .stroke = 6},
                               V2Spinner{.size = 80, .stroke = 6, .color = QColor(Qt::white)}}},
          {300, 120}, {}},
         {LoadingLine{}, {320, 100}, {}}},
    };
    QList<QImage> lines;
    int width = 0, height = 0;
    for (const auto& row : rows) {
        int w = 0, h = 0;
        std::vector<QImage> cells;
        for (const Face& f : row) {
            cells.push_back(cell(f.view, f.size, f.lit));
            // A line is as wide as its cells together and as high as the tallest one. The first
            // row has five cells of 360 by 110, so 1800 by 110 if a picture has one pixel per
            // unit.
            w += cells.back().width();
            h = std::max(h, cells.back().height());
        }
        QImage line(w, h, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and a cell lower than its line leaves some of them
        // uncovered, so the background is painted first.
        line.fill(QColor(0xFF0A0C10));
        QPainter p(&line);
        int x = 0;
        for (const QImage& c : cells) {
            p.drawImage(x, 0, c);
            x += c.width();
        }
        // The painter must let go of the image before it is put in the list; copying an image that
        // is still being painted on forces a full copy.
        p.end();
        lines.push_back(line);
        // The sheet takes the widest line and the sum of all heights; shorter lines end in
        // background.
        width = std::max(width, w);
        height += h;
    }
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xFF0A0C10));
    QPainter p(&sheet);
    int y = 0;
    for (const QImage& l : lines) {
        p.drawImage(0, y, l);
        y += l.height();
    }
    // Painting has to be finished before the image is saved.
    p.end();
    const QString out = QStringLiteral(KORVANE_BINARY_DIR "/kit-faces.png");
    ASSERT_TRUE(sheet.save(out)) << out.toStdString();
    // Not blank: the sheet shows more than the background.
    int lit = 0;
    // Every fourth pixel in both directions is looked at, one in 16, which keeps the count quick.
    for (int yy = 0; yy < sheet.height(); yy += 4)
        for (int xx = 0; xx < sheet.width(); xx += 4) lit += sheet.pixel(xx, yy) != QColor(0xFF0A0C10).rgba();
    // 1000 hits stand for roughly 16000 pixels that differ from the background, which an empty
    // sheet could not reach.
    EXPECT_GT(lit, 1000);
}
