/*
 * Shows a native player's picture with two nested stateful views. The outer one listens to
 * nativeId and builds an empty box until there is an id, then a Surface keyed by that id and the
 * full flag. The inner one has the host create a native view and sends it the fit over the
 * channel.
 */
#include "ui/player/native_player_view.h"

#include "platform/async/async.h"
#include "ui/player/android_channel.h"

namespace native_player {

QString fitName(ui::BoxFit fit) {
    switch (fit) {
    case ui::BoxFit::cover:
        return QStringLiteral("cover");
    case ui::BoxFit::fill:
        return QStringLiteral("fill");
    // Any other fit falls back to "contain".
    default:
        return QStringLiteral("contain");
    }
}

}  // namespace native_player

namespace {

using native_player::detail::Surface;

class SurfaceState final : public ui::State<Surface> {
public:
    void onCreate() override {
        // The native view is made with its parameters; once made, it is told its fit.
        try {
            surfaceId = android_channel::platform_views::create(
                native_player::kViewType,
                QVariantMap{{QStringLiteral("id"), view().id}, {QStringLiteral("fit"), native_player::fitName(view().fit)}});
        } catch (const android_channel::ChannelError&) {
            // Without an id _resize() does nothing and the view stays an empty box. Exceptions
            // other than ChannelError are not caught here.
            surfaceId.reset();  // no native host
        }
        // The state may be gone when the frame ends, so the callback holds it weakly.
        std::weak_ptr<ui::StateBase> weak = keepAlive();
        scheduler().afterFrame([weak] {
            if (auto s = weak.lock()) static_cast<SurfaceState&>(*s)._resize();
        });
    }
    void onUpdate(const Surface& old) override {
        // Only the fit is compared: a new id changes the key in the outer build(), which brings a
        // new state instead.
        if (old.fit != view().fit) _resize();
    }
    ui::ViewPtr build(ui::BuildContext&) override { return ui::SizedBox::expand(); }

    void _resize() {
        if (!mounted() || !surfaceId) return;
        const android_channel::MethodChannel channel(native_player::kChannel);
        const QVariantMap args{{QStringLiteral("id"), view().id},
                               {QStringLiteral("surfaceId"), *surfaceId},
                               {QStringLiteral("fit"), native_player::fitName(view().fit)}};
        // Channel and arguments are copied into the task, which may outlive this state.
        async::launch([channel, args]() -> QCoro::Task<void> {
            try {
                co_await channel.invokeMethod(QStringLiteral("fit"), args);
            } catch (...) {
            }
        }, QStringLiteral("native view"));
    }

    std::optional<int> surfaceId;
};

class AndroidMediaViewState final : public ui::State<AndroidMediaView> {
public:
    void onCreate() override { follow(); }
    void onUpdate(const AndroidMediaView& old) override {
        if (old.player != view().player) follow();
    }
    // The listener captures a bare this, so it must not outlive the state.
    void dispose() override { _sub.cancel(); }
    ui::ViewPtr build(ui::BuildContext&) override {
        const auto& player = view().player;
        // A disposed notifier still holds its last id, so disposed() is checked first; otherwise a
        // surface would be built for a released player.
        const std::optional<int> id = player && !player->nativeId.disposed() ? player->nativeId.value() : std::nullopt;
        if (!id) return ui::SizedBox{.key = {}, .width = 0.0, .height = 0.0};
        // Player 7 gives "7|0" in the page and "7|1" in full screen, so switching replaces the
        // surface.
        const QString key = QStringLiteral("%1|%2").arg(*id).arg(view().full ? 1 : 0);
        return ui::keyed(key, Surface{.key = {}, .id = *id, .fit = view().fit});
    }

private:
    // Drops the old player's subscription before taking the new one. The current id is not read
    // here; build() does that.
    void follow() {
        _sub.cancel();
        if (view().player) _sub = view().player->nativeId.listen([this](const std::optional<int>&) { setState(); });
    }
    media::Subscription _sub;
};

}  // namespace

std::unique_ptr<ui::StateBase> AndroidMediaView::createState() const { return std::make_unique<AndroidMediaViewState>(); }
std::unique_ptr<ui::StateBase> native_player::detail::Surface::createState() const { return std::make_unique<SurfaceState>(); }
