// The native player's video view against a fake host and fake platform views.
#include "platform/ui/tester.h"
#include "support/test_support.h"
#include "ui/player/android_channel.h"
#include "ui/player/native_player.h"
#include "ui/player/native_player_view.h"

#include <gtest/gtest.h>

using android_channel::MethodChannel;
using namespace std::chrono_literals;

namespace {

// Stands in for the two things the view needs from the platform: the channel that gives the player
// its id and takes "fit" calls, and the factory that makes surfaces. Both are registered globally,
// so keep one instance at a time.
struct FakeSurfaces {
    FakeSurfaces() {
        MethodChannel::setHostHandler(native_player::kChannel, [this](QString method, QVariant args) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("create")) co_return 5;
            if (method == QLatin1String("fit")) fits.push_back(args.toMap());
            co_return QVariant();
        });
        // The parameters are stored before the id is worked out, so the first surface is 101 and
        // the second 102.
        android_channel::platform_views::setFactory(native_player::kViewType, [this](const QVariantMap& params) {
            created.push_back(params);
            return 100 + int(created.size());
        });
    }
    // Both callbacks capture this, so both must be unregistered before the lists are destroyed.
    ~FakeSurfaces() {
        MethodChannel::setHostHandler(native_player::kChannel, nullptr);
        android_channel::platform_views::setFactory(native_player::kViewType, nullptr);
    }
    std::vector<QVariantMap> created;
    std::vector<QVariantMap> fits;
};

TEST(AndroidMediaView, FitChangeKeepsTheSurfaceAndFullScreenMakesANewOne) {
    ui::Tester t({1280, 720});
    // Set up before the player, whose request for an id needs the handler in place.
    FakeSurfaces host;
    auto player = AndroidMediaPlayer::create();
    ASSERT_EQ(player->nativeId.value(), 5);
    t.setRoot(AndroidMediaView{.key = {}, .player = player, .fit = ui::BoxFit::contain, .full = false});
    t.pump(20ms);
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(host.created[0].value("id").toInt(), 5);
    EXPECT_EQ(host.created[0].value("fit").toString(), QStringLiteral("contain"));
    ASSERT_EQ(host.fits.size(), 1u);  // told its fit once made
    EXPECT_EQ(host.fits[0].value("surfaceId").toInt(), 101);

    // Only fit differs from the first root. The surface must survive, and the change reaches it as
    // one more "fit" call.
    t.setRoot(AndroidMediaView{.key = {}, .player = player, .fit = ui::BoxFit::cover, .full = false});
    t.pump(20ms);
    EXPECT_EQ(host.created.size(), 1u);
    ASSERT_EQ(host.fits.size(), 2u);
    EXPECT_EQ(host.fits[1].value("fit").toString(), QStringLiteral("cover"));

    // Only full differs now. A second surface is made, and it is told its own fit: the third call
    // goes to 102 although the fit is still cover.
    t.setRoot(AndroidMediaView{.key = {}, .player = player, .fit = ui::BoxFit::cover, .full = true});
    t.pump(20ms);
    ASSERT_EQ(host.created.size(), 2u);
    ASSERT_EQ(host.fits.size(), 3u);
    EXPECT_EQ(host.fits[2].value("surfaceId").toInt(), 102);
    // Done while the host is still registered, so the native dispose finds a handler.
    testing_support::await(player->dispose());
}

TEST(AndroidMediaView, WithoutANativeIdTheViewIsEmpty) {
    ui::Tester t({640, 360});
    auto player = AndroidMediaPlayer::create();  // no host: no id ever
    t.setRoot(AndroidMediaView{.key = {}, .player = player});
    t.pump(20ms);
    // Even after a pump no surface may be built, as there is no id to tie it to.
    EXPECT_EQ(t.count(ui::Finder::byType<native_player::detail::Surface>()), 0);
}

}  // namespace
