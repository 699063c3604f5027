// Network images, artwork frames, meta lines and the two cards, read back through the tester
// with real images served over HTTP from 127.0.0.1: placeholders and their fill, the schemes
// that load, decoding at the slot's width, errors that keep the placeholder, the route hosts,
// the focus ring's shadows and pixels, the bars, marks and badges, the row's margin reveal,
// and the image cache's limits while a thousand posters scroll past.
#include "core/catalog/live_groups.h"
#include "core/catalog/route_hosts.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/net_image.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/image_test_server.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/fill_switcher.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/meta_line.h"
#include "ui/kit/net_image.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/strings.h"
#include "ui/kit/v2_art.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/wide_card.h"

#include <gtest/gtest.h>
#include <set>

using namespace std::chrono_literals;
using testing_support::ImageTestServer;
using testing_support::pumpUntil;

namespace {

// Pixels are compared with this exactly, whereas image colours go through near().
const QColor kPlaceholderFill = QColor::fromRgba(net_image::kFill);

// Lets the child keep its own size at the window's origin instead of being stretched to the
// window. The tests rely on this when they compare rectangles with absolute numbers such as (0, 0,
// 400, 225).
ui::ViewPtr topLeft(ui::ViewPtr child) { return ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}; }

// With the default size the middle of the image is at (100, 150), the point where the tests read
// its colour.
ui::ViewPtr boxed(NetImage image, double w = 200, double h = 300) {
    return topLeft(ui::SizedBox{.width = w, .height = h, .child = ui::keyed("img", std::move(image))});
}

// Compares channel by channel and ignores alpha. The tolerance leaves room for the small losses of
// JPEG and of rescaling.
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pumps frames until the loader has nothing in flight. Virtual time stands still meanwhile:
// the requests' time-outs run on the tester's clock, the server answers in real time.
void settleLoads(ui::Tester& t) {
    // A failed ASSERT leaves only this helper; the calling test goes on and reports its own checks
    // as well.
    ASSERT_TRUE(pumpUntil([&] {
        t.pump();
        return ui::ImageLoader::shared().inFlight() == 0;
    }));
    // This last frame does move the clock, so that images which arrived in the final round are
    // built and painted before the caller reads pixels.
    t.pump(16ms);
}

// The shadows of the art's frame that are painted now (the ring layer counts while it is
// visible at all).
std::vector<ui::BoxShadow> artShadows(ui::Tester& t) {
    // Walks down from the first V2Art and remembers the opacity of the last opacity layer passed.
    // When it meets a decoration with shadows, it takes them only if that opacity is above zero,
    // and does not descend further there. A frame whose ring layer is fully faded out therefore
    // gives an empty list, as does a frame without shadows.
    std::vector<ui::BoxShadow> found;
    ui::Element* art = t.element(ui::Finder::byType<V2Art>());
    EXPECT_TRUE(art);
    // The EXPECT above records the failure but does not stop, so the null element must be caught
    // here.
    if (!art) return found;
    double opacity = 1;
    art->visitDescendants([&](ui::Element& d) {
        // Both casts also require asRenderElement(), so that a box is judged only at an element
        // which is itself a render element.
        if (auto* o = dynamic_cast<ui::RenderOpacity*>(d.renderBox()); o && d.asRenderElement()) opacity = o->opacity();
        if (auto* b = dynamic_cast<ui::RenderDecorated*>(d.renderBox()); b && d.asRenderElement() && !b->decoration().shadows.empty()) {
            if (opacity > 0) found = b->decoration().shadows;
            return false;
        }
        return true;
    });
    return found;
}

// A tester with the television's key handling wired in: the shortcuts turn keys into intents and
// the merged actions carry them out. Tests that move the focus with arrows or look at the focus
// ring need this instead of a plain tester.
struct Keys {
    ui::Tester t;
    explicit Keys(QSizeF size = {1920, 1080}) : t(size) {
        // TvKeys is reached through static functions, so its state is shared by the tests of one
        // process. It is installed and reset before the shortcuts and actions are handed to this
        // tester's focus manager.
        TvKeys::install(true);
        TvKeys::resetForTests();
        t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t.host().focusManager().defaultActions().merge(TvKeys::actions());
    }
};

}  // namespace

