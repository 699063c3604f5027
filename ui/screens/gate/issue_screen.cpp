/*
 * Builds the screen shown when the session is stuck on a connection or list problem. Each build
 * reads the session from SessionScope, measures the canvas through Layout::of, and makes two
 * blocks: the texts with their buttons, and the device card. Layout decides whether the blocks are
 * stacked or side by side. The buttons act on the shared session (retry, openEntry, logoutPartner)
 * and store no result here; only a failed partner sign-out comes back to this screen, as a toast.
 */
#include "ui/screens/gate/issue_screen.h"

#include "platform/async/async.h"
#include "platform/config/config.h"
#include "platform/ui/ui.h"
#include "ui/kit/error_texts.h"
#include "ui/kit/krv_logo.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/gate/gate.h"
#include "ui/shell/session_scope.h"

using issue_screen::detail::Layout;

namespace {

const QColor kAmber = QColor::fromRgba(0xFFFFB547);
const QColor kRed = QColor::fromRgba(0xFFFF5C66);
// Applied on each side of the card, so deviceCard takes it off twice when it turns the card's
// outer height into the height of its content.
constexpr double kCardPadding = 48;

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }

ui::ViewPtr divider() {
    return ui::Padding{.padding = {0, 28, 0, 28}, .child = ui::Container{.decoration = ui::BoxDecoration{.color = C::w(0.08)}, .height = 1}};
}

ui::ViewPtr caption(const QString& text) {
    return ui::Text{.text = text.toUpper(), .style = kit::t(20, {.color = C::muted, .height = 1.2, .spacing = 0.12, .w = 700})};
}

// The MAC, the device key and the status line with the panel hint.
ui::ViewPtr deviceCard(const AppSession& session, const Layout& l) {
    // Two cases only: the network phase gets amber and the offline text, and whatever other phase
    // shows this screen gets red and the list error text.
    const bool network = session.phase == Phase::network;
    // The session's own site address wins; the configured panel site is used only while the
    // session has none.
    const QString hint = tr("panel_hint", {{QStringLiteral("site"), session.siteUrl.isEmpty() ? config::panelSite() : session.siteUrl}});
    // The status at the left, the panel hint at the right; where the line is too short for
    // both, the hint (whose address must be read whole) takes the line below.
    ui::ViewPtr status = ui::Wrap{
        .key = ui::Key(QStringLiteral("issue-status-line")),
        .spacing = 24,
        .runSpacing = 10,
        .alignment = ui::WrapAlignment::spaceBetween,
        .crossAlignment = ui::WrapCrossAlignment::center,
        .children = {ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                             .children = {ui::Container{.decoration = ui::BoxDecoration{.color = network ? kAmber : kRed, .shape = ui::BoxShape::circle},
                                                        .width = 14,
                                                        .height = 14},
                                          ui::SizedBox{.width = 14},
                                          ui::Text{.key = ui::Key(QStringLiteral("issue-status")),
                                                   .text = tr(network ? "offline_status" : "list_error_status"),
                                                   .style = kit::t(22, {.height = 1.2, .w = 700}),
                                                   .maxLines = 1,
                                                   .softWrap = false}}},
                     ui::Text{.key = ui::Key(QStringLiteral("issue-panel-hint")),
                              .text = hint,
                              .style = kit::t(22, {.color = C::muted, .height = 1.2, .w = 600})}}};
    // The two long values are fitted differently: the MAC is scaled down until the whole of it
    // fits on its line, while the key keeps its size and ends in an ellipsis.
    ui::Views rows = {caption(tr("mac_address")), ui::SizedBox{.height = 14},
                      ui::FittedBox{.fit = ui::BoxFit::scaleDown,
                                    .alignment = ui::Alignment::centerLeft(),
                                    .child = ui::Text{.key = ui::Key(QStringLiteral("issue-mac")),
                                                      .text = gate::macShown(session.macAddress),
                                                      .style = kit::t(72, {.height = 1.1, .tabular = true, .w = 800}),
                                                      .maxLines = 1,
                                                      .softWrap = false}},
                      divider(), caption(tr("device_key")), ui::SizedBox{.height = 14},
                      ui::Text{.key = ui::Key(QStringLiteral("issue-key")),
                               .text = gate::keyShown(session.deviceKey),
                               .style = kit::t(44, {.height = 1.1, .tabular = true, .w = 800}),
                               .maxLines = 1,
                               .overflow = ui::TextOverflow::ellipsis,
                               .softWrap = false}};
    // A card taller than its content keeps the status line at its foot.
    if (l.cardMinHeight > 0) rows.push_back(ui::Spacer{});
    // The divider and status go in after the optional spacer, so the spare height lands above both
    // and they move to the foot together.
    rows.push_back(divider());
    rows.push_back(status);
    ui::ViewPtr body = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                  .children = std::move(rows)};
    // The spacer needs a bounded height to expand into, and the card sits inside a scroll view, so
    // this box and the spacer depend on the same condition and must change together. With
    // cardMinHeight 680 the content gets 680 - 96 = 584, and the container's padding brings the
    // card back to 680.
    if (l.cardMinHeight > 0) body = ui::SizedBox{.height = l.cardMinHeight - 2 * kCardPadding, .child = body};
    return ui::Container{.key = ui::Key(QStringLiteral("issue-card")),
                         .decoration = ui::BoxDecoration{.color = C::panel, .border = {2, C::w(0.06)}, .radius = ui::BorderRadius::all(28)},
                         .padding = ui::Insets::all(kCardPadding),
                         .child = body};
}

