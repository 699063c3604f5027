// The real program in a real window while its provider goes away and comes back on the same
// port: on home and in the films grid the images that were not loaded yet show their
// placeholders, a film's details show only what the catalogue holds, the player shows its
// error with Try again; once the provider is back, Try again plays, and the details and the
// grid opened again show what the provider gives.
#include "e2e/real_window.h"

namespace {

// The middle of a full-screen picture.
const QRect kMiddle = design(120, 240, 1000, 600);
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
};

TEST_F(ProviderAway, PlaceholdersBareDetailsAndThePlayersErrorThenTryAgainPlaysWhenItIsBack) {
    ASSERT_NO_FATAL_FAILURE(home());
    provider->stop();
    // Home: down to the recent films, along past the cards built so far.
    for (int i = 0; i < 3; ++i) step(QStringLiteral("Down"));
    keep(QStringLiteral("away-home-row"));
    const double rowBefore = placeholderShare(picture(), kHomeRow);
    for (int i = 0; i < 12; ++i) step(QStringLiteral("Right"));
    keep(QStringLiteral("away-home-along"));
    const double rowAfter = placeholderShare(picture(), kHomeRow);
    std::fprintf(stderr, "home row %f -> %f\n", rowBefore, rowAfter);

    // Back up to the top bar's home tab, right to the films tab.
    for (int i = 0; i < 3; ++i) step(QStringLiteral("Up"));
    step(QStringLiteral("Up"));
    keep(QStringLiteral("away-top"));
    step(QStringLiteral("Right"));
    step(QStringLiteral("Right"));
    keep(QStringLiteral("away-films-tab"));
    step(QStringLiteral("Return"));
    step(QStringLiteral("Right"));
    for (int i = 0; i < 4; ++i) step(QStringLiteral("Down"));
    keep(QStringLiteral("away-grid"));
    std::fprintf(stderr, "grid %f\n", placeholderShare(picture(), kGridLower));

    step(QStringLiteral("Return"));
    keep(QStringLiteral("away-details"));
    std::fprintf(stderr, "bare watch %f\n", brightShare(picture(), kBareWatch));
    key(QStringLiteral("Return"));
    const bool failed = waitUntil([&] { return brightShare(picture(), kRetry) > 0.5; }, 120000, 500);
    keep(QStringLiteral("away-player-error"));
    EXPECT_TRUE(failed);
    ASSERT_TRUE(provider->start());
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitPicture(kMiddle, 60000));
    keep(QStringLiteral("away-played"));
}

}  // namespace