TEST(NetImage, AddressesThatDoNotLoadShowOnlyThePlaceholderOnItsFill) {
    ImageTestServer server;
    // A working address, so the two upper-case variants made from it can fail only because of
    // their spelling.
    const QString good = server.png(40, 60);
    const std::vector<QString> addresses = {
        "", "ftp://127.0.0.1/x.png", QString(good).replace("http://", "HTTP://"), QString(good).replace("http://", "Http://"),
        "file:///etc/hosts", "qrc:/icons/logo.png", "/png/40x60/a.png", "httpfoo",
    };
    for (const QString& url : addresses) {
        ui::Tester t{QSizeF(400, 400)};
        // The loader is shared and its count runs on across tests, so the count is compared with
        // its value just before the build.
        const int fetches = ui::ImageLoader::shared().fetchCount();
        t.setRoot(boxed(NetImage{.url = url, .fallback = "AB", .fallbackSize = 40}));
        t.pump(50ms);
        EXPECT_EQ(ui::ImageLoader::shared().fetchCount(), fetches) << url.toStdString();
        EXPECT_EQ(t.count(ui::Finder::byType<ui::NetworkImage>()), 0) << url.toStdString();
        EXPECT_EQ(t.count(ui::Finder::byText("AB")), 1) << url.toStdString();
        // Near the corner, away from the centred initials, so the pixel shows the bare fill.
        EXPECT_EQ(t.colorAt({4, 4}), kPlaceholderFill) << url.toStdString();
        // The initials stand in the middle.
        EXPECT_NEAR(t.rect(ui::Finder::byText("AB")).center().x(), 100, 1) << url.toStdString();
        EXPECT_NEAR(t.rect(ui::Finder::byText("AB")).center().y(), 150, 1) << url.toStdString();
    }
    EXPECT_EQ(server.hits(), 0);
}

// Each address is checked twice: right after the first build, when nothing has arrived yet, and
// again once the loader is idle. A missing file and a body that cannot be decoded must end the
// same way, with the placeholder still there.
TEST(NetImage, LoadsPngAndJpegAtItsWidthAndKeepsThePlaceholderOnErrors) {
    ImageTestServer server;
    // The cache is shared. An image left in it would appear in the first build and break the check
    // for the placeholder.
    ui::ImageCache::shared().clear();
    struct Case {
        const char* what;
        QString url;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"png", server.png(300, 450), true},
        {"jpeg", server.jpg(320, 480), true},
        {"404", server.missing(), false},
        {"broken body", server.broken(), false},
    };
    for (const Case& c : cases) {
        ui::Tester t{QSizeF(400, 400)};
        t.setRoot(boxed(NetImage{.url = c.url, .fallback = "DN", .cacheWidth = 120, .fallbackSize = 40}));
        EXPECT_EQ(t.count(ui::Finder::byText("DN")), 1) << c.what << ": the placeholder until the first frame";
        settleLoads(t);
        EXPECT_EQ(t.count(ui::Finder::byText("DN")), c.loads ? 0 : 1) << c.what;
        EXPECT_EQ(t.count(ui::Finder::byType<ui::Image>()), c.loads ? 1 : 0) << c.what;
        if (c.loads) {
            // The server derives an image's colour from its size, so the expected colour follows
            // from which of the two addresses was asked for.
            const QColor expected = c.url.contains("png/") ? ImageTestServer::colorFor(300, 450) : ImageTestServer::colorFor(320, 480);
            EXPECT_TRUE(near(t.colorAt({100, 150}), expected)) << c.what;
            // Cache entries are keyed by address and decode width together. The 300 x 450 source
            // has to be found under 120 and be 120 wide, not 300.
            const auto cached = ui::ImageCache::shared().get({c.url, 120});
            ASSERT_TRUE(cached) << c.what;
            EXPECT_EQ(cached->width(), 120) << c.what << ": decoded at the slot's width";
        } else {
            EXPECT_EQ(t.colorAt({4, 4}), kPlaceholderFill) << c.what;
        }
    }
    // From memory the image shows in the very first build.
    ui::Tester t{QSizeF(400, 400)};
    // The address and the cacheWidth must both match the first case, or the lookup misses. Nothing
    // is pumped before the checks, so a load that finished a frame later would fail them.
    t.setRoot(boxed(NetImage{.url = server.png(300, 450), .fallback = "DN", .cacheWidth = 120}));
    EXPECT_EQ(t.count(ui::Finder::byText("DN")), 0);
    EXPECT_EQ(t.count(ui::Finder::byType<ui::Image>()), 1);
}

