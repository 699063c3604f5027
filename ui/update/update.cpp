#include "ui/update/update.h"

#include "platform/async/async.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/layout_builder.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/paragraph.h"
#include "platform/ui/route.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui.h"
#include "platform/ui/wrap.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/video_screens.h"

#include <cmath>

namespace update::detail {

const char* name(PromptState s) {
    switch (s) {
    case PromptState::offer: return "offer";
    case PromptState::downloading: return "downloading";
    case PromptState::failed: return "failed";
    case PromptState::permission: return "permission";
    case PromptState::permissionManual: return "permissionManual";
    case PromptState::installing: return "installing";
    case PromptState::installFailed: return "installFailed";
    }
    return "offer";
}

// The route of the prompt whose state is mounted (one prompt at a time: UpdateHost shows it).
const ui::Route* shownPromptRoute = nullptr;

}  // namespace update::detail

namespace {

using update::detail::PromptState;

const QColor kIconBlue = QColor::fromRgba(0xFF8FD3FF);
const QColor kWarning = QColor::fromRgba(0xFFFFC061);
const QColor kError = QColor::fromRgba(0xFFFF8A92);

struct UpdatePrompt {
    AppUpdate update;
    UpdateActions actions;
    kit::DialogClose close;
    std::unique_ptr<ui::StateBase> createState() const;
};

class UpdatePromptState final : public ui::State<UpdatePrompt> {
public:
    void onCreate() override {
        _lifecycle = ui::Lifecycle::instance().addObserver([this](ui::AppLifecycleState s) {
            if (s == ui::AppLifecycleState::resumed) async::start(onResume(), QStringLiteral("update_resume"));
        });
        _focusListener = ui::FocusManager::primaryFocusNotifier().addListener([this] { guard(); });
    }

    void dispose() override {
        if (update::detail::shownPromptRoute == _route) update::detail::shownPromptRoute = nullptr;
        ui::Lifecycle::instance().removeObserver(_lifecycle);
        ui::FocusManager::primaryFocusNotifier().removeListener(_focusListener);
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        _route = ui::RouteScope::of(context);
        update::detail::shownPromptRoute = _route;
        const AppUpdate& u = view().update;
        ui::Views column;
        column.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::max,
                                 .gap = 18,
                                 .children = {KrvIcon{.name = QStringLiteral("refresh"), .size = 40, .color = kIconBlue},
                                              ui::Flexible{.child = ui::Text{.key = ui::Key("update-title"),
                                                                             .text = kit::tr(QStringLiteral("fl_upd_title"), {{"v", u.version}}),
                                                                             .style = kit::t(40, {.height = 1.15, .w = 800})}}}});
        if (u.required) {
            column.push_back(ui::SizedBox{.height = 16});
            column.push_back(ui::Text{.key = ui::Key("update-required"),
                                      .text = kit::tr(QStringLiteral("fl_upd_required")),
                                      .style = kit::t(26, {.color = kWarning, .height = 1.35, .w = 600})});
        }
        const QString notes = u.notes.trimmed();
        if (!notes.isEmpty()) {
            column.push_back(ui::SizedBox{.height = 20});
            column.push_back(notesBox(notes));
        }
        if (_state == PromptState::downloading) {
            column.push_back(ui::SizedBox{.height = 28});
            column.push_back(ui::keyed(QStringLiteral("update-progress"), V2Bar{.value = _progress, .height = 12}));
        }
        if (const std::optional<QString> message = messageText()) {
            const bool error = _state == PromptState::failed || _state == PromptState::installFailed;
            column.push_back(ui::SizedBox{.height = 24});
            column.push_back(ui::Text{.key = ui::Key("update-message"),
                                      .text = *message,
                                      .style = kit::t(26, {.color = error ? kError : C::secondary, .height = 1.4, .w = 500})});
        }
        ui::Views buttons = buttonViews();
        if (!buttons.empty()) {
            column.push_back(ui::SizedBox{.height = 36});
            column.push_back(ui::Wrap{.spacing = 20, .runSpacing = 20, .children = std::move(buttons)});
        }
        return ui::PopGuard{.canPop = [this] { return onBack(); },
                            .child = ui::FocusScope{.node = &_scope,
                                                    .debugLabel = QStringLiteral("update-prompt"),
                                                    .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                        .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                        .children = std::move(column)}}};
    }

