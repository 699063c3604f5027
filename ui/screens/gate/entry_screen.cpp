/*
 * Runs the login form and the submit behind it. EntryScreenState::build lays out the page and
 * formColumn fills it for the session's entryMode, either with three fields or with numbered steps
 * and two boxes. Both ways end in submit, which marks the state busy and starts run; run awaits
 * the session's operation and turns its answer into an error text, a field error and a new focus.
 * The mode lives in the session, while typed text, errors and the busy flag live in the state. The
 * free functions at the end hold the layout sums and the choice of focus, apart from any widget.
 */
#include "ui/screens/gate/entry_screen.h"

#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/krv_logo.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_field.h"
#include "ui/screens/gate/gate.h"
#include "ui/shell/session_scope.h"

using namespace entry_screen::detail;

namespace {

const QColor kErrorColor = QColor::fromRgba(0xFFFF8A92);
const QString kWordmarkAsset = QStringLiteral("assets/images/korvane-wordmark.svg");

QString tr(const char* key, const kit::TrArgs& args = {}) { return kit::tr(QString::fromLatin1(key), args); }

// The product's wordmark, 281.68 x 56.
struct Wordmark {
    ui::ViewPtr build(ui::BuildContext&) const {
        return ui::SvgPicture{.asset = kWordmarkAsset, .size = QSizeF(281.68, 56), .color = QColor(Qt::white), .fit = ui::BoxFit::contain};
    }
};

// The brand panel: the square logo, the wordmark and the claim at its bottom left.
struct Brand {
    // Both measures come from Layout::of, and the panel is built only when the layout is not
    // narrow.
    double width = 0;
    double bottom = 0;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The content is aligned to the bottom left inside the padding, so bottom alone decides
        // how high the claim ends. With a width of 920 the padding leaves 728 units, of which the
        // claim uses at most 620; on a narrower panel it wraps earlier.
        return ui::Container{
            .decoration = ui::BoxDecoration{.gradient = ui::LinearGradient{.begin = ui::Alignment::topLeft(),
                                                                           .end = ui::Alignment::bottomRight(),
                                                                           .colors = {QColor::fromRgba(0xFF14213D), QColor::fromRgba(0xFF0C1220)},
                                                                           .stops = {}}},
            .width = width,
            .padding = ui::Insets{96, 96, 96, bottom},
            .alignment = ui::Alignment::bottomLeft(),
            .child = ui::Column{.key = ui::Key(QStringLiteral("entry-brand")),
                                .mainAxisSize = ui::MainAxisSize::min,
                                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                .children = {KrvLogo{.iconOnly = true, .height = 100}, ui::SizedBox{.height = 36},
                                             ui::keyed(QStringLiteral("entry-wordmark"), Wordmark{}), ui::SizedBox{.height = 28},
                                             ui::ConstrainedBox{.constraints = {.maxWidth = 620},
                                                                .child = ui::Text{.text = tr("login_claim"),
                                                                                  .style = kit::t(28, {.color = C::secondary, .height = 1.45, .w = 500})}}}}};
    }
};

