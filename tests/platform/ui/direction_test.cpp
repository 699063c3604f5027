// Right-to-left layout and text: rows run from the right, columns and directional
// alignments put start at the right, text alignment follows the text's direction, and
// justified paragraphs stretch their wrapped lines.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The key is how the tables find the box again to compare its rectangle.
ui::ViewPtr fixed(ui::Key k, double w, double h) {
    return ui::SizedBox{.key = std::move(k), .width = w, .height = h};
}
// Pins the child to the window's top left with the plain alignment, which right-to-left does not
// mirror. The child can then be smaller than the window, and expected positions count from the
// window's left edge whatever the direction.
ui::ViewPtr topLeft(ui::ViewPtr child) {
    return ui::Align{.key = {}, .alignment = ui::Alignment::topLeft(), .widthFactor = {}, .heightFactor = {}, .child = std::move(child)};
}
ui::ViewPtr directed(ui::TextDirection d, ui::ViewPtr child) { return ui::Directionality{.direction = d, .child = std::move(child)}; }

using Rects = std::vector<std::pair<const char*, QRectF>>;
// The view is a function, so each case builds its tree only when it runs. Expected need not list
// every box: "rtl center" leaves out b.
struct Case {
    const char* name;
    std::function<ui::ViewPtr()> view;
    Rects expected;
};

// Each case gets a fresh 400 x 300 tester, so no layout carries over from one to the next. Boxes
// missing from the expected list are not checked.
void runTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Tester t({400, 300});
        t.setRoot(c.view());
        for (const auto& [key, rect] : c.expected) {
            const QRectF got = t.rect(ui::Finder::byKey(ui::Key(key)));
            EXPECT_NEAR(got.x(), rect.x(), 1e-6) << key;
            EXPECT_NEAR(got.y(), rect.y(), 1e-6) << key;
            EXPECT_NEAR(got.width(), rect.width(), 1e-6) << key;
            EXPECT_NEAR(got.height(), rect.height(), 1e-6) << key;
        }
    }
}

// The three boxes take 180 of the 400, which leaves 220 free without a gap, or 200 with two gaps
// of 10. Cross axis start puts each at y 0 despite their different heights.
ui::ViewPtr row(ui::TextDirection d, ui::MainAxisAlignment main, double gap = 0) {
    return directed(d, topLeft(ui::SizedBox{.width = 400, .child = ui::Row{
        .mainAxisAlignment = main, .crossAxisAlignment = ui::CrossAxisAlignment::start, .gap = gap,
        .children = {fixed("a", 50, 10), fixed("b", 100, 20), fixed("c", 30, 30)}}}));
}

TEST(Direction, RowsRunFromTheStartEdge) {
    using M = ui::MainAxisAlignment;
    using D = ui::TextDirection;
    // Under rtl the first child is placed from the right: with gaps of 10, a is at 400 - 50 = 350,
    // b at 350 - 10 - 100 = 240 and c at 240 - 10 - 30 = 200. At the end the free 220 lies to the
    // right of a, so a is at 130 and c touches 0. Space between splits it into two gaps of 110,
    // which puts b at 350 - 110 - 100 = 140.
    runTable({
        {"ltr start", [] { return row(D::ltr, M::start, 10); }, {{"a", {0, 0, 50, 10}}, {"b", {60, 0, 100, 20}}, {"c", {170, 0, 30, 30}}}},
        {"rtl start", [] { return row(D::rtl, M::start, 10); }, {{"a", {350, 0, 50, 10}}, {"b", {240, 0, 100, 20}}, {"c", {200, 0, 30, 30}}}},
        {"rtl end", [] { return row(D::rtl, M::end); }, {{"a", {130, 0, 50, 10}}, {"b", {30, 0, 100, 20}}, {"c", {0, 0, 30, 30}}}},
        {"rtl center", [] { return row(D::rtl, M::center); }, {{"a", {240, 0, 50, 10}}, {"c", {110, 0, 30, 30}}}},
        {"rtl space between", [] { return row(D::rtl, M::spaceBetween); }, {{"a", {350, 0, 50, 10}}, {"b", {140, 0, 100, 20}}, {"c", {0, 0, 30, 30}}}},
        {"own direction beats the scope", [] {
             // The scope says ltr but the row asks for rtl itself, so a sits at 350 and not at 0.
             return directed(D::ltr, topLeft(ui::SizedBox{.width = 400, .child = ui::Row{
                 .children = {fixed("a", 50, 10)}, .textDirection = D::rtl}}));
         }, {{"a", {350, 0, 50, 10}}}},
    });
}