TEST(NetImage, LoadsThroughTheRouteHosts) {
    ImageTestServer server;
    // The .invalid domain is reserved and never resolves, so the image can arrive only if the host
    // is swapped for the local server's address and port.
    route_hosts::setActiveRoute(RouteHosts({{"images.invalid", QStringLiteral("127.0.0.1:%1").arg(server.port())}}));
    ui::Tester t{QSizeF(400, 400)};
    const QString url = "http://images.invalid/png/64x96/routed.png";
    t.setRoot(boxed(NetImage{.url = url, .fallback = "R", .cacheWidth = 64}));
    settleLoads(t);
    // The active route is global. It is put back to an empty one as soon as the load is over, so
    // that later tests reach their hosts directly.
    route_hosts::setActiveRoute(RouteHosts());
    EXPECT_EQ(server.hits(), 1);
    EXPECT_EQ(t.count(ui::Finder::byText("R")), 0);
    EXPECT_TRUE(near(t.colorAt({100, 150}), ImageTestServer::colorFor(64, 96)));
}

// The child is keyed by its address, and that key decides whether the switcher sees a new child.
// Placeholders are enough to follow the fade, since their initials tell the old child from the new
// one.
TEST(FillSwitcher, CrossFadesWhenTheImageChanges) {
    ui::Tester t{QSizeF(400, 400)};
    auto page = [](const QString& url, const QString& initials) {
        return topLeft(ui::SizedBox{.width = 320, .height = 180,
                                    .child = FillSwitcher{.child = ui::keyed(url, NetImage{.url = url, .fallback = initials}),
                                                          .duration = 260ms}});
    };
    // An address that refuses: its placeholder stays and tells the children apart.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/b.png").arg(testing_support::refusedPort());
    t.setRoot(page("", "A"));
    t.pumpAndSettle();
    t.setRoot(page(refused, "B"));
    t.pump(130ms);
    // Halfway: both stand, each filling the box.
    EXPECT_EQ(t.count(ui::Finder::byText("A")), 1);
    EXPECT_EQ(t.count(ui::Finder::byText("B")), 1);
    EXPECT_EQ(t.rect(ui::Finder::byType<NetImage>()), QRectF(0, 0, 320, 180));
    // 130 + 140 = 270 ms, just past the 260 ms of the fade, so the old child must be gone.
    t.pump(140ms);
    t.pumpAndSettle();
    EXPECT_EQ(t.count(ui::Finder::byText("A")), 0);
    EXPECT_EQ(t.count(ui::Finder::byText("B")), 1);
    // The same address again is the same child: nothing fades.
    t.setRoot(page(refused, "B"));
    // One frame is enough: had a fade begun, two NetImage views would be standing now.
    t.pump(16ms);
    EXPECT_EQ(t.count(ui::Finder::byType<NetImage>()), 1);
}

// Empty parts are dropped before joining, so no stray dot appears. A rating is shown with one
// decimal and a comma: 7.46 becomes 7,5 and 8 becomes 8,0. An empty rating or 0 counts as none,
// and then the star is missing too.
TEST(MetaLine, FactsJoinedAndTheStarOnlyForARating) {
    struct Case {
        QStringList parts;
        QString rating;
        QStringList texts;
        bool star;
    };
    const QString dot = QString::fromUtf8(" · ");
    const std::vector<Case> cases = {
        {{"2019", "", "Drama"}, "", {"2019" + dot + "Drama"}, false},
        {{"2019", "Drama"}, "0", {"2019" + dot + "Drama"}, false},
        {{"2019"}, "7.46", {"2019", dot, "7,5"}, true},
        {{}, "8", {"8,0"}, true},
        {{"", ""}, "", {}, false},
    };
    for (const Case& c : cases) {
        ui::Tester t{QSizeF(800, 200)};
        t.setRoot(topLeft(MetaLine{.parts = c.parts, .rating = c.rating}));
        // With a rating, the dot before it is a text of its own; without parts there is no dot at
        // all. Joining with a bar keeps these pieces apart in the comparison.
        EXPECT_EQ(t.texts(ui::Finder::byType<MetaLine>()).join("|").toStdString(), c.texts.join("|").toStdString());
        EXPECT_EQ(t.count(ui::Finder::byType<KrvIcon>()), c.star ? 1 : 0);
        if (c.star) {
            const QRectF star = t.rect(ui::Finder::byType<KrvIcon>());
            EXPECT_NEAR(star.width(), 20, 0.01);
            // The rating is the last text, and it starts 4 after the star's right edge.
            EXPECT_NEAR(t.rect(ui::Finder::byText(c.texts.last())).left() - star.right(), 4, 0.5);
        }
    }
}