// The switch between the two ways.
struct Tabs {
    // Shared ownership, because the tap handlers copy this pointer and may outlive the Tabs value
    // that made them.
    std::shared_ptr<AppSession> session;
    std::function<void()> onChanged;
    ui::ViewPtr build(ui::BuildContext&) const {
        ui::Views tabs;
        // The first of each pair is the value written to and compared with AppSession::entryMode,
        // the second the text key of the label. The mode is also part of the tab's widget key.
        const std::pair<const char*, const char*> ways[] = {{"partner", "login_tab_partner"}, {"mac", "login_tab_mac"}};
        for (const auto& [mode, label] : ways) {
            const QString m = QString::fromLatin1(mode);
            const bool selected = session->entryMode == m;
            const QString text = tr(label);
            const QString icon = m == QLatin1String("partner") ? QStringLiteral("user") : QStringLiteral("tv");
            // Local copies for the tap handler, so that it captures the session and the callback
            // themselves and not this.
            auto session = this->session;
            auto changed = onChanged;
            tabs.push_back(ui::Expanded{.child = Focusable{
                .key = ui::Key(QStringLiteral("entry-tab-") + m),
                .builder = [selected, text, icon](ui::BuildContext&, bool h) {
                    return kit::animatedFace(h, [selected, text, icon](double a) -> ui::ViewPtr {
                        // Two looks are blended by a: at 0 the selected tab has the accent face
                        // and the other one none, at 1 either has a white face. The content colour
                        // moves the opposite way, to the background colour, so that it stays
                        // readable on white.
                        const QColor idle = selected ? C::accent : QColor(Qt::transparent);
                        const QColor content = kit::mix(selected ? QColor(Qt::white) : C::secondary, C::bg, a);
                        return ui::Container{
                            .decoration = ui::BoxDecoration{.color = kit::mix(idle, Qt::white, a), .radius = ui::BorderRadius::all(12)},
                            .height = 60,
                            .alignment = ui::Alignment::center(),
                            .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                             .children = {KrvIcon{.name = icon, .size = 26, .color = content}, ui::SizedBox{.width = 12},
                                                          ui::Text{.text = text,
                                                                   .style = kit::t(24, {.color = content, .height = 1.0, .w = 700}),
                                                                   .maxLines = 1,
                                                                   .softWrap = false}}}};
                    });
                },
                .onTap = [session, changed, m] {
                    // The mode is set before the callback runs, because the callback rebuilds the
                    // form and the form reads entryMode.
                    session->setEntryMode(m);
                    if (changed) changed();
                },
                .scrollOnFocus = true}});
        }
        return ui::Container{.decoration = ui::BoxDecoration{.color = C::panel, .radius = ui::BorderRadius::all(16)},
                             .padding = ui::Insets::all(6),
                             .child = ui::Row{.gap = 6, .children = std::move(tabs)}};
    }
};

// One key serves two widgets: the box takes it as it is and the value text adds "-value", so
// "entry-mac" also gives "entry-mac-value". The value stays on one line and is cut with an
// ellipsis if the box is too narrow.
ui::ViewPtr infoBox(const char* key, const QString& caption, const QString& value) {
    return ui::Container{.key = ui::Key(QString::fromLatin1(key)),
                         .decoration = ui::BoxDecoration{.color = C::panel, .border = {2, C::w(0.06)}, .radius = ui::BorderRadius::all(18)},
                         .padding = ui::Insets::symmetric(28, 22),
                         .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                             .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                             .children = {ui::Text{.text = caption.toUpper(),
                                                                   .style = kit::t(18, {.color = C::muted, .height = 1.2, .spacing = 0.12, .w = 700})},
                                                          ui::SizedBox{.height = 10},
                                                          ui::Text{.key = ui::Key(QString::fromLatin1(key) + QStringLiteral("-value")),
                                                                   .text = value,
                                                                   .style = kit::t(32, {.height = 1.15, .tabular = true, .w = 800}),
                                                                   .maxLines = 1,
                                                                   .overflow = ui::TextOverflow::ellipsis,
                                                                   .softWrap = false}}}};
}

// Owns the text controllers, focus nodes and submit state, so these outlast a rebuild and a switch
// between the two ways.
class EntryScreenState final : public ui::State<EntryScreen> {
public:
    ui::ViewPtr build(ui::BuildContext& context) override {
        AppSession& session = SessionScope::of(context);
        const ui::MediaInfo& media = ui::MediaScope::of(context);
        const Layout l = Layout::of(media.size);
        // The back handler holds this shared pointer, so the session exists whenever the handler
        // is called.
        auto shared = SessionScope::shared(context);
        ui::BuildContext* at = &context;
        // The bottom view inset is padding outside the ScrollView, so the scrolling area itself
        // gets shorter and its content can still be scrolled into view. The column keeps the fixed
        // formWidth and is centred in the space it has.
        ui::ViewPtr form = ui::FocusTraversalGroup{
            .child = ui::Padding{
                .padding = {0, 0, 0, media.viewInsets.bottom},
                .child = ui::ScrollView{
                    .key = ui::Key(QStringLiteral("entry-scroll")),
                    .child = ui::Center{.child = ui::SizedBox{.width = l.formWidth,
                                                              .child = ui::Padding{.padding = {0, l.formPadding, 0, l.formPadding},
                                                                                   .child = formColumn(session, l)}}}}}};
        // A narrow canvas shows the form alone; otherwise the brand panel takes its fixed width
        // and the form the rest.
        ui::ViewPtr page = l.narrow ? form : ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                     .children = {Brand{.width = l.brandWidth, .bottom = l.brandBottom}, ui::Expanded{.child = form}}};
        return gate::phaseGuard(
            [at, shared] {
                // entryGoBack is tried first; the exit question comes only when it answers false.
                if (!shared->entryGoBack()) gate::askExit(*at);
            },
            ui::DecoratedBox{.decoration = ui::BoxDecoration{.color = C::bg}, .child = page});
    }