private:
    // The notes as plain text, scrollable, as high as they are up to the limit.
    static ui::ViewPtr notesBox(const QString& notes) {
        const ui::TextStyle style = kit::t(24, {.color = C::secondary, .height = 1.45, .w = 500});
        return ui::LayoutBuilder{.builder = [notes, style](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
            const double height = ui::measureText(notes, style, c.maxWidth).size.height();
            return ui::SizedBox{.key = ui::Key("update-notes"),
                                .height = std::min(height, update::detail::kNotesMaxHeight),
                                .child = ui::ScrollView{.child = ui::Text{.text = notes, .style = style}}};
        }};
    }

    std::optional<QString> messageText() const {
        switch (_state) {
        case PromptState::offer: return std::nullopt;
        case PromptState::downloading:
            return kit::tr(QStringLiteral("fl_upd_downloading"), {{"p", int(std::floor(_progress * 100))}});
        case PromptState::failed: return kit::tr(QStringLiteral("fl_upd_failed"));
        case PromptState::permission: return kit::tr(QStringLiteral("fl_upd_permission"));
        case PromptState::permissionManual: return kit::tr(QStringLiteral("fl_upd_permission_manual"));
        case PromptState::installing:
            return kit::tr(view().actions.restartsApp ? QStringLiteral("fl_upd_restarting") : QStringLiteral("fl_upd_installing"));
        case PromptState::installFailed: return kit::tr(QStringLiteral("fl_upd_install_failed"));
        }
        return std::nullopt;
    }

    struct ButtonSpec {
        const char* id;
        const char* text;
        void (UpdatePromptState::*action)();
    };

    std::vector<ButtonSpec> buttonSpecs() const {
        const bool required = view().update.required;
        std::vector<ButtonSpec> specs;
        switch (_state) {
        case PromptState::offer:
            specs.push_back({"go", required ? "fl_upd_now_required" : "fl_upd_now", &UpdatePromptState::tapStart});
            break;
        case PromptState::downloading:
            if (!required) specs.push_back({"later", "fl_upd_later", &UpdatePromptState::tapLater});
            return specs;
        case PromptState::failed: specs.push_back({"retry", "fl_upd_retry", &UpdatePromptState::tapStart}); break;
        case PromptState::permission:
            specs.push_back({"settings", "fl_upd_open_settings", &UpdatePromptState::tapSettings});
            specs.push_back({"install", "fl_upd_install", &UpdatePromptState::tapInstall});
            break;
        case PromptState::permissionManual:
        case PromptState::installing: specs.push_back({"install", "fl_upd_install", &UpdatePromptState::tapInstall}); break;
        case PromptState::installFailed: specs.push_back({"retry", "fl_upd_retry", &UpdatePromptState::tapInstall}); break;
        }
        if (!required) specs.push_back({"later", "fl_upd_later", &UpdatePromptState::tapLater});
        else if (_attempts >= 2) specs.push_back({"continue", "fl_upd_continue", &UpdatePromptState::tapContinue});
        return specs;
    }

    ui::Views buttonViews() {
        ui::Views out;
        const std::vector<ButtonSpec> specs = buttonSpecs();
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const ButtonSpec& s = specs[i];
            const bool first = i == 0;
            auto action = s.action;
            out.push_back(V2Button{.key = ui::Key(QStringLiteral("%1-%2").arg(update::detail::name(_state), s.id)),
                                   .label = kit::tr(QString::fromLatin1(s.text)),
                                   .onTap = [this, action] { (this->*action)(); },
                                   .primary = first && _state != PromptState::downloading,
                                   .minWidth = update::detail::kButtonMinWidth,
                                   .autofocus = first,
                                   .focusNode = first ? &_firstFocus : nullptr});
        }
        return out;
    }

    // ---- taps: each starts its task; the task keeps the state alive while it runs.
    void tapStart() { async::start(run(&UpdatePromptState::start), QStringLiteral("update_start")); }
    void tapInstall() { async::start(run(&UpdatePromptState::install), QStringLiteral("update_install")); }
    void tapSettings() { async::start(run(&UpdatePromptState::openSettings), QStringLiteral("update_settings")); }
    void tapLater() { async::start(later(), QStringLiteral("update_later")); }
    void tapContinue() { continueOn(); }

    using Step = QCoro::Task<void> (UpdatePromptState::*)();

    // One action at a time, none once the prompt was closed.
    QCoro::Task<void> run(Step step) {
        if (_busy || _closed) co_return;
        _busy = true;
        std::shared_ptr<ui::StateBase> alive = keepAlive();
        try {
            auto task = (this->*step)();
            co_await task;
        } catch (...) {
            _busy = false;
            throw;
        }
        _busy = false;
    }

    QCoro::Task<void> start() {
        ++_attempts;
        if (!_file) {
            _progress = 0;
            set(PromptState::downloading);
            std::weak_ptr<ui::StateBase> weak = keepAlive();
            auto progress = [this, weak](double fraction) {
                if (!weak.lock() || !mounted()) return;
                setState([&] { _progress = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0); });
            };
            std::optional<QString> file;
            const auto download = view().actions.downloadFile;
            try {
                if (download) {
                    auto task = download(progress);
                    file = co_await task;
                }
            } catch (...) {
                file.reset();
            }
            if (!mounted() || _closed) co_return;
            if (!file) {
                set(PromptState::failed);
                co_return;
            }
            _file = file;
        }
        co_await installFile();
    }

    QCoro::Task<void> install() {
        ++_attempts;
        co_await installFile();
    }

    QCoro::Task<void> installFile() {
        if (!_file) co_return;
        const std::shared_ptr<const UpdateInstaller> installer = view().actions.installer;
        if (!installer) {
            set(PromptState::installFailed);
            co_return;
        }
        auto can = installer->canInstall();
        const bool allowed = co_await can;
        if (!mounted()) co_return;
        if (!allowed) {
            set(view().actions.manualPermission ? PromptState::permissionManual : PromptState::permission);
            co_return;
        }
        const QString path = *_file;
        if (const auto check = view().actions.checkFile) {
            auto checking = check(path);
            const bool intact = co_await checking;
            if (!mounted()) co_return;
            if (!intact) {
                _file.reset();
                set(PromptState::failed);
                co_return;
            }
        }
        auto started = installer->install(path);
        const bool ok = co_await started;
        if (!mounted()) co_return;
        set(ok ? PromptState::installing : PromptState::installFailed);
    }

    QCoro::Task<void> openSettings() {
        const std::shared_ptr<const UpdateInstaller> installer = view().actions.installer;
        bool opened = false;
        if (installer) {
            auto task = installer->openInstallSettings();
            opened = co_await task;
        }
        if (!mounted()) co_return;
        if (!opened) set(PromptState::permissionManual);
    }

    QCoro::Task<void> later() {
        if (_closed) co_return;
        _closed = true;
        std::shared_ptr<ui::StateBase> alive = keepAlive();
        if (const auto onLater = view().actions.onLater) {
            auto task = onLater();
            co_await task;
        }
        pop();
    }

    void continueOn() {
        if (_closed) return;
        _closed = true;
        if (view().actions.onContinue) view().actions.onContinue();
        pop();
    }

    void pop() {
        if (!mounted() || !_route || !_route->isActive()) return;
        view().close.dismiss();
    }

    void set(PromptState s) {
        if (!mounted()) return;
        setState([&] { _state = s; });
        // The state's fresh first button takes the focus.
        focusFirstAfterFrame();
    }

    // Back never pops the prompt (the closing paths pop it themselves, once closed).
    bool onBack() {
        if (_closed) return true;
        if (!view().update.required) {
            tapLater();
        } else {
            async::start(kit::askExitApp(context()), QStringLiteral("update_exit"));
        }
        return false;
    }

    // Back in the foreground after the permission page: install when it is granted now.
    QCoro::Task<void> onResume() {
        if (!mounted() || _busy || !_file) co_return;
        if (_state != PromptState::permission && _state != PromptState::permissionManual) co_return;
        std::shared_ptr<ui::StateBase> alive = keepAlive();
        const std::shared_ptr<const UpdateInstaller> installer = view().actions.installer;
        if (!installer) co_return;
        auto can = installer->canInstall();
        const bool allowed = co_await can;
        if (!mounted() || !allowed) co_return;
        co_await run(&UpdatePromptState::installFile);
    }

    bool isCurrentPage() const { return _route && _route->isActive() && _route->isCurrent(); }

    // Focus that left the prompt (a pointer elsewhere) comes back to its first button.
    void guard() {
        if (!mounted() || _guardPending || _closed || !isCurrentPage()) return;
        const ui::FocusManager* manager = ui::FocusManager::instance();
        const ui::FocusNode* primary = manager ? manager->primaryFocus() : nullptr;
        if (primary && (primary == &_scope || _scope.isAncestorOf(primary))) return;
        _guardPending = true;
        std::weak_ptr<ui::StateBase> weak = keepAlive();
        kit::afterFrame([this, weak] {
            if (!weak.lock()) return;
            _guardPending = false;
            if (!mounted() || _closed || !isCurrentPage()) return;
            focusFirst();
        });
    }

    void focusFirstAfterFrame() {
        std::weak_ptr<ui::StateBase> weak = keepAlive();
        kit::afterFrame([this, weak] {
            if (!weak.lock() || !mounted() || _closed || !isCurrentPage()) return;
            focusFirst();
        });
    }

    void focusFirst() {
        if (_firstFocus.attached()) _firstFocus.requestFocus();
        else _scope.requestFocus();
    }

    PromptState _state = PromptState::offer;
    double _progress = 0;
    int _attempts = 0;
    bool _busy = false;
    bool _closed = false;
    bool _guardPending = false;
    std::optional<QString> _file;
    ui::FocusScopeNode _scope{QStringLiteral("update-prompt")};
    ui::FocusNode _firstFocus{QStringLiteral("update-first")};
    ui::Route* _route = nullptr;
    ui::ListenerId _lifecycle = 0;
    ui::ListenerId _focusListener = 0;
};

