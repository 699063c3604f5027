// KrvIcon: the 40 named line icons drawn in their colour, the colour fallbacks, the two icons
// with colours of their own, unknown names, and the image cache. The first test also writes a
// contact sheet of every icon and both logos (kit-icons.png in the build folder) for a look.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/krv_logo.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QColor kBackground = QColor::fromRgba(0xFF0A0C10);
const QColor kGiven = QColor::fromRgba(0xFF39D98A);
const QColor kHeartRed = QColor::fromRgba(0xFFFF3B47);
const QColor kStarYellow = QColor::fromRgba(0xFFFFC53D);

// What a drawn icon covers inside its rectangle of the image.
struct Ink {
    int exact = 0;     // pixels of exactly the colour looked for
    int painted = 0;   // pixels that differ from the background
    int offLine = 0;   // painted pixels that are no blend of the background and that colour
};

Ink inkOf(const QImage& image, QRect rect, QColor color) {
    Ink ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == kBackground) continue;
            ++ink.painted;
            if (c == color) ++ink.exact;
            // A blend b + a (color - b) for one a in 0..1, within rounding, on every channel.
            const double channels[3][2] = {{double(c.red() - kBackground.red()), double(color.red() - kBackground.red())},
                                           {double(c.green() - kBackground.green()), double(color.green() - kBackground.green())},
                                           {double(c.blue() - kBackground.blue()), double(color.blue() - kBackground.blue())}};
            double a = -1;
            for (const auto& ch : channels)
                if (std::abs(ch[1]) > 60) {
                    a = ch[0] / ch[1];
                    break;
                }
            bool blend = a >= -0.02 && a <= 1.02;
            for (const auto& ch : channels)
                if (blend && std::abs(ch[0] - a * ch[1]) > 4) blend = false;
            if (!blend) ++ink.offLine;
        }
    return ink;
}

ui::ViewPtr onBackground(ui::ViewPtr child) {
    return ui::DecoratedBox{.decoration = {.color = kBackground}, .child = ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}};
}

// Every icon in a grid of 8 columns with its name under it, and the two logos below.
ui::ViewPtr contactSheet(double iconSize) {
    ui::Views cells;
    const QStringList& names = KrvIcon::names();
    for (int i = 0; i < names.size(); ++i) {
        const double left = 40 + (i % 8) * 150, top = 40 + (i / 8) * 150;
        cells.push_back(ui::Positioned{.left = left + (110 - iconSize) / 2, .top = top, .child = KrvIcon{.key = "icon-" + names[i], .name = names[i], .size = iconSize, .color = kGiven}});
        cells.push_back(ui::Positioned{.left = left - 20, .top = top + iconSize + 14, .width = 150,
                                       .child = ui::Text{.text = names[i], .style = {.size = 17, .weight = 600, .color = QColor(0xFF8C929E)}, .align = ui::TextAlign::center}});
    }
    cells.push_back(ui::Positioned{.left = 40, .top = 800, .child = KrvLogo{.key = "logo-icon", .iconOnly = true, .height = 100}});
    cells.push_back(ui::Positioned{.left = 180, .top = 822, .child = KrvLogo{.key = "logo-wide", .iconOnly = false, .height = 56}});
    cells.push_back(ui::Positioned{.left = 420, .top = 822, .child = KrvIcon{.name = "play", .size = 56}});
    return ui::DecoratedBox{.decoration = {.color = kBackground}, .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(cells)}};
}

TEST(KrvIcon, TableHoldsTheFortyNamesInOrder) {
    const QStringList expected = {
        // first table
        "search", "settings", "heart", "heart-fill", "star", "recent", "replay", "restart", "play", "pause", "prev",
        "next", "back30", "fwd30", "subtitles", "audio", "calendar", "trailer", "plus", "check", "chevron", "info",
        "lock", "user", "globe", "eye-off", "refresh", "live", "film", "series", "wifi-off", "sort",
        // second table
        "shield", "tv", "logout", "list", "close", "expand", "trash", "broadcast"};
    EXPECT_EQ(KrvIcon::names(), expected);
    for (const QString& name : expected) {
        const QByteArray& doc = KrvIcon::document(name);
        EXPECT_TRUE(doc.startsWith("<svg")) << name.toStdString();
        // Every icon is a line drawing of the 24-unit grid in the shared line style.
        for (const char* attribute : {"viewBox='0 0 24 24'", "fill='none'", "stroke='currentColor'", "stroke-width='2.2'",
                                      "stroke-linecap='round'", "stroke-linejoin='round'"})
            EXPECT_TRUE(doc.contains(attribute)) << name.toStdString() << " " << attribute;
        EXPECT_EQ(&KrvIcon::document(name), &doc) << "one document per name";
    }
    EXPECT_TRUE(KrvIcon::document("no-such-icon").isEmpty());
}