private:
    ui::ViewPtr formColumn(AppSession& session, const Layout& l) {
        // Any mode other than "partner" is treated as the MAC way, here and in run, so the form
        // shown and the operation started follow the same rule.
        const bool partner = session.entryMode == QLatin1String("partner");
        auto shared = SessionScope::shared(context());
        ui::Views col;
        // Without the brand panel the page would carry no logo, so the form brings its own.
        if (l.narrow) {
            col.push_back(ui::Align{.alignment = ui::Alignment::centerLeft(), .child = KrvLogo{.key = ui::Key(QStringLiteral("entry-logo")), .height = 52}});
            col.push_back(ui::SizedBox{.height = 40});
        }
        col.push_back(ui::Text{.key = ui::Key(QStringLiteral("entry-title")), .text = tr("login_title"), .style = kit::t(56, {.height = 1.1, .w = 800})});
        col.push_back(ui::SizedBox{.height = 16});
        col.push_back(ui::Text{.key = ui::Key(QStringLiteral("entry-sub")),
                               .text = tr(partner ? "login_sub_partner" : "login_sub_mac"),
                               .style = kit::t(26, {.color = C::secondary, .height = 1.4, .w = 500})});
        col.push_back(ui::SizedBox{.height = 36});
        // Tabs appear only if both ways are allowed. With a single one there is nothing to choose,
        // and entryMode alone decides the form.
        if (session.loginOptions.mac && session.loginOptions.partner) {
            // An error belongs to the way that produced it, so a switch clears its text. The
            // setState call also rebuilds the form for the new mode; mounted() guards it because
            // the callback could be called after the state has left the tree.
            col.push_back(ui::keyed(QStringLiteral("entry-tabs"), Tabs{.session = shared, .onChanged = [this] {
                                                                           if (mounted()) setState([this] { _error.clear(); });
                                                                       }}));
            col.push_back(ui::SizedBox{.height = 20});
        }
        // Both helpers append to the same column, so the order of these calls is the order on the
        // screen.
        if (partner) partnerForm(col);
        else macBody(session, col);
        if (!_error.isEmpty()) {
            col.push_back(ui::SizedBox{.height = 24});
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("entry-error")), .text = _error, .style = kit::t(24, {.color = kErrorColor, .height = 1.35, .w = 700})});
        }
        col.push_back(ui::SizedBox{.height = 32});
        // The button is shared by both ways. It takes the autofocus only in the MAC way, which has
        // no fields; in the partner way the code field takes it, so the two never compete.
        col.push_back(ui::Align{.alignment = ui::Alignment::centerLeft(),
                                .child = V2Button{.key = ui::Key(QStringLiteral("entry-submit")),
                                                  .label = tr(partner ? "login_enter" : "login_mac_enter"),
                                                  .onTap = [this] { submit(); },
                                                  .primary = true,
                                                  .busy = _busy,
                                                  .height = 72,
                                                  .minWidth = 300,
                                                  .autofocus = !partner,
                                                  .focusNode = &_buttonFocus}});
        // The MAC way already shows this address in its own box, so the line is added for the
        // partner way only.
        if (partner) {
            col.push_back(ui::SizedBox{.height = 28});
            col.push_back(ui::RichText{.key = ui::Key(QStringLiteral("entry-device-id")),
                                       .spans = {ui::TextSpan{.text = tr("login_device_id") + QStringLiteral("  "), .style = {}},
                                                 ui::TextSpan{.text = gate::macShown(session.macAddress), .style = emphasis()}},
                                       .style = kit::t(22, {.color = C::muted, .height = 1.3, .w = 600})});
        }
        col.push_back(ui::SizedBox{.height = 20});
        col.push_back(ui::Text{.key = ui::Key(QStringLiteral("entry-help")), .text = tr("login_help"), .style = kit::t(22, {.color = C::muted, .height = 1.3, .w = 500})});
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(col)};
    }

    static ui::TextStyle emphasis() { return ui::TextStyle{.weight = 800, .color = QColor(Qt::white)}; }

    // Builds the three instructions and the two boxes. The step texts are filled from values, and
    // "btn" uses the same text key as the submit button, so the instruction and the button carry
    // the same wording.
    void macBody(const AppSession& session, ui::Views& col) {
        const std::map<QString, QString> values = {{QStringLiteral("url"), session.siteUrl}, {QStringLiteral("btn"), tr("login_mac_enter")}};
        const ui::TextStyle style = kit::t(26, {.color = C::secondary, .height = 1.4, .w = 500});
        const char* steps[] = {"login_mac_step1", "login_mac_step2", "login_mac_step3"};
        for (int i = 0; i < 3; ++i) {
            // The gap goes before the second and third step only; the space above the first comes
            // from the column.
            if (i) col.push_back(ui::SizedBox{.height = 18});
            col.push_back(ui::keyed(QStringLiteral("entry-step-%1").arg(i + 1),
                                    gate::numberedStep(i + 1, gate::detail::rich(tr(steps[i]), values, emphasis()), style)));
        }
        col.push_back(ui::SizedBox{.height = 32});
        // The code box has a fixed 240 units and the address box takes the rest: on a form 560
        // wide that is 560 - 18 - 240 = 302.
        col.push_back(ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                              .gap = 18,
                              .children = {ui::Expanded{.child = infoBox("entry-mac", tr("login_box_mac"), gate::macShown(session.macAddress))},
                                           ui::SizedBox{.width = 240, .child = infoBox("entry-code", tr("login_box_code"), gate::keyShown(session.deviceKey))}}});
    }

    // The code and user fields move on to the next field by their action (the field, and on a
    // television the keyboard, does it); only the password's done action submits.
    void partnerForm(ui::Views& col) {
        // The only field with an error look, set from _codeError; faults in the other two show as
        // the error text and the moved focus.
        col.push_back(V2Field{.key = ui::Key(QStringLiteral("entry-code-field")),
                              .label = tr("login_code"),
                              .icon = QStringLiteral("shield"),
                              .controller = &_code,
                              .error = _codeError,
                              .focusNode = &_codeFocus,
                              .autofocus = true,
                              .action = ui::TextInputAction::next});
        col.push_back(V2Field{.key = ui::Key(QStringLiteral("entry-user-field")),
                              .label = tr("login_user"),
                              .icon = QStringLiteral("user"),
                              .controller = &_user,
                              .focusNode = &_userFocus,
                              .action = ui::TextInputAction::next});
        // Done on the password calls the same submit as the button, so the busy check covers both.
        col.push_back(V2Field{.key = ui::Key(QStringLiteral("entry-pass-field")),
                              .label = tr("login_pass"),
                              .icon = QStringLiteral("lock"),
                              .controller = &_password,
                              .obscure = true,
                              .focusNode = &_passwordFocus,
                              .onSubmitted = [this](const QString&) { submit(); },
                              .action = ui::TextInputAction::done});
    }

    // Returns at once while a submit runs. _busy is set before the task starts, since run gives up
    // control at its co_await and a second press could arrive in that time. Old errors are cleared
    // in the same step, so they are not shown beside a busy button.
    void submit() {
        if (_busy) return;
        setState([this] {
            _busy = true;
            _error.clear();
            _codeError = false;
        });
        async::start(run(), QStringLiteral("entry_submit"));
    }

    QCoro::Task<void> run() {
        // Held in the coroutine until it ends, because the members of this state are used again
        // after the wait.
        auto alive = keepAlive();
        auto session = SessionScope::shared(context());
        // Read once before the wait; a switch of tab in the meantime does not alter which
        // operation this run performs.
        const bool partner = session->entryMode == QLatin1String("partner");
        // Copied into the coroutine's own variables, which last across the wait, so later typing
        // does not change what was submitted.
        QString code = _code.text(), user = _user.text(), password = _password.text();
        auto task = partner ? session->partnerLogin(code, user, password) : session->macRetry();
        // An empty outcome means success; otherwise it holds the text key of the error.
        const std::optional<QString> outcome = co_await task;
        // The screen may have gone during the wait. Everything below rebuilds or moves the focus
        // and needs a mounted state.
        if (!mounted()) co_return;
        // The three members are assigned directly and one setState follows, so the button, the
        // error text and the code field change in a single rebuild.
        _busy = false;
        _error = outcome ? kit::tr(*outcome) : QString();
        _codeError = outcome && codeFault(*outcome, _code.text());
        setState();
        // After success the password is wiped and the focus is left alone. After a failure all
        // typed text stays, so the user can correct it.
        if (!outcome) {
            _password.clear();
            co_return;
        }
        // Comes after setState and uses the _codeError just computed, so that the focus and the
        // field's error look agree.
        switch (faultFocus(*outcome, _codeError, _user.text())) {
        case Fault::code: _codeFocus.requestFocus(); break;
        case Fault::user: _userFocus.requestFocus(); break;
        case Fault::password: _passwordFocus.requestFocus(); break;
        case Fault::button: _buttonFocus.requestFocus(); break;
        }
    }

    ui::TextEditingController _code, _user, _password;
    ui::FocusNode _codeFocus{QStringLiteral("entry-code")}, _userFocus{QStringLiteral("entry-user")},
        _passwordFocus{QStringLiteral("entry-password")}, _buttonFocus{QStringLiteral("entry-button")};
    // Holds the translated text, not its key; empty means that no error line is built.
    QString _error;
    bool _codeError = false;
    // True from submit until run has its answer; it blocks a second submit and is passed to the
    // button.
    bool _busy = false;
};

}  // namespace