// The card is laid out from its width alone: the art is one and a half times as high, and the
// title, meta line, bar and heart are placed from its edges. Two widths are used so that a fixed
// number in place of a derived one would show.
TEST(PosterCard, ArtTitleBarsAndMarks) {
    struct Case {
        const char* what;
        std::optional<double> progress;
        bool favourite;
        double width;
    };
    const std::vector<Case> cases = {
        {"plain", std::nullopt, false, 200},
        {"empty bar", 0.0, false, 200},
        {"half watched favourite", 0.5, true, 224},
    };
    for (const Case& c : cases) {
        ui::Tester t{QSizeF(600, 700)};
        t.setRoot(topLeft(ui::keyed("card", PosterCard{.title = "Duna Parte Dois", .meta = {"2024"}, .rating = "8.3",
                                                     .width = c.width, .progress = c.progress, .favourite = c.favourite})));
        const QRectF art = t.rect(ui::Finder::byType<V2Art>());
        EXPECT_EQ(art, QRectF(0, 0, c.width, c.width * 1.5)) << c.what;
        const QRectF title = t.rect(ui::Finder::byText("Duna Parte Dois"));
        EXPECT_NEAR(title.top(), art.bottom() + 16, 0.5) << c.what;
        EXPECT_NEAR(t.rect(ui::Finder::byType<MetaLine>()).top(), title.bottom() + 10, 0.5) << c.what;
        // Initials at a fifth of the width.
        EXPECT_EQ(t.count(ui::Finder::byText(live_groups::channelInitials("Duna Parte Dois"))), 1) << c.what;
        // The test is whether a progress is set, not whether it is above zero: 0.0 still expects a
        // bar, an empty one.
        EXPECT_EQ(t.count(ui::Finder::byType<V2Bar>()), c.progress ? 1 : 0) << c.what;
        if (c.progress) {
            const QRectF bar = t.rect(ui::Finder::byType<V2Bar>());
            // For the favourite, 224 wide and 336 high, this is a bar at (14, 316), 196 wide and 6
            // high.
            EXPECT_EQ(bar, QRectF(14, art.bottom() - 14 - 6, c.width - 28, 6)) << c.what;
        }
        // The meta line's star, and the heart of a favourite.
        EXPECT_EQ(t.count(ui::Finder::byType<KrvIcon>()), c.favourite ? 2 : 1) << c.what;
        if (c.favourite) {
            // The mark's circle: 40 wide, 12 from the top and right edges, the background at 72 %.
            const QRectF heart = t.rect(ui::Finder::byType<KrvIcon>());
            EXPECT_NEAR(heart.center().x(), c.width - 12 - 20, 0.5);
            EXPECT_NEAR(heart.center().y(), 12 + 20, 0.5);
            EXPECT_NEAR(heart.width(), 22, 0.01);
            // Just under the top of the circle and above the 22-wide heart, so only the circle's
            // own colour is read.
            EXPECT_TRUE(near(t.colorAt({c.width - 12 - 20, 12 + 2}), QColor(0x11, 0x14, 0x1A), 2)) << "inside the circle";
            // This point is 18 right of and 18 above the circle's centre, about 25.5 away. It lies
            // outside the radius of 20 but inside the 40 x 40 square around it, so a mark with
            // square corners would fail.
            EXPECT_EQ(t.colorAt({c.width - 12 - 2, 12 + 2}), kPlaceholderFill) << "outside its round edge";
        }
    }
}