std::unique_ptr<ui::StateBase> UpdatePrompt::createState() const { return std::make_unique<UpdatePromptState>(); }

class UpdateHostState final : public ui::State<UpdateHost> {
public:
    void onCreate() override {
        listen();
        check();
    }
    void onUpdate(const UpdateHost& old) override {
        if (old.offer == view().offer && screens(old) == screens(view())) return;
        unlisten(old);
        listen();
    }
    void dispose() override { unlisten(view()); }
    ui::ViewPtr build(ui::BuildContext&) override { return view().child; }

private:
    static ui::ValueNotifier<int>* screens(const UpdateHost& v) { return v.videoScreens ? v.videoScreens : &kit::videoScreens(); }

    void listen() {
        if (view().offer) _offerListener = view().offer->addListener([this] { check(); });
        _screensListener = screens(view())->addListener([this] { check(); });
    }
    void unlisten(const UpdateHost& v) {
        if (v.offer) v.offer->removeListener(_offerListener);
        screens(v)->removeListener(_screensListener);
        _offerListener = _screensListener = 0;
    }

    bool shouldShow() const {
        return view().offer && view().offer->value() && screens(view())->value() < 1;
    }

    void check() {
        if (_showing || !mounted() || !shouldShow()) return;
        _showing = true;
        std::weak_ptr<ui::StateBase> weak = keepAlive();
        kit::afterFrame([this, weak] {
            if (!weak.lock()) return;
            async::start(show(), QStringLiteral("update_prompt"));
        });
    }

