// Text metrics: the bundled family, line boxes, ellipsis, line counting, tabular digits and
// the text view in a page.
#include "platform/ui/fonts.h"
#include "platform/ui/layer_policy.h"
#include "platform/ui/paragraph.h"
#include "platform/ui/tester.h"
#include "platform/ui/text.h"
#include "platform/ui/ui.h"
#include "support/image_difference.h"

#include <QFontInfo>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Checks text from font lookup through layout and painting to views mounted in a page. Tests that
// only need numbers call measureText with styles built here, while those that inspect lines,
// caching or drawing fill a ParagraphRequest and keep the Paragraph that layout returns. Painting
// is judged by drawing into QImages and comparing pixels, mostly with a small tolerance. The
// layout cache and the kept line images are static state shared between tests, so the tests that
// count image bytes set the limit or clear the cache first. The view tests mount a tree in a
// Tester and read the resulting RenderParagraph.
ui::TextStyle style(double size, int weight = 500, std::optional<double> height = std::nullopt, bool tabular = false) {
    return ui::TextStyle{.size = size, .weight = weight, .height = height, .tabular = tabular};
}

TEST(Fonts, BundledFamilyAndTabularTwinAreRegistered) {
    ASSERT_TRUE(ui::fonts::ensureLoaded());
    EXPECT_TRUE(ui::fonts::hasTabular());
    for (int weight : {500, 600, 700, 800}) {
        // QFontInfo reports the font Qt actually matched rather than the one requested, so a
        // fallback to another family shows up here.
        const QFontInfo info(ui::fonts::font(20, weight));
        EXPECT_EQ(info.family(), QStringLiteral("Manrope")) << weight;
    }
    EXPECT_EQ(QFontInfo(ui::fonts::font(20, 700, true)).family(), QStringLiteral("Manrope Tabular"));
}

TEST(Paragraph, LineBoxIsSizeTimesHeight) {
    struct Case { double size, height; };
    // Each case expects size times height for one line and double that for two: 22.5 at 1.5 gives
    // 33.75 and then 67.5, so fractional line boxes must not be rounded.
    for (Case c : {Case{20, 1.2}, Case{25, 1.0}, Case{22.5, 1.5}, Case{34, 1.0}}) {
        const auto one = ui::measureText("Korvane", style(c.size, 700, c.height));
        EXPECT_NEAR(one.size.height(), c.size * c.height, 1e-6) << c.size << " " << c.height;
        EXPECT_EQ(one.lines, 1);
        const auto two = ui::measureText("Korvane\nKorvane", style(c.size, 700, c.height));
        EXPECT_NEAR(two.size.height(), 2 * c.size * c.height, 1e-6);
        EXPECT_EQ(two.lines, 2);
        // The glyphs sit centred in the box: the baseline is below the middle, inside the box.
        EXPECT_GT(one.baseline, c.size * c.height / 2);
        EXPECT_LT(one.baseline, c.size * c.height);
    }
}

// Cutting sizes down to whole numbers would give 20.5 the width of 20 and fail the first check.
// The doubling check allows one percent of the width at size 20.
TEST(Paragraph, FractionalSizesScaleTheWidth) {
    const double a = ui::measureText("Manrope width", style(20)).size.width();
    const double b = ui::measureText("Manrope width", style(20.5)).size.width();
    const double c = ui::measureText("Manrope width", style(40)).size.width();
    EXPECT_GT(b, a);
    // Unhinted: twice the size is twice the width.
    EXPECT_NEAR(c, 2 * a, a * 0.01);
}

TEST(Paragraph, LetterSpacingAddsPerCharacter) {
    ui::TextStyle s = style(20);
    const double plain = ui::measureText("abcdef", s).size.width();
    s.letterSpacing = 2;
    // Six characters at 2 each add 12, so the spacing after the last character counts too. Spacing
    // only between the characters would add 10 and miss by more than the 0.6 tolerance.
    EXPECT_NEAR(ui::measureText("abcdef", s).size.width(), plain + 12, 0.6);
}