// Holds no fields: what is shown is derived from the session and the canvas size on each build.
class IssueScreenState final : public ui::State<IssueScreen> {
public:
    ui::ViewPtr build(ui::BuildContext& context) override {
        const AppSession& session = SessionScope::of(context);
        const Layout l = Layout::of(ui::MediaScope::of(context).size);
        ui::BuildContext* at = &context;
        ui::ViewPtr texts = textColumn(session);
        ui::ViewPtr card = deviceCard(session, l);
        ui::ViewPtr content;
        // The narrow form gives no widths and stretches both blocks across the column. The wide
        // form pins both widths from Layout, and spaceBetween turns what is left into the gap.
        if (l.narrow)
            content = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                 .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                 .children = {texts, ui::SizedBox{.height = 48}, card}};
        else
            content = ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::spaceBetween,
                              .crossAxisAlignment = ui::CrossAxisAlignment::start,
                              .children = {ui::SizedBox{.width = l.textWidth, .child = texts}, ui::SizedBox{.width = l.cardWidth, .child = card}}};
        // Back never closes this screen; it only starts the exit question. The logo is a sibling
        // of the scroll view in the stack, not part of its content, so it stays in place while the
        // content scrolls. The content's top padding (150 or 200) leaves room for the logo, which
        // ends at 56 + 52 = 108.
        return gate::phaseGuard(
            [at] { gate::askExit(*at); },
            ui::DecoratedBox{
                .decoration = ui::BoxDecoration{.color = C::bg},
                .child = ui::Stack{
                    .fit = ui::StackFit::expand,
                    .children = {ui::Positioned::fill(ui::ScrollView{.padding = ui::Insets{l.side, l.top, l.side, 72}, .child = content}),
                                 ui::Positioned{.left = l.side,
                                                .top = 56,
                                                .child = KrvLogo{.key = ui::Key(QStringLiteral("issue-logo")), .height = 52}}}}});
    }