TEST(KrvIcon, EveryIconDrawsInTheGivenColourAtItsSize) {
    for (const double size : {24.0, 64.0}) {
        ui::Tester t({1280, 960});
        t.setRoot(contactSheet(size));
        const QImage image = t.image();
        if (size == 64) {
            const QString out = QStringLiteral(KORVANE_BINARY_DIR "/kit-icons.png");
            EXPECT_TRUE(image.save(out, "PNG")) << out.toStdString();
        }
        for (const QString& name : KrvIcon::names()) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(size));
            const QRectF r = t.rect(ui::Finder::byKey("icon-" + name));
            EXPECT_EQ(r.size(), QSizeF(size, size));
            const QRect px = r.toAlignedRect();
            if (name == "heart-fill" || name == "star") {
                const QColor own = name == "star" ? kStarYellow : kHeartRed;
                const Ink ink = inkOf(image, px, own);
                EXPECT_GT(ink.exact, size * size / 8) << "a solid shape in its own colour";
                EXPECT_EQ(ink.offLine, 0);
                EXPECT_EQ(inkOf(image, px, kGiven).exact, 0) << "the given colour is not used";
                continue;
            }
            const Ink ink = inkOf(image, px, kGiven);
            // Lines 2.2 units wide cover whole pixels along their length at every size.
            EXPECT_GT(ink.exact, size / 2);
            EXPECT_GT(ink.painted, size * 2);
            EXPECT_EQ(ink.offLine, 0) << "only the given colour over the background";
            // The drawing stays inside its box: nothing of it just outside.
            const QRect around = px.adjusted(-3, -3, 3, 3);
            int outside = 0;
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (!px.contains(x, y) && image.pixelColor(x, y) != kBackground) ++outside;
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST(KrvIcon, ColourComesFromTheFieldThenTheTextStyleThenWhite) {
    struct Case {
        const char* what;
        std::optional<QColor> field;
        std::optional<QColor> textStyle;  // an enclosing default text style's colour, if any
        QColor expected;
    };
    const Case cases[] = {
        {"field", QColor(0xFF39D98A), std::nullopt, QColor(0xFF39D98A)},
        {"field over the text style", QColor(0xFF39D98A), QColor(0xFF2E7BFF), QColor(0xFF39D98A)},
        {"text style", std::nullopt, QColor(0xFF2E7BFF), QColor(0xFF2E7BFF)},
        {"white", std::nullopt, std::nullopt, QColor(Qt::white)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ViewPtr icon = KrvIcon{.key = "icon", .name = "pause", .size = 48, .color = c.field};
        if (c.textStyle) icon = ui::DefaultTextStyle{.style = {.color = *c.textStyle}, .child = icon};
        ui::Tester t({200, 200});
        t.setRoot(onBackground(icon));
        const QRectF r = t.rect(ui::Finder::byKey("icon"));
        // The left bar of the pause sign, filled solid.
        EXPECT_EQ(t.colorAt(r.topLeft() + QPointF(16, 24)), c.expected);
        // Between the bars nothing is drawn.
        EXPECT_EQ(t.colorAt(r.topLeft() + QPointF(24, 24)), kBackground);
    }
}

TEST(KrvIcon, TextStyleColourChangeRepaintsTheIcon) {
    ui::ValueNotifier<QColor> colour(QColor(0xFF2E7BFF));
    ui::Tester t({200, 200});
    // The icon is the builder's fixed child: only its dependency on the style rebuilds it.
    t.setRoot(onBackground(ui::ListenableBuilder{
        .listenable = &colour,
        .builder = [&colour](ui::BuildContext&, const ui::ViewPtr& child) -> ui::ViewPtr {
            return ui::DefaultTextStyle{.style = {.color = colour.value()}, .child = child};
        },
        .child = KrvIcon{.key = "icon", .name = "pause", .size = 48}}));
    const QPointF bar = t.rect(ui::Finder::byKey("icon")).topLeft() + QPointF(16, 24);
    EXPECT_EQ(t.colorAt(bar), QColor(0xFF2E7BFF));
    colour.setValue(QColor(0xFFE0212F));
    t.pump();
    EXPECT_EQ(t.colorAt(bar), QColor(0xFFE0212F));
}

TEST(KrvIcon, FixedColoursWinOverEveryOther) {
    for (const QString name : {"heart-fill", "star"}) {
        const QColor own = name == "star" ? kStarYellow : kHeartRed;
        for (const std::optional<QColor> given : {std::optional<QColor>(QColor(Qt::white)), std::optional<QColor>(QColor(0xFF2E7BFF)), std::optional<QColor>()}) {
            ui::Tester t({200, 200});
            t.setRoot(onBackground(ui::DefaultTextStyle{.style = {.color = QColor(0xFF39D98A)},
                                                        .child = KrvIcon{.key = "icon", .name = name, .size = 48, .color = given}}));
            const QRectF r = t.rect(ui::Finder::byKey("icon"));
            EXPECT_EQ(t.colorAt(r.center()), own) << name.toStdString();
        }
    }
}

TEST(KrvIcon, UnknownNameTakesItsSizeAndDrawsNothing) {
    ui::Tester t({200, 200});
    t.setRoot(onBackground(ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                   .children = {KrvIcon{.key = "unknown", .name = "nope", .size = 40, .color = kGiven},
                                                KrvIcon{.key = "after", .name = "plus", .size = 40, .color = kGiven}}}));
    const QRectF r = t.rect(ui::Finder::byKey("unknown"));
    EXPECT_EQ(r.size(), QSizeF(40, 40));
    EXPECT_EQ(inkOf(t.image(), r.toAlignedRect(), kGiven).painted, 0);
    EXPECT_EQ(t.rect(ui::Finder::byKey("after")).left(), r.right());
}

TEST(KrvIcon, OneImagePerNameSizeAndColourAcrossFrames) {
    ui::svg::clearCache();
    ui::Views icons;
    for (int i = 0; i < 12; ++i) icons.push_back(KrvIcon{.name = i % 2 ? "heart" : "play", .size = 30, .color = kGiven});
    ui::Tester t({800, 200});
    t.setRoot(onBackground(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = icons}));
    EXPECT_EQ(ui::svg::cachedCount(), 2);
    t.setRoot(onBackground(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = icons}));
    t.pump(std::chrono::seconds(1));
    EXPECT_EQ(ui::svg::cachedCount(), 2);
}

}  // namespace