TEST(Paragraph, EllipsisCutsTheLastAllowedLine) {
    const QString longText = QStringLiteral("The quick brown fox jumps over the lazy dog again and again and again");
    const auto free = ui::measureText(longText, style(20, 700, 1.2));
    // The cut cases below mean nothing unless the uncut text is wider than the 200 they allow.
    ASSERT_GT(free.size.width(), 200);
    struct Case { int maxLines; int lines; };
    for (Case c : {Case{1, 1}, Case{2, 2}}) {
        ui::ParagraphRequest request;
        request.runs = {{longText, style(20, 700, 1.2).resolve()}};
        request.maxWidth = 200;
        request.maxLines = c.maxLines;
        request.overflow = ui::TextOverflow::ellipsis;
        auto p = ui::Paragraph::layout(request);
        EXPECT_EQ(p->lineCount(), c.lines);
        // Needed beside the line count, because a text that happened to fill exactly the allowed
        // lines would give the same count without being cut.
        EXPECT_TRUE(p->didExceedMaxLines());
        EXPECT_LE(p->size().width(), 200.0);
        // A lower bound of 150 out of 200 catches an ellipsis placed far too early, which the
        // upper bound on the width alone would accept.
        EXPECT_GT(p->lines().back().width, 150.0) << "the cut line uses the width it has";
        // The line box is 20 * 1.2 = 24, so the heights are 24 for one line and 48 for two. The
        // ellipsis must not make its line taller.
        EXPECT_NEAR(p->size().height(), c.lines * 24, 1e-6);
    }
    // A text that fits is not cut.
    const auto fits = ui::measureText("Short", style(20), 200, 1);
    EXPECT_FALSE(fits.exceeded);
}

TEST(Paragraph, LineCountForAWidth) {
    const QString words = QStringLiteral("one two three four five six seven eight nine ten");
    // The unwrapped width is the unit for the widths below, so the test does not depend on exact
    // glyph widths.
    const double full = ui::measureText(words, style(24)).size.width();
    EXPECT_EQ(ui::measureText(words, style(24), full + 1).lines, 1);
    // Breaks fall between words, so the two halves are rarely equal. The extra 20 leaves room for
    // the longer one.
    EXPECT_EQ(ui::measureText(words, style(24), full / 2 + 20).lines, 2);
    // Only a lower bound is given, since unused space at the line ends can push words onto further
    // lines.
    EXPECT_GE(ui::measureText(words, style(24), full / 4).lines, 4);
    // The same narrow width with a limit of three reports the lines kept, not the lines the text
    // would have needed.
    EXPECT_EQ(ui::measureText(words, style(24), full / 4, 3).lines, 3);
    // A single word wider than the width breaks anywhere.
    EXPECT_GE(ui::measureText(QStringLiteral("Supercalifragilistic"), style(24), 60).lines, 3);
}

TEST(Paragraph, TabularDigitsMeasureTheSame) {
    for (int weight : {500, 600, 700, 800}) {
        const double ones = ui::measureText("1111", style(34, weight, 1.0, true)).size.width();
        const double zeros = ui::measureText("0000", style(34, weight, 1.0, true)).size.width();
        // The colon stands in both strings at the same place, so a difference in width could only
        // come from the digits.
        const double mixed = ui::measureText("12:47", style(34, weight, 1.0, true)).size.width();
        const double other = ui::measureText("00:00", style(34, weight, 1.0, true)).size.width();
        EXPECT_NEAR(ones, zeros, 1e-3) << weight;
        EXPECT_NEAR(mixed, other, 1e-3) << weight;
        // Proportional digits differ.
        EXPECT_LT(ui::measureText("1111", style(34, weight)).size.width(), ui::measureText("0000", style(34, weight)).size.width() - 10);
    }
}

TEST(Paragraph, RichSpansTakeTheTallestBox) {
    ui::ParagraphRequest request;
    request.runs = {{"Small ", style(20, 500, 1.2).resolve()}, {"Large", style(40, 800, 1.0).resolve()}};
    auto p = ui::Paragraph::layout(request);
    EXPECT_EQ(p->text(), QStringLiteral("Small Large"));
    EXPECT_EQ(p->lineCount(), 1);
    // The larger run's box is 40 * 1.0 = 40 against 20 * 1.2 = 24 for the smaller. It is a lower
    // bound, so a line made taller by aligning the two runs also passes.
    EXPECT_GE(p->size().height(), 40 - 1e-6);
    // The joined line must be about as wide as its two parts measured alone, space included, with
    // 2 allowed for differences between one layout and two.
    EXPECT_GT(p->size().width(), ui::measureText("Small ", style(20)).size.width() + ui::measureText("Large", style(40, 800)).size.width() - 2);
}