TEST(V2Art, FocusRingIsThreeShadowsInOrderAndAWhiteRingOutsideADarkGap) {
    ui::FocusNode node;  // outlives the page
    Keys k{QSizeF(600, 700)};
    // The rings are drawn outside the art's box; the padding keeps them within the window, where
    // their pixels can be read.
    k.t.setRoot(ui::Padding{.padding = ui::Insets::all(60),
                            .child = topLeft(PosterCard{.title = "Duna", .focusNode = &node})});
    EXPECT_TRUE(artShadows(k.t).empty());
    node.requestFocus();
    TvKeys::modoControle().setValue(true);
    // Gives the ring's fade time to finish, since the shadows are compared at full strength.
    k.t.pump(200ms);
    const std::vector<ui::BoxShadow> shadows = artShadows(k.t);
    ASSERT_EQ(shadows.size(), 3u);
    // An alpha of 153 is 60 % of 255, the same 0.6 by which the fade test below scales this
    // shadow.
    EXPECT_EQ(shadows[0], (ui::BoxShadow{.color = QColor(0, 0, 0, 153), .offset = QPointF(0, 8), .blur = 16, .spread = 0}));
    // The order matters because a later shadow covers an earlier one. White reaches out 8 and the
    // dark one after it covers the inner 4, which leaves a white band from 4 to 8. Swapped, the
    // white would hide the dark gap.
    EXPECT_EQ(shadows[1], (ui::BoxShadow{.color = Qt::white, .offset = {}, .blur = 0, .spread = 8}));
    EXPECT_EQ(shadows[2], (ui::BoxShadow{.color = QColor::fromRgba(0xFF0A0C10), .offset = {}, .blur = 0, .spread = 4}));
    // Left of the art at mid height: 0..4 the dark gap, 4..8 the white ring.
    const QRectF art = k.t.rect(ui::Finder::byType<V2Art>());
    const double y = art.center().y();
    EXPECT_EQ(k.t.colorAt({art.left() - 2, y}), QColor::fromRgba(0xFF0A0C10));
    EXPECT_EQ(k.t.colorAt({art.left() - 6, y}), QColor(Qt::white));
    // The title does not change colour with the focus.
    auto* title = dynamic_cast<ui::RenderParagraph*>(k.t.box(ui::Finder::byText("Duna")));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color(), QColor(Qt::white));
}

TEST(V2Art, TheRingsFadeExactlyAndTheBlurredShadowInEighths) {
    // The blurred shadow takes few colours over a fade, so its images are made once; the sharp
    // rings follow the fade.
    std::set<QRgb> dropColours;
    // Walks the fade in hundredths. Rounding the shadow's strength up to the next eighth meets
    // both conditions: at 0.30 it becomes 3/8, an alpha of 0.225, which is not below 0.6 x 0.30 =
    // 0.18.
    for (int i = 1; i <= 100; ++i) {
        const double ring = i / 100.0;
        const ui::BoxDecoration d = v2_art::decorationAt(ring, 14);
        ASSERT_EQ(d.shadows.size(), 3u);
        dropColours.insert(d.shadows[0].color.rgba());
        // The tolerance covers alpha being stored in 8 bits, in steps of about 0.004.
        EXPECT_NEAR(d.shadows[1].color.alphaF(), ring, 0.005);
        EXPECT_NEAR(d.shadows[2].color.alphaF(), ring, 0.005);
        EXPECT_GE(d.shadows[0].color.alphaF(), 0.6 * ring - 0.005) << "never behind the fade";
    }
    // Eight colours over the whole fade, not a hundred. More would mean that the blurred image has
    // to be made again more often.
    EXPECT_EQ(dropColours.size(), 8u);
    // The two ends: at 0 there are no shadows at all, not three transparent ones, and at 1 the
    // result equals the plain focused decoration.
    EXPECT_TRUE(v2_art::decorationAt(0, 14).shadows.empty());
    EXPECT_EQ(v2_art::decorationAt(1, 14), v2_art::decoration(true, 14));
}

