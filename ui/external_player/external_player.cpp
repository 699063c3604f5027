/*
 * Asks the viewer which player application should take a stream, hands it over through the device
 * channel, and shows a toast when that did not open it. The dialog answers with a number, which is
 * turned back into a player by building the same list a second time. Both the dialog and the
 * channel call suspend, so the calling page's route is held weakly and looked at after each of
 * them before the work goes on.
 */
#include "ui/external_player/external_player.h"

#include "platform/ui/ui.h"
#include "platform/ui/wrap.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"
#include "ui/player/android_channel.h"

namespace {

const QString kChannel = QStringLiteral("korvane/device");

// Called once for the buttons and again for the answer. Only an index passes between the two, so
// both calls must give the same order.
std::vector<ExternalPlayer> offered() {
    return {ExternalPlayer(QStringLiteral("VLC"), QStringLiteral("org.videolan.vlc")),
            ExternalPlayer(QStringLiteral("MX Player"), QStringLiteral("com.mxtech.videoplayer.ad"))};
}

ui::ViewPtr dialogBody(const kit::DialogClose& close) {
    ui::Views buttons;
    bool first = true;
    for (const ExternalPlayer& p : offered()) {
        // Read before the push, so it equals the player's place in offered(): 0, then 1. A button
        // put in front of this loop would shift every index.
        const int index = int(buttons.size());
        buttons.push_back(V2Button{.key = ui::Key(QStringLiteral("ext-") + p.name),
                                   .label = p.name,
                                   .onTap = [close, index] { close(QVariant(index)); },
                                   .primary = first,
                                   .autofocus = first});
        first = false;
    }
    buttons.push_back(V2Button{.key = ui::Key("ext-other"),
                               .label = kit::tr(QStringLiteral("fl_ext_other")),
                               .onTap = [close] { close(QVariant(-1)); }});
    buttons.push_back(V2Button{.key = ui::Key("ext-cancel"), .label = kit::tr(QStringLiteral("cancel")), .onTap = [close] { close.dismiss(); }});
    return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                      .crossAxisAlignment = ui::CrossAxisAlignment::start,
                      .children = {ui::Text{.text = kit::tr(QStringLiteral("fl_ext_title")), .style = kit::t(44, {.height = 1.1, .w = 800})},
                                   ui::SizedBox{.height = 20},
                                   ui::Text{.text = kit::tr(QStringLiteral("fl_ext_text")), .style = kit::t(26, {.color = C::muted, .height = 1.45, .w = 500})},
                                   ui::SizedBox{.height = 40}, ui::Wrap{.spacing = 20, .runSpacing = 20, .children = std::move(buttons)}}};
}

}  // namespace

QCoro::Task<ExternalResult> external_player::openInExternalPlayer(ExternalPlayer player, QString title, QString url) {
    const QVariantMap args{{QStringLiteral("url"), url}, {QStringLiteral("package"), player.package}, {QStringLiteral("title"), title}};
    QVariant answer;
    try {
        android_channel::MethodChannel channel(kChannel);
        auto calling = channel.invokeMethod(QStringLiteral("openExternal"), QVariant(args));
        answer = co_await calling;
    } catch (...) {
        // An error thrown by the call or during the wait ends here, so the caller has only results
        // to handle.
        co_return ExternalResult::failed;
    }
    // An answer that is not text becomes an empty string, matches neither word below and so counts
    // as failed.
    const QString text = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (text == QLatin1String("opened")) co_return ExternalResult::opened;
    if (text == QLatin1String("store")) co_return ExternalResult::store;
    co_return ExternalResult::failed;
}

QCoro::Task<void> external_player::pickExternalPlayer(ui::BuildContext& context, QString title, QString url) {
    ui::BuildContext* at = &context;
    // Weak, so that waiting does not keep the page alive. With no route around the context it
    // stays empty, reads as expired, and nothing follows the dialog.
    std::weak_ptr<ui::Route> route;
    if (ui::Route* r = ui::RouteScope::of(context)) route = r->shared_from_this();
    auto asked = kit::showV2Dialog(context, [](ui::BuildContext&, const kit::DialogClose& close) { return dialogBody(close); }, 1040);
    const ui::RouteResult answer = co_await asked;
    // An invalid value has to be turned away here, because toInt() would read it as 0, the first
    // player.
    if (!answer || !answer->isValid() || route.expired()) co_return;
    const int index = answer->toInt();
    const std::vector<ExternalPlayer> players = offered();
    // With two players, 1 picks the second, while -1 fails the range test and gives the package
    // "*" under the translated label that the toasts then show.
    const ExternalPlayer player = index >= 0 && index < int(players.size()) ? players[std::size_t(index)]
                                                                            : ExternalPlayer(kit::tr(QStringLiteral("fl_ext_other")), QStringLiteral("*"));
    auto opening = openInExternalPlayer(player, title, url);
    const ExternalResult result = co_await opening;
    if (route.expired()) co_return;
    if (result == ExternalResult::store) kit::showToast(*at, kit::tr(QStringLiteral("fl_ext_install"), {{QStringLiteral("name"), player.name}}));
    else if (result == ExternalResult::failed) kit::showToast(*at, kit::tr(QStringLiteral("fl_ext_failed"), {{QStringLiteral("name"), player.name}}));
}