TEST(Paragraph, LayoutsAreCached) {
    ui::ParagraphRequest request;
    request.runs = {{"Cached text", style(22, 700, 1.2).resolve()}};
    // Both results stay held while they are compared. Were the first one freed, a new layout could
    // land at its address and pass as the same object.
    auto a = ui::Paragraph::layout(request);
    auto b = ui::Paragraph::layout(request);
    EXPECT_EQ(a.get(), b.get());
    // A wider box than the text needs shares the unwrapped layout.
    request.maxWidth = 900;
    auto c = ui::Paragraph::layout(request);
    request.maxWidth = 1000;
    // Two different widths, both wider than the text, must give one object. A cache keyed on the
    // raw maxWidth would return two.
    EXPECT_EQ(ui::Paragraph::layout(request).get(), c.get());
}

TEST(Paragraph, LinesDrawTheSamePixelsFromTheirKeptImages) {
    // A line is kept as an image: headlines (glyphs over 64 device pixels) after the first
    // draw, smaller text after the second. Qt's own drawing is the reference (a shear too
    // small to move a pixel keeps the line off the kept image).
    struct Case {
        // The product of size and scale is the glyph size in device pixels, which is what the 64
        // pixel threshold is compared with.
        double size, scale;
        QPointF at;
        QColor pen;
    };
    // The first four cases come to 72, 72, 80 and 72 device pixels, over the threshold, and the
    // last four to 22, 20, 30 and 48, under it. Fractional positions and translucent pens are
    // mixed into both groups, since an image placed on whole pixels or blended differently would
    // show there.
    const Case cases[] = {{72, 1, {10, 8}, Qt::white},        {72, 1, {10.3, 8.6}, QColor(255, 197, 61)},
                          {40, 2, {5.25, 4.5}, Qt::white},    {48, 1.5, {7, 3.3}, QColor(20, 200, 90, 180)},
                          {22, 1, {10, 8}, Qt::white},        {20, 1, {10.4, 8.7}, QColor(196, 200, 208)},
                          {20, 1.5, {7.2, 3.3}, Qt::white},   {24, 2, {5, 4.5}, QColor(255, 255, 255, 120)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " scale " << c.scale << " at " << c.at.x() << "," << c.at.y());
        // One paragraph serves all the draws of a case, so that the later draws can reuse what the
        // earlier ones kept.
        const auto paragraph = ui::Paragraph::layout(
            {.runs = {{.text = "Harbour Lights 1990", .style = {.size = c.size, .weight = 800, .color = c.pen, .height = 1.0}}}});
        auto draw = [&](const QTransform& t) {
            QImage image(QSize(1100, 180), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(10, 12, 16));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setWorldTransform(t);
            paragraph->paint(p, c.at, paragraph->size().width(), ui::TextAlign::start);
            return image;
        };
        // The shear term moves a point at x = 1100 by about 0.0001 pixel, so the picture is
        // unchanged although the transform is no longer a plain scale.
        const QImage reference = draw(QTransform(c.scale, 1e-7, 0, c.scale, 0, 0));
        const QImage first = draw(QTransform::fromScale(c.scale, c.scale));
        const QImage second = draw(QTransform::fromScale(c.scale, c.scale));
        const QImage third = draw(QTransform::fromScale(c.scale, c.scale));
        // Without a blank image to compare against, a paint that drew nothing would agree with
        // itself everywhere and pass.
        QImage blank(reference.size(), QImage::Format_ARGB32_Premultiplied);
        blank.fill(QColor(10, 12, 16));
        EXPECT_GT(testing_support::largestDifference(reference, blank), 100) << "the text shows";
        EXPECT_LE(testing_support::largestDifference(reference, first), 2);
        EXPECT_LE(testing_support::largestDifference(reference, second), 2);
        // These two must match exactly, while the comparisons with Qt's own drawing allow a
        // channel difference of 2 for rounding.
        EXPECT_EQ(second, third);
    }
}