// The art is 400 x 225, and the other positions are counted from its edges. The cases differ in
// which extras are set, so each extra is checked both present and absent.
TEST(WideCard, ArtLogoShadeBarBadgeAndSubtitle) {
    struct Case {
        const char* what;
        std::optional<double> progress;
        bool logo;
        bool badge;
        QString subtitle;
    };
    const std::vector<Case> cases = {
        {"plain", std::nullopt, false, false, ""},
        {"progress and subtitle", 0.4, false, false, "T1 E3"},
        {"logo with badge", std::nullopt, true, true, "Agora: Jornal"},
    };
    for (const Case& c : cases) {
        ui::Tester t{QSizeF(800, 500)};
        std::optional<V2Badge> badge;
        if (c.badge) badge = V2Badge{.key = ui::Key("badge"), .text = "AO VIVO", .kind = BadgeKind::live};
        t.setRoot(topLeft(WideCard{.title = "Canal Norte HD", .subtitle = c.subtitle, .progress = c.progress, .logo = c.logo, .badge = badge}));
        const QRectF art = t.rect(ui::Finder::byType<V2Art>());
        EXPECT_EQ(art, QRectF(0, 0, 400, 225)) << c.what;
        const QRectF image = t.rect(ui::Finder::byType<NetImage>());
        // A logo does not fill the art: it gets half the width and 60 % of the height, centred,
        // with 100 left on each side and 45 above and below.
        EXPECT_EQ(image, c.logo ? QRectF(100, 225 * 0.2, 200, 135) : art) << c.what;
        const QRectF title = t.rect(ui::Finder::byText("Canal Norte HD"));
        EXPECT_NEAR(title.top(), 225 + 18, 0.5) << c.what;
        EXPECT_EQ(t.count(ui::Finder::byText(live_groups::channelInitials("Canal Norte HD"))), 1) << c.what;
        EXPECT_EQ(t.count(ui::Finder::byType<V2Bar>()), c.progress ? 1 : 0) << c.what;
        // The shade comes only with the bar: darker at the bottom than above it.
        const QColor low = t.colorAt({30, 222}), high = t.colorAt({30, 130});
        if (c.progress) {
            EXPECT_EQ(t.rect(ui::Finder::byType<V2Bar>()), QRectF(20, 225 - 18 - 6, 360, 6)) << c.what;
            EXPECT_LT(low.lightness(), high.lightness()) << c.what;
        } else {
            // Without a bar both points show the same flat fill, so equality is exact.
            EXPECT_EQ(low, high) << c.what;
        }
        if (c.badge) {
            EXPECT_EQ(t.rect(ui::Finder::byKey("badge")).topLeft(), QPointF(16, 16)) << c.what;
        }
        if (!c.subtitle.isEmpty()) {
            const QRectF sub = t.rect(ui::Finder::byText(c.subtitle));
            EXPECT_NEAR(sub.top(), title.bottom() + 6, 0.5) << c.what;
            auto* p = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText(c.subtitle)));
            EXPECT_EQ(p->color(), QColor::fromRgba(0xFF8C929E)) << c.what;
        }
    }
}

// Moving the focus scrolls the row until the focused card's left edge stands at 72. The same rule
// is checked for both card widths, since the scroll distance depends on the pitch.
TEST(CardRows, FocusByKeysPutsTheCardAt72FromTheRowStart) {
    struct Case {
        const char* what;
        bool wide;
        double pitch;
    };
    // The pitch is the card's width plus the gap of 24; the list gets the width back as pitch -
    // 24.
    for (const Case& c : {Case{"posters", false, 200 + 24}, Case{"wide cards", true, 400 + 24}}) {
        // The handles outlive the page that uses them.
        ui::ScrollController controller;
        const int count = 20;
        // The cards hold raw pointers to the nodes, so each node is allocated on its own and keeps
        // its address when the vector grows.
        std::vector<std::unique_ptr<ui::FocusNode>> nodes;
        for (int i = 0; i < count; ++i) nodes.push_back(std::make_unique<ui::FocusNode>());
        Keys k;
        k.t.setRoot(topLeft(ui::SizedBox{
            .width = 1920, .height = 500,
            .child = ui::ListView{.axis = ui::Axis::horizontal, .itemCount = count,
                                  .itemBuilder = [&](ui::BuildContext&, int i) -> ui::ViewPtr {
                                      const QString key = QStringLiteral("c%1").arg(i);
                                      if (c.wide) return WideCard{.key = ui::Key(key), .title = key, .focusNode = nodes[i].get()};
                                      return PosterCard{.key = ui::Key(key), .title = key, .focusNode = nodes[i].get()};
                                  },
                                  .itemExtent = c.pitch - 24, .spacing = 24, .controller = &controller}}));
        nodes[0]->requestFocus();
        k.t.pump(300ms);
        // Card 0 is left out, because it begins at 0 and the row cannot scroll back before its
        // start. Card 1 of the posters begins at 224, so the row moves by 152. Six steps stay far
        // from the row's end, where there would be no more room to scroll: poster 6 needs 1344 -
        // 72 = 1272 of the 2536 available.
        for (int i = 1; i <= 6; ++i) {
            k.t.press(ui::LogicalKey::arrowRight);
            // The next key is pressed only after the scroll has had time to finish, so each
            // position is measured at rest.
            k.t.pump(400ms);
            ASSERT_TRUE(nodes[i]->hasFocus()) << c.what << " " << i;
            EXPECT_NEAR(k.t.rect(ui::Finder::byKey(QStringLiteral("c%1").arg(i))).left(), 72, 0.5) << c.what << " card " << i;
        }
    }
}