TEST(Direction, ColumnsAndAlignsPutStartAtTheRightUnderRtl) {
    using D = ui::TextDirection;
    using C = ui::CrossAxisAlignment;
    // The column is 200 wide, so under rtl its start puts a at 200 - 50 = 150 and b at 200 - 80 =
    // 120. Only the cross axis is mirrored: b stays below a in either direction.
    auto column = [](D d, C cross) {
        return directed(d, topLeft(ui::SizedBox{.width = 200, .child = ui::Column{
            .mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = cross, .children = {fixed("a", 50, 10), fixed("b", 80, 10)}}}));
    };
    // No topLeft here: the align fills the window and places a 40 x 20 box in it. Centred, y is
    // (300 - 20) / 2 = 140, and the right edge puts x at 400 - 40 = 360.
    auto align = [](D d, ui::Alignment a) {
        return directed(d, ui::Align{.alignment = a, .child = fixed("a", 40, 20)});
    };
    // Start and end alignments follow the scope, while centerLeft and center give the same place
    // under both directions.
    runTable({
        {"column start ltr", [=] { return column(D::ltr, C::start); }, {{"a", {0, 0, 50, 10}}, {"b", {0, 10, 80, 10}}}},
        {"column start rtl", [=] { return column(D::rtl, C::start); }, {{"a", {150, 0, 50, 10}}, {"b", {120, 10, 80, 10}}}},
        {"column end rtl", [=] { return column(D::rtl, C::end); }, {{"a", {0, 0, 50, 10}}, {"b", {0, 10, 80, 10}}}},
        {"column center rtl", [=] { return column(D::rtl, C::center); }, {{"a", {75, 0, 50, 10}}}},
        {"centerStart ltr", [=] { return align(D::ltr, ui::Alignment::centerStart()); }, {{"a", {0, 140, 40, 20}}}},
        {"centerStart rtl", [=] { return align(D::rtl, ui::Alignment::centerStart()); }, {{"a", {360, 140, 40, 20}}}},
        {"topEnd rtl", [=] { return align(D::rtl, ui::Alignment::topEnd()); }, {{"a", {0, 0, 40, 20}}}},
        {"plain centerLeft ignores rtl", [=] { return align(D::rtl, ui::Alignment::centerLeft()); }, {{"a", {0, 140, 40, 20}}}},
    });
}

// The second setRoot goes to the same tester and changes nothing but the direction, with equal
// sizes and keys. The row must therefore be laid out again because the scope it read has changed,
// or a would stay at 0.
TEST(Direction, ChangingTheScopeRelaysOutItsReaders) {
    ui::Tester t({400, 300});
    auto page = [](ui::TextDirection d) {
        return directed(d, topLeft(ui::SizedBox{.width = 400, .child = ui::Row{.children = {fixed("a", 50, 10)}}}));
    };
    t.setRoot(page(ui::TextDirection::ltr));
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")).x(), 0);
    t.setRoot(page(ui::TextDirection::rtl));
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")).x(), 350);
}