private:
    // Fills two lists as it goes, the column and its buttons, and joins them at the end, so the
    // order of the button calls is the order on screen. Retry comes first and exit last in both
    // phases.
    ui::ViewPtr textColumn(const AppSession& session) {
        const bool network = session.phase == Phase::network;
        // A session without a reason is treated as "invalid", so the reason text and the branches
        // below have a value to work with.
        const QString reason = session.issueReason.isEmpty() ? QStringLiteral("invalid") : session.issueReason;
        const bool expired = reason == QLatin1String("expired");
        const bool partner = session.loginSource == LoginSource::partner;
        const ui::TextStyle para = kit::t(28, {.color = C::secondary, .height = 1.45, .w = 500});
        ui::Views col;
        col.push_back(ui::Text{.key = ui::Key(QStringLiteral("issue-title")),
                               .text = tr(network ? "network_title" : "list_error_title"),
                               .style = kit::t(56, {.height = 1.1, .w = 800})});
        col.push_back(ui::SizedBox{.height = 24});
        ui::Views buttons;
        // Adds one button to the list. `first` makes it both the primary button and the one that
        // takes focus on entry, so a build should pass true once; here that is the retry button of
        // whichever branch runs.
        auto button = [&buttons](const char* key, const char* label, std::function<void()> onTap, bool first = false,
                                 std::optional<QString> icon = std::nullopt) {
            buttons.push_back(ui::keyed(QString::fromLatin1(key),
                                        V2Button{.label = tr(label), .icon = icon, .onTap = std::move(onTap), .primary = first, .autofocus = first}));
        };
        // The tap handlers copy this handle, so retry and openEntry reach the session without
        // going through this state or its context at tap time.
        auto shared = SessionScope::shared(context());
        auto retry = [shared] { async::start(shared->retry(), QStringLiteral("issue_retry")); };
        if (network) {
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("issue-text")), .text = tr("network_text"), .style = para});
            col.push_back(ui::SizedBox{.height = 32});
            col.push_back(gate::numberedStep(1, {ui::TextSpan{.text = tr("network_step1"), .style = {}}}, para));
            col.push_back(ui::SizedBox{.height = 18});
            col.push_back(gate::numberedStep(2, {ui::TextSpan{.text = tr("network_step2"), .style = {}}}, para));
            button("issue-retry", "retry", retry, true, QStringLiteral("refresh"));
        } else {
            // The order of the tests matters. An expired list gets the same advice whatever the
            // login source; otherwise a non-partner login is pointed to the site address, and a
            // partner login to the partner, by name if the session knows it.
            QString help;
            if (expired) help = tr("list_error_help");
            else if (!partner) help = tr("list_help_mac", {{QStringLiteral("url"), session.siteUrl}});
            else if (!session.partnerName.isEmpty()) help = tr("list_help_partner", {{QStringLiteral("name"), session.partnerName}});
            else help = tr("list_help_partner_noname");
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("issue-text")), .text = kit::listIssueReasonText(reason), .style = para});
            col.push_back(ui::SizedBox{.height = 20});
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("issue-help")), .text = help, .style = para});
            button("issue-retry", "retry", retry, true, QStringLiteral("refresh"));
            // What follows retry depends on reason and source. Not expired: a non-partner login
            // may open another list, a partner login may sign out. Expired: neither is offered,
            // and a partner login button appears only if the panel's login options include it. For
            // example, expired with loginOptions.partner false leaves just retry and exit. Both
            // openEntry calls pass Phase::listIssue, the phase this branch serves.
            if (!expired && !partner)
                button("issue-other-list", "login_other_list", [shared] { shared->openEntry(std::nullopt, Phase::listIssue); });
            if (!expired && partner) button("issue-logout", "logout", [this] { async::start(logout(), QStringLiteral("issue_logout")); });
            if (expired && session.loginOptions.partner)
                button("issue-with-partner", "login_with_partner",
                       [shared] { shared->openEntry(QStringLiteral("partner"), Phase::listIssue); });
        }
        // Quits at once, unlike Back, which asks first.
        button("issue-exit", "exit", [] { gate::detail::exitApp(); });
        col.push_back(ui::SizedBox{.height = 48});
        col.push_back(ui::FocusTraversalGroup{.child = ui::Wrap{.key = ui::Key(QStringLiteral("issue-buttons")),
                                                                .spacing = 20,
                                                                .runSpacing = 20,
                                                                .children = std::move(buttons)}});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = std::move(col)};
    }

    // Signs the partner out and reports only a failure. An empty result means success and shows
    // nothing here; a value is a translation key for the toast's second text.
    QCoro::Task<void> logout() {
        // Held across the co_await, because the screen may be taken down while the sign-out is
        // still running and the code after it still uses this object.
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        auto task = session->logoutPartner();
        const std::optional<QString> failed = co_await task;
        // Being kept alive is not the same as being on screen: the toast needs a context, so
        // mounted() is checked before context() is used again.
        if (!failed || !mounted()) co_return;
        kit::showToast(context(), tr("sorry"), kit::tr(*failed));
    }
};

}  // namespace

std::unique_ptr<ui::StateBase> IssueScreen::createState() const { return std::make_unique<IssueScreenState>(); }

namespace issue_screen::detail {

// Two independent tests shape the layout: `compact` looks at width and height, while the column
// widths look at width alone. At 1920 x 1080 the result is top 200, side 72, widths 820 and 784,
// card height 680. At 1280 x 720 it is top 150, side 72, widths 1064 * 0.52 = 553.28 and 1064 *
// 0.44 = 468.16, and no card height.
Layout Layout::of(QSizeF canvas) {
    const double w = canvas.width(), h = canvas.height();
    const bool compact = w < 1750 || h < 900;
    Layout l;
    l.narrow = w < 1200;
    l.top = compact ? 150 : 200;
    l.side = l.narrow ? 36 : 72;
    // Both shares are taken from the same reduced width and add up to 0.96, so the columns cannot
    // meet while they scale. They are also computed for narrow canvases, where build ignores them.
    l.textWidth = w < 1750 ? (w - 216) * 0.52 : 820;
    l.cardWidth = w < 1750 ? (w - 216) * 0.44 : 784;
    // Zero switches off both the spacer and the fixed height in deviceCard, so the card is as tall
    // as its content.
    l.cardMinHeight = compact ? 0 : 680;
    return l;
}

}  // namespace issue_screen::detail