TEST(Paragraph, KeptLineImagesStayWithinTheirBudget) {
    // Many texts painted twice each: the oldest give their images up, and a text whose image
    // went paints as before.
    constexpr qint64 kLimit = 96 * 1024;
    // The limit is 98304 bytes. One 400 by 40 image at four bytes a pixel takes 64000, so there is
    // far too little room for sixty texts.
    ui::Paragraph::setLineImageLimit(kLimit);
    auto draw = [](const std::shared_ptr<const ui::Paragraph>& paragraph) {
        QImage image(QSize(400, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(10, 12, 16));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        paragraph->paint(p, QPointF(4, 4), paragraph->size().width(), ui::TextAlign::start);
        return image;
    };
    // Holding every paragraph keeps them all alive, so the byte count cannot stay low merely
    // because old texts were destroyed.
    std::vector<std::shared_ptr<const ui::Paragraph>> texts;
    std::vector<QImage> firstPaints;
    for (int i = 0; i < 60; ++i) {
        texts.push_back(ui::Paragraph::layout(
            {.runs = {{.text = QStringLiteral("Card title %1").arg(i), .style = {.size = 22, .weight = 700, .color = Qt::white}}}}));
        firstPaints.push_back(draw(texts.back()));
        // Text of this size is kept only after its second draw, so without this repeat no images
        // would be made and the limit would never be tested.
        draw(texts.back());
        // Checked after each text, so the total has to be held down while it grows and not just at
        // the end.
        EXPECT_LE(ui::Paragraph::lineImageBytes(), kLimit);
    }
    // Rules out meeting the limit by keeping nothing at all.
    EXPECT_GT(ui::Paragraph::lineImageBytes(), 0);
    // The first text is the oldest and the likeliest to have lost its image, and the last one the
    // likeliest to still have it. Both must look as they did on their first paint.
    EXPECT_LE(testing_support::largestDifference(draw(texts.front()), firstPaints.front()), 2);
    EXPECT_LE(testing_support::largestDifference(draw(texts.back()), firstPaints.back()), 2);
    // A limit of zero must drop the images already held at once, without waiting for another
    // paint.
    ui::Paragraph::setLineImageLimit(0);
    EXPECT_EQ(ui::Paragraph::lineImageBytes(), 0);
    // The limit is static and would stay at zero for the tests that run after this one, so it is
    // raised to 8 MiB.
    ui::Paragraph::setLineImageLimit(8ll * 1024 * 1024);
}

TEST(Paragraph, NewLineImagesOfAFrameStayWithinItsFreshMemory) {
    // Forty lines painted twice in one frame (a row coming to rest before its cards have
    // layers): the frame makes images within its budget for new layers, the other lines draw
    // as glyphs, the same pixels, and are made in the frames after.
    ui::Paragraph::clearCache();
    std::vector<std::shared_ptr<const ui::Paragraph>> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back(ui::Paragraph::layout(
            {.runs = {{.text = QStringLiteral("Copperfield Road %1").arg(i), .style = {.size = 22, .weight = 700, .color = Qt::white}}}}));
    // Forty rows of 30 give each line its own strip, so no text is painted over another.
    QImage page(QSize(1200, 40 * 30), QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        page.fill(QColor(10, 12, 16));
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing, true);
        // A new context for each frame is handed to every line in it, so the lines of one frame
        // share one budget and the next frame starts again.
        ui::PaintContext context(p);
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i]->paint(p, QPointF(4, 30.0 * i), 400, ui::TextAlign::start, &context);
        // The deep copy is taken while the painter is still open on the page, and it stays
        // unchanged when the next frame clears that page.
        return page.copy();
    };
    const QImage glyphs = frame();
    // Read after the first frame, so the differences below count only what the repeated draws add.
    const qint64 before = ui::Paragraph::lineImageBytes();
    const QImage second = frame();
    const qint64 made = ui::Paragraph::lineImageBytes() - before;
    EXPECT_GT(made, 0);
    // The budget is in pixels and the count in bytes, at four bytes per pixel.
    EXPECT_LE(made, ui::layer_policy::kNewLayerPixelsPerFrame * 4);
    EXPECT_LE(testing_support::largestDifference(glyphs, second), 2);
    for (int i = 0; i < 20; ++i) frame();
    const qint64 all = ui::Paragraph::lineImageBytes() - before;
    // If the second frame had made every image, the total would equal that frame's share and this
    // would fail. It shows that the budget really held lines back.
    EXPECT_GT(all, 3 * made) << "the lines left are made in later frames";
    frame();
    // One more frame adds nothing, so the twenty before it were enough to finish and images are
    // not made again.
    EXPECT_EQ(ui::Paragraph::lineImageBytes() - before, all) << "all lines made";
    EXPECT_LE(testing_support::largestDifference(glyphs, frame()), 2);
}