    QCoro::Task<void> show() {
        if (!mounted() || !shouldShow() || !view().actionsFor) {
            _showing = false;
            co_return;
        }
        std::weak_ptr<ui::StateBase> weak = keepAlive();
        const AppUpdate offer = *view().offer->value();
        bool failed = false;
        try {
            UpdateActions actions = view().actionsFor(offer);
            auto task = update::showUpdatePrompt(context(), offer, std::move(actions));
            co_await task;
        } catch (...) {
            failed = true;
        }
        if (!weak.lock()) co_return;
        _showing = false;
        // An error stops the re-check until the next notification.
        if (!failed && mounted()) check();
    }

    bool _showing = false;
    ui::ListenerId _offerListener = 0;
    ui::ListenerId _screensListener = 0;
};

}  // namespace

std::unique_ptr<ui::StateBase> UpdateHost::createState() const { return std::make_unique<UpdateHostState>(); }

namespace update {

const ui::Route* shownPrompt() { return detail::shownPromptRoute; }

QCoro::Task<void> showUpdatePrompt(ui::BuildContext& context, AppUpdate update, UpdateActions actions) {
    auto builder = [update, actions](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        return UpdatePrompt{.update = update, .actions = actions, .close = close};
    };
    auto closed = kit::showV2Dialog(context, std::move(builder), detail::kPromptWidth, false);
    co_await closed;
}

}  // namespace update