std::unique_ptr<ui::StateBase> EntryScreen::createState() const { return std::make_unique<EntryScreenState>(); }

namespace entry_screen::detail {

// For 1920 x 1080 the brand panel is min(921.6, 920) = 920, and the 856 units left after margins
// are cut to a form of 720. For 1280 x 720 the panel is 614.4, and the 521.6 left are raised to
// 560, which still fits in the remaining 665.6. Below a width of 1200 there is no panel and the
// form takes the width less 72.
Layout Layout::of(QSizeF canvas) {
    const double w = canvas.width(), h = canvas.height();
    Layout l;
    l.narrow = w < 1200;
    l.brandWidth = l.narrow ? 0 : std::min(w * 0.48, 920.0);
    l.formWidth = l.narrow ? w - 72 : std::clamp(w - l.brandWidth - 144, 560.0, 720.0);
    // The height matters only here and for brandBottom: from 1000 units on the margins are the
    // larger ones. A narrow canvas has 40 whatever its height.
    l.formPadding = l.narrow ? 40 : h >= 1000 ? 96 : 48;
    l.brandBottom = h >= 1000 ? 140 : 64;
    return l;
}

// login_err_empty does not say which field was empty, so it counts against the code only if the
// code is blank after trimming. With a code typed and no password, the code field stays normal.
bool codeFault(const QString& outcome, const QString& code) {
    return outcome == QLatin1String("login_err_code_format") || outcome == QLatin1String("login_err_partner_not_found") ||
           (outcome == QLatin1String("login_err_empty") && code.trimmed().isEmpty());
}

// Goes through the fields from top to bottom and stops at the first fault. For login_err_empty
// with a code present, a blank user name gives user; with that filled in too, the password is what
// remains. Outcomes not named here give the button, which exists in both ways, so the user can try
// again at once.
Fault faultFocus(const QString& outcome, bool codeError, const QString& user) {
    if (codeError) return Fault::code;
    const bool empty = outcome == QLatin1String("login_err_empty");
    if (empty && user.trimmed().isEmpty()) return Fault::user;
    if (empty || outcome == QLatin1String("login_err_invalid_credentials")) return Fault::password;
    return Fault::button;
}

}  // namespace entry_screen::detail