// Scrolls through the whole row screen by screen, waits for each screen's images and compares the
// cache with both limits every time, so that an overshoot in the middle of the row is caught and
// not only one at the end.
TEST(ImageCache, TelevisionLimitsHoldWhileAThousandPostersScrollPast) {
    ImageTestServer server;
    ui::ScrollController controller;
    ui::ImageCache& cache = ui::ImageCache::shared();
    cache.clear();
    // The cache is shared with the other tests, so its limits are remembered here and put back at
    // the end.
    const int oldCount = cache.maxCount();
    const qint64 oldBytes = cache.maxBytes();
    cache.setMaxCount(400);
    cache.setMaxBytes(48ll << 20);
    // Three source sizes: small ones fill the count, large ones (decoded at 360 wide) the bytes.
    const std::vector<QSize> sizes = {{60, 90}, {120, 180}, {400, 600}};
    ui::Tester t{QSizeF(1920, 1080)};
    const int count = 1000;
    const double pitch = 200 + 24;
    t.setRoot(topLeft(ui::SizedBox{
        .width = 1920, .height = 500,
        .child = ui::ListView{.axis = ui::Axis::horizontal, .itemCount = count,
                              .itemBuilder = [&](ui::BuildContext&, int i) -> ui::ViewPtr {
                                  // Sizes repeat in threes, so each screen mixes small and large
                                  // images.
                                  const QSize s = sizes[std::size_t(i) % sizes.size()];
                                  // The index is part of the address, so no two posters share a
                                  // cache entry and each one needs a fetch of its own.
                                  return PosterCard{.image = server.png(s.width(), s.height(), QString::number(i)),
                                                    .title = QStringLiteral("Poster %1").arg(i)};
                              },
                              .itemExtent = 200, .spacing = 24, .controller = &controller}}));
    int maxCount = 0;
    qint64 maxBytes = 0;
    // A step is exactly the row's visible width, so a screen begins where the last one ended and
    // no poster is passed over. 1920 / 224 makes that between eight and nine cards a step.
    for (double offset = 0; offset <= count * pitch; offset += 1920) {
        controller.jumpTo(offset);
        // The limits are read only when nothing is in flight; before that, images of this screen
        // could still be missing from the count.
        settleLoads(t);
        maxCount = std::max(maxCount, cache.count());
        maxBytes = std::max(maxBytes, cache.bytes());
        ASSERT_LE(cache.count(), 400);
        ASSERT_LE(cache.bytes(), 48ll << 20);
    }
    // A lower bound, because a poster that was dropped from the cache may be fetched again.
    EXPECT_GE(server.hits(), count) << "every poster was fetched";
    // Without this the limit checks could pass on a nearly empty cache.
    EXPECT_GT(maxBytes, 40ll << 20) << "the byte limit was reached";
    // The last posters on screen are the ones kept, and show their images.
    EXPECT_TRUE(cache.contains({server.png(sizes[999 % 3].width(), sizes[999 % 3].height(), "999"), 360}));
    EXPECT_EQ(t.count(ui::Finder::byText("P9")), 0);
    cache.setMaxCount(oldCount);
    cache.setMaxBytes(oldBytes);
}