TEST(TextView, ShowsPlainTextInItsBoxAndPaints) {
    ui::Tester t({400, 200});
    // The text's own style sets no colour, so the white checked below has to come from the
    // surrounding default style.
    t.setRoot(ui::DefaultTextStyle{
        .style = {.color = QColor(Qt::white)},
        .child = ui::DecoratedBox{
            .decoration = {.color = QColor(Qt::black)},
            .child = ui::Align{.alignment = ui::Alignment::topLeft(),
                               .child = ui::Text{.key = "t", .text = QStringLiteral("<b>Not bold</b>"),
                                                 .style = {.size = 30, .weight = 800, .height = 1.2}}}}});
    // The tags must survive as ordinary characters, so markup in a title is shown and not
    // interpreted.
    EXPECT_EQ(t.count(ui::Finder::byText(QStringLiteral("<b>Not bold</b>"))), 1);
    const QRectF r = t.rect(ui::Finder::byKey("t"));
    // The height is 30 * 1.2 = 36, not the 200 of the page, so the box fits the text.
    EXPECT_NEAR(r.height(), 36, 1e-6);
    EXPECT_GT(r.width(), 150);
    // Something white was painted inside the box, nothing outside it.
    const QImage img = t.image();
    // A pixel counts as lit when its red is above half, which leaves out faint edge pixels. Its
    // centre, at half a pixel in, decides whether it lies in the box.
    int lit = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qRed(img.pixel(x, y)) > 128) (r.contains(QPointF(x + 0.5, y + 0.5)) ? lit : outside)++;
    EXPECT_GT(lit, 100);
    EXPECT_EQ(outside, 0);
    auto* box = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byKey("t")));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->color(), QColor(Qt::white));
    ASSERT_TRUE(box->baseline());
}

// A page that keeps the very same text view while the scopes above it change: the text must
// follow them without its parent building it again.
struct ScopeHost;
struct ScopeHostState final : ui::State<ScopeHost> {
    QColor color = Qt::white;
    ui::TextDirection direction = ui::TextDirection::ltr;
    // Held as a field so that each build passes on the same pointer. A text view made inside build
    // would be new every time and would hide a failure to follow the scopes.
    ui::ViewPtr text = ui::SizedBox{.width = 300, .child = ui::Text{.key = "t", .text = QStringLiteral("Korvane"), .style = {.size = 20}}};
    ui::ViewPtr build(ui::BuildContext&) override {
        return ui::Directionality{.direction = direction, .child = ui::DefaultTextStyle{.style = {.color = color}, .child = text}};
    }
};
// Complete only after its state, which needs nothing more than the forward declaration, whereas
// createState needs the full state type.
struct ScopeHost {
    ui::Key key;
    std::unique_ptr<ui::StateBase> createState() const { return std::make_unique<ScopeHostState>(); }
};

TEST(TextView, FollowsItsScopesWhenOnlyTheyChange) {
    ui::Tester t({400, 100});
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = ScopeHost{.key = "host"}});
    auto* host = t.state<ScopeHostState>(ui::Finder::byKey("host"));
    ASSERT_TRUE(host);
    auto* box = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byKey("t")));
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->paragraph());
    EXPECT_EQ(box->color(), QColor(Qt::white));
    EXPECT_EQ(box->paragraph()->request().direction, ui::TextDirection::ltr);

    struct Step { const char* name; QColor color; ui::TextDirection direction; };
    // Each step starts from the one before: colour alone, then direction with the red kept, then
    // both together. A failure therefore names the scope that was not followed.
    for (const Step& s : {Step{"colour", QColor(Qt::red), ui::TextDirection::ltr}, Step{"direction", QColor(Qt::red), ui::TextDirection::rtl},
                          Step{"both back", QColor(Qt::white), ui::TextDirection::ltr}}) {
        SCOPED_TRACE(s.name);
        host->setState([&] {
            host->color = s.color;
            host->direction = s.direction;
        });
        t.pump();
        // The comparison comes first and stops the test, because the reads after it go through the
        // pointer taken before the change.
        ASSERT_EQ(t.box(ui::Finder::byKey("t")), box) << "the same box is updated";
        EXPECT_EQ(box->color(), s.color);
        ASSERT_TRUE(box->paragraph());
        EXPECT_EQ(box->paragraph()->request().direction, s.direction);
        // The colour is checked in the laid out request as well as on the box, since a box could
        // take the new colour and keep its old paragraph.
        EXPECT_EQ(box->paragraph()->request().runs.front().style.color, s.color);
    }
}

}  // namespace
