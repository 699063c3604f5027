// The sample provider's artwork on the kit's cards: the catalogue's poster and logo
// addresses are served by the provider itself, load over HTTP and are decoded at the cards'
// widths.
#include "platform/ui/image_cache.h"
#include "platform/ui/net_image.h"
#include "platform/ui/state.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "support/sample_provider_fixture.h"
#include "support/test_support.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/wide_card.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

TEST(ProviderArtwork, PostersAndLogosOfTheCatalogueLoadOnCards) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    sample_provider::CatalogueShape shape = testing_support::SampleProviderFixture::small().shape;
    shape.imageBase = provider.server->baseUrl();
    const sample_provider::Catalogue catalogue = sample_provider::generate(shape);
    const auto vod = nlohmann::json::parse(catalogue.vod);
    const auto live = nlohmann::json::parse(catalogue.live);
    const QString poster = QString::fromStdString(vod.at(0).at("stream_icon").get<std::string>());
    QString logo;
    for (const auto& s : live)
        if (s.contains("stream_icon") && s["stream_icon"].is_string() && !s["stream_icon"].get<std::string>().empty()) {
            logo = QString::fromStdString(s["stream_icon"].get<std::string>());
            break;
        }
    ASSERT_TRUE(poster.startsWith(QString::fromStdString(provider.server->baseUrl())));
    ASSERT_FALSE(logo.isEmpty());

    ui::ImageCache::shared().clear();
    ui::Tester t{QSizeF(1920, 1080)};
    t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                        .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                         .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                         .gap = 24,
                                         .children = {PosterCard{.image = poster, .title = "Film"},
                                                      WideCard{.image = logo, .title = "Canal", .logo = true}}}});
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        t.pump();
        return ui::ImageLoader::shared().fetchCount() >= 2 && ui::ImageLoader::shared().inFlight() == 0;
    }));
    t.pump();
    const auto posterImage = ui::ImageCache::shared().get({poster, 360});
    const auto logoImage = ui::ImageCache::shared().get({logo, 240});
    ASSERT_TRUE(posterImage);
    ASSERT_TRUE(logoImage);
    EXPECT_EQ(posterImage->size(), QSize(360, 540)) << "a 400 x 600 poster decoded 360 wide";
    EXPECT_EQ(logoImage->size(), QSize(240, 135)) << "a 256 x 144 logo decoded 240 wide";
    EXPECT_EQ(t.count(ui::Finder::byType<ui::Image>()), 2);
}
