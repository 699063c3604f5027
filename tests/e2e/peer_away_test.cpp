// The real program in a real window while its provider goes away and comes back on the same
// port: on home and in the films grid the images that were not loaded yet show their
// placeholders, a film's details show only what the catalogue holds, the player shows its
// error with Try again, a live channel in full screen its failure; once the provider is back,
// Try again and OK play, and the details and the grid opened again show what the provider
// gives.
#include "e2e/real_window.h"

namespace {

// The middle of a full-screen picture; the live page's preview.
const QRect kMiddle = design(120, 240, 1000, 600);
const QRect kPreview = design(1220, 200, 600, 280);
// The line of a live channel's failure in full screen (its message, white on black).
const QRect kLiveFailure = design(96, 500, 1728, 80);
// The cards of the home page's focused row and of the lower half of the films grid.
const QRect kHomeRow = design(72, 700, 1848, 300);
const QRect kGridLower = design(540, 560, 1340, 480);
// The details' Watch button where it stands without the film's details (no genre, no plot),
// and the player's Try again.
const QRect kBareWatch = design(84, 318, 180, 50);
const QRect kRetry = design(730, 582, 300, 50);

// The share of sampled pixels of a rectangle in the image placeholder's fill.
double placeholderShare(const QImage& image, const QRect& rect) {
    const QColor fill = QColor::fromRgba(0xFF232834);
    int hits = 0, all = 0;
    for (int y = rect.top(); y < rect.bottom() && y < image.height(); y += 3)
        for (int x = rect.left(); x < rect.right() && x < image.width(); x += 3) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            ++all;
            hits += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) < 12;
        }
    return all ? double(hits) / all : 0;
}

class ProviderAway : public RealWindow {
public:
    // More films than the home rows show, so that the grid holds posters never loaded.
    sample_provider::Options providerOptions() const override {
        sample_provider::Options po = RealWindow::providerOptions();
        po.shape.vod = 240;
        return po;
    }

    // A key, then a wait until the page stands still (scrolling and fading done).
    void step(const QString& name) {
        key(name);
        waitStill(QRect(QPoint(0, 0), kWindow), 5000);
    }

    // The provider back on its port, OK on the failure plays the stream again: a picture
    // full screen, from a new stream request.
    void okPlaysWithTheProviderBack(const char* what) {
        ASSERT_TRUE(provider->start());
        ASSERT_EQ(provider->baseUrl(), panelOptions.provider.toStdString()) << "the provider came back elsewhere";
        const int streams = provider->requests("stream");
        key(QStringLiteral("Return"));
        EXPECT_TRUE(waitPicture(kMiddle, 60000)) << what << " did not play";
        EXPECT_GT(provider->requests("stream"), streams);
    }
};

TEST_F(ProviderAway, PlaceholdersBareDetailsAndThePlayersErrorThenTryAgainPlaysWhenItIsBack) {
    ASSERT_NO_FATAL_FAILURE(home());
    provider->stop();
    // Home: down to the recent films, whose first cards were loaded before, and along past
    // the cards built so far: theirs show the placeholder.
    for (int i = 0; i < 3; ++i) step(QStringLiteral("Down"));
    keep(QStringLiteral("away-home-row"));
    EXPECT_LT(placeholderShare(picture(), kHomeRow), 0.1) << "the row's loaded posters are gone";
    for (int i = 0; i < 12; ++i) step(QStringLiteral("Right"));
    keep(QStringLiteral("away-home-along"));
    EXPECT_GT(placeholderShare(picture(), kHomeRow), 0.4) << "the posters never loaded show no placeholders";
    ASSERT_EQ(app.state(), QProcess::Running);

    // Up to the top bar's home tab, right to the films tab, OK; right into the grid of the
    // first category, down to posters never loaded.
    for (int i = 0; i < 4; ++i) step(QStringLiteral("Up"));
    step(QStringLiteral("Right"));
    step(QStringLiteral("Right"));
    auto openGrid = [&] {
        step(QStringLiteral("Return"));
        step(QStringLiteral("Right"));
        for (int i = 0; i < 4; ++i) step(QStringLiteral("Down"));
    };
    openGrid();
    keep(QStringLiteral("away-grid"));
    EXPECT_GT(placeholderShare(picture(), kGridLower), 0.4) << "the grid's posters show no placeholders";

    // The focused film's details: the request fails, the page keeps what the catalogue holds
    // (no genre, no plot: Watch right under the title's line).
    step(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return brightShare(picture(), kBareWatch) > 0.6; }, 20000, 200)) << "no bare details";
    keep(QStringLiteral("away-details"));

    // Watch: the player gives up on the film and shows its error, Try again in focus.
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return brightShare(picture(), kRetry) > 0.6; }, 120000, 300)) << "the player showed no error";
    keep(QStringLiteral("away-player-error"));
    EXPECT_FALSE(pictureShare(picture(), kMiddle) > 0.4);

    // The provider comes back on its port: Try again plays the film.
    ASSERT_NO_FATAL_FAILURE(okPlaysWithTheProviderBack("Try again"));
    keep(QStringLiteral("away-played"));

    // The film (two seconds long) ends and the details are shown again; back to the grid and
    // into the film again: its details arrive now and move Watch down.
    EXPECT_TRUE(waitUntil([&] { return brightShare(picture(), kBareWatch) > 0.6; }, 30000, 200)) << "the film did not end on its details";
    back();
    step(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return provider->requests("get_vod_info") > 0 && brightShare(picture(), kBareWatch) < 0.2; }, 20000, 200))
        << "the details did not arrive";
    keep(QStringLiteral("away-details-back"));

    // Home, and the films grid opened again: its posters load.
    back();
    back();
    ASSERT_TRUE(waitForHome()) << "Back did not lead home";
    waitStill(QRect(QPoint(0, 0), kWindow), 5000);
    openGrid();
    // (The films tab kept the focus: the page is the grid again, its posters loaded.)
    EXPECT_TRUE(waitUntil([&] {
        const QImage now = picture();
        return placeholderShare(now, kGridLower) < 0.1 && pictureShare(now, kGridLower) > 0.5;
    }, 20000, 200)) << "the grid's posters did not load";
    keep(QStringLiteral("away-grid-back"));
    EXPECT_EQ(app.state(), QProcess::Running);
}

// A live channel in full screen when the provider goes away: its stream ends, the reconnects
// fail and the failure shows; the provider back, OK plays the channel again.
TEST_F(ProviderAway, ALiveChannelInFullScreenFailsAndOkPlaysItWhenTheProviderIsBack) {
    ASSERT_NO_FATAL_FAILURE(home());
    step(QStringLiteral("Up"));
    step(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kPreview)) << "the live page's preview never showed a picture";
    key(QStringLiteral("Right"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitPicture(kMiddle, 15000)) << "full screen showed no picture";
    keep(QStringLiteral("away-live-full"));

    provider->stop();
    EXPECT_TRUE(waitUntil([&] { return pictureShare(picture(), kMiddle) < 0.2 && brightShare(picture(), kLiveFailure) > 0.02; }, 120000, 300))
        << "the channel's failure did not show";
    keep(QStringLiteral("away-live-failed"));
    ASSERT_EQ(app.state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(okPlaysWithTheProviderBack("OK on the failure"));
    keep(QStringLiteral("away-live-back"));
}

}  // namespace
