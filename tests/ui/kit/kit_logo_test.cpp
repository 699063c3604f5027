// KrvLogo: the two logo drawings installed in the asset folder, their sizes at the heights in
// use, and that each is drawn whole inside its box.
#include "platform/ui/svg.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/kit/krv_logo.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QColor kBackground = QColor::fromRgba(0xFF0A0C10);

TEST(KrvLogo, AssetsAreInstalledBesideTheProgram) {
    struct Case { QString asset; QSizeF natural; };
    for (const Case& c : {Case{KrvLogo::kIconAsset, {212, 212}}, Case{KrvLogo::kHorizontalAsset, {751, 212}}}) {
        const QByteArray bytes = ui::svg::readAsset(c.asset);
        ASSERT_FALSE(bytes.isEmpty()) << c.asset.toStdString() << " in " << ui::svg::assetRoots().join(' ').toStdString();
        EXPECT_EQ(ui::svg::naturalSize(bytes), c.natural) << c.asset.toStdString();
    }
}

TEST(KrvLogo, SizesAtTheHeightsInUse) {
    struct Case { bool iconOnly; double height; QSizeF size; };
    const Case cases[] = {
        {true, 100, {100, 100}},
        {false, 48, {48 * 751.0 / 212, 48}},
        {false, 52, {52 * 751.0 / 212, 52}},
        {false, 56, {56 * 751.0 / 212, 56}},
    };
    for (const Case& c : cases) {
        ui::Tester t({800, 300});
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = KrvLogo{.key = "logo", .iconOnly = c.iconOnly, .height = c.height}});
        const QRectF r = t.rect(ui::Finder::byKey("logo"));
        EXPECT_NEAR(r.width(), c.size.width(), 1e-9) << c.height;
        EXPECT_NEAR(r.height(), c.size.height(), 1e-9) << c.height;
    }
}

// Columns of the box that hold any painted pixel, as a fraction of its width.
double inkedColumns(const QImage& image, QRect box) {
    int inked = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (image.pixelColor(x, y) != kBackground) {
                ++inked;
                break;
            }
    return double(inked) / box.width();
}

TEST(KrvLogo, DrawsTheWholeDrawingInItsBox) {
    for (const bool iconOnly : {true, false}) {
        SCOPED_TRACE(iconOnly ? "icon" : "horizontal");
        ui::Tester t({900, 300});
        t.setRoot(ui::DecoratedBox{.decoration = {.color = kBackground},
                                   .child = ui::Center{.child = KrvLogo{.key = "logo", .iconOnly = iconOnly, .height = 100}}});
        const QRect box = t.rect(ui::Finder::byKey("logo")).toAlignedRect();
        const QImage image = t.image();
        // Filled from edge to edge (contained, not cut), and nothing outside the box.
        EXPECT_GT(inkedColumns(image, box), 0.7);
        EXPECT_EQ(inkedColumns(image, QRect(box.right() + 2, box.top(), 20, box.height())), 0);
        EXPECT_EQ(inkedColumns(image, QRect(box.left() - 22, box.top(), 20, box.height())), 0);
        // The square mark sits at the left edge; the horizontal logo's name is drawn in white
        // in its right part.
        EXPECT_NE(image.pixelColor(box.left() + 3, box.center().y()), kBackground);
        if (!iconOnly) {
            int white = 0;
            for (int x = box.left() + box.width() / 3; x <= box.right(); ++x)
                for (int y = box.top(); y <= box.bottom(); ++y)
                    if (image.pixelColor(x, y) == QColor(Qt::white)) ++white;
            EXPECT_GT(white, 1000);
        }
    }
}

}  // namespace