// Lines of a paragraph in a box of width 300: where each sits for an alignment.
TEST(Direction, TextAlignmentFollowsTheDirection) {
    const QString latin = QStringLiteral("Korvane");
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");  // first strong character is right to left
    EXPECT_EQ(ui::directionOf(latin), ui::TextDirection::ltr);
    EXPECT_EQ(ui::directionOf(hebrew), ui::TextDirection::rtl);
    // Digits and spaces have no strong direction, so they are passed over and the first Hebrew
    // letter decides.
    EXPECT_EQ(ui::directionOf(QStringLiteral("12 ") + hebrew), ui::TextDirection::rtl);

    using A = ui::TextAlign;
    using D = ui::TextDirection;
    struct Row { D direction; A align; bool atRight; };
    // Start and end swap sides with the direction, left and right do not. Justify is tried on a
    // single line, which is not stretched and so falls back to the start, the right edge under
    // rtl.
    for (Row r : {Row{D::ltr, A::start, false}, Row{D::ltr, A::end, true}, Row{D::rtl, A::start, true}, Row{D::rtl, A::end, false},
                  Row{D::rtl, A::left, false}, Row{D::rtl, A::right, true}, Row{D::rtl, A::justify, true}}) {
        ui::ParagraphRequest request;
        request.runs = {{latin, ui::TextStyle{.size = 20}.resolve()}};
        request.maxWidth = 300;
        request.direction = r.direction;
        // Justifying is part of the layout request, whereas the alignment is given later when a
        // line is placed, so the two have to be set to agree.
        request.justify = r.align == A::justify;
        auto p = ui::Paragraph::build(request);
        const auto [left, width] = p->lineExtent(0, 300, r.align);
        SCOPED_TRACE(int(r.align));
        // Makes sure that the line has real width, since the position checked next depends on it.
        EXPECT_GT(width, 10);
        EXPECT_NEAR(left, r.atRight ? 300 - width : 0, 0.01) << int(r.direction);
    }
}

TEST(Direction, TextTakesTheScopeOrItsOwnDirection) {
    const QString hebrew = QString::fromUtf8("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    // An empty own direction leaves the choice to the scope, and with no scope to the text's first
    // strong character.
    auto text = [](const QString& s, std::optional<ui::TextDirection> own = {}) {
        return ui::SizedBox{.width = 300, .child = ui::Text{.key = "t", .text = s, .textDirection = own}};
    };
    struct Row { const char* name; ui::ViewPtr view; ui::TextDirection expected; };
    // A scope wins over the letters of the text, and the text's own setting wins over the scope.
    const std::vector<Row> rows{
        {"latin, no scope", topLeft(text("Korvane")), ui::TextDirection::ltr},
        {"hebrew, no scope", topLeft(text(hebrew)), ui::TextDirection::rtl},
        {"hebrew under ltr", directed(ui::TextDirection::ltr, topLeft(text(hebrew))), ui::TextDirection::ltr},
        {"latin under rtl", directed(ui::TextDirection::rtl, topLeft(text("Korvane"))), ui::TextDirection::rtl},
        {"own beats the scope", directed(ui::TextDirection::rtl, topLeft(text("Korvane", ui::TextDirection::ltr))), ui::TextDirection::ltr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ui::Tester t({400, 100});
        t.setRoot(r.view);
        // The finder picks its text by the first letter of the row's name, so a row holding the
        // Hebrew text must have a name starting with h, and no other row may.
        auto* box = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText(r.name[0] == 'h' ? hebrew : QStringLiteral("Korvane"))));
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->paragraph());
        // Compares the direction the paragraph was laid out with, not pixels, so the result does
        // not hang on font metrics.
        EXPECT_EQ(box->paragraph()->request().direction, r.expected);
    }
}

// The columns of an image that hold ink (alpha) between rows top and bottom.
std::pair<int, int> inkSpan(const QImage& img, int top, int bottom) {
    // Both stay -1 when no ink is found, so a check that first is at least 0 also proves that
    // something was painted. Rows run from top up to but not including bottom, and an alpha of 40
    // or less is taken as a faint edge and not as ink.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qAlpha(img.pixel(x, y)) > 40) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles the column, so the remaining rows are skipped.
                break;
            }
    return {first, last};
}

TEST(Direction, JustifiedLinesFillTheWidthButTheLastKeepsToTheStart) {
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog while the patient keeper of the lighthouse "
                                        "counts every wave that comes in from the grey northern sea");
    for (ui::TextDirection d : {ui::TextDirection::ltr, ui::TextDirection::rtl}) {
        SCOPED_TRACE(int(d));
        ui::ParagraphRequest request;
        request.runs = {{text, ui::TextStyle{.size = 20, .height = 1.5}.resolve()}};
        request.maxWidth = 300;
        request.direction = d;
        request.justify = true;
        auto p = ui::Paragraph::build(request);
        // At least three lines, so that there are stretched lines as well as a last one to
        // compare.
        ASSERT_GE(p->lineCount(), 3);
        // A justified paragraph that wraps takes the full width allowed, not that of its longest
        // line.
        EXPECT_DOUBLE_EQ(p->size().width(), 300);
        // The height is rounded up so that a fractional last row is not cut off.
        QImage img(300, int(std::ceil(p->size().height())), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&img);
            p->paint(painter, {0, 0}, 300, ui::TextAlign::justify);
        }
        for (int i = 0; i < p->lineCount(); ++i) {
            const auto& line = p->lines()[std::size_t(i)];
            // Two pixels are trimmed from the top and bottom of the line, to keep ink of its
            // neighbours out of the span.
            const auto [first, last] = inkSpan(img, int(line.top + 2), int(line.top + line.height - 2));
            const bool lastLine = i + 1 == p->lineCount();
            EXPECT_EQ(p->isJustified(std::size_t(i)), !lastLine) << i;
            if (!lastLine) {
                // The few pixels of slack at both edges allow for the blank space glyphs carry at
                // their sides.
                EXPECT_LE(first, 8) << i;
                EXPECT_GE(last, 290) << i;
            } else if (d == ui::TextDirection::ltr) {
                // The last line keeps its natural width and leaves its far side empty: the right
                // under ltr, the left under rtl.
                EXPECT_LE(first, 3);
                EXPECT_LT(last, 250);
            } else {
                EXPECT_GT(first, 50);
                EXPECT_GE(last, 290);
            }
        }
    }
    // A text that fits on one line is not stretched (nor widened).
    ui::ParagraphRequest one;
    one.runs = {{QStringLiteral("Short"), ui::TextStyle{.size = 20}.resolve()}};
    one.maxWidth = 300;
    one.justify = true;
    auto p = ui::Paragraph::layout(one);
    // Justify is on, yet the only line is also the last, so the paragraph keeps its natural width
    // instead of taking the 300.
    EXPECT_LT(p->size().width(), 100);
    EXPECT_FALSE(p->isJustified(0));
    // Lines ended by a break keep to the start too.
    ui::ParagraphRequest breaks = one;
    breaks.runs = {{QStringLiteral("One line\nand another one"), ui::TextStyle{.size = 20}.resolve()}};
    auto b = ui::Paragraph::build(breaks);
    EXPECT_EQ(b->lineCount(), 2);
    EXPECT_FALSE(b->isJustified(0));
}

// The text is Latin but the request says rtl, so the requested direction, not the letters, decides
// which end is cut.
TEST(Direction, RightToLeftEllipsisAndFadeCutTheLeftEnd) {
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog again and again");
    for (ui::TextOverflow overflow : {ui::TextOverflow::ellipsis, ui::TextOverflow::fade}) {
        SCOPED_TRACE(int(overflow));
        ui::ParagraphRequest request;
        request.runs = {{text, ui::TextStyle{.size = 20}.resolve()}};
        request.maxWidth = 200;
        // The text is far wider than 200, and with a single line allowed the rest cannot wrap and
        // has to be cut.
        request.maxLines = 1;
        request.overflow = overflow;
        request.direction = ui::TextDirection::rtl;
        auto p = ui::Paragraph::build(request);
        ASSERT_EQ(p->lineCount(), 1);
        EXPECT_TRUE(p->didExceedMaxLines());
        EXPECT_LE(p->size().width(), 200.0);
        QImage img(200, int(std::ceil(p->size().height())), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter painter(&img);
            p->paint(painter, {0, 0}, 200, ui::TextAlign::start);
        }
        const auto [first, last] = inkSpan(img, 0, img.height());
        EXPECT_GE(last, 190) << "the start of the line is at the right edge";
        // Holds for any ink at all, as an empty image would give -1.
        EXPECT_GE(first, 0);
        if (overflow == ui::TextOverflow::fade) {
            // The left end fades out: the leftmost columns are fainter than the right ones.
            int leftInk = 0, rightInk = 0;
            // Sums the alpha of the ten leftmost and the ten rightmost columns over the full
            // height, which compares ink strength and not just its presence.
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < 10; ++x) leftInk += qAlpha(img.pixel(x, y));
                for (int x = 190; x < 200; ++x) rightInk += qAlpha(img.pixel(x, y));
            }
            // The left strip may hold about a quarter of the ink on the right: with 8000 there, at
            // most 2000. The added 1 keeps the bound above zero when the integer division gives 0.
            EXPECT_LT(leftInk, rightInk / 4 + 1);
        }
    }
}

}  // namespace
