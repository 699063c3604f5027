#include "ui/shell/krv_app.h"

#include "core/panel/update_download.h"
#include "platform/async/async.h"
#include "platform/fs/fs.h"
#include "platform/ui/animated_views.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/state.h"
#include "platform/ui/view_host.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/kit/video_screens.h"
#include "ui/screens/gate/boot_screen.h"
#include "ui/screens/gate/entry_screen.h"
#include "ui/screens/gate/issue_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"
#include "ui/update/update.h"

namespace krv_app {

QString phaseKey(Phase phase) {
    switch (phase) {
    case Phase::boot: return QStringLiteral("boot");
    case Phase::network: return QStringLiteral("issue-network");
    case Phase::entry: return QStringLiteral("entry");
    case Phase::listIssue: return QStringLiteral("issue-listIssue");
    case Phase::home: return QStringLiteral("home");
    }
    return QStringLiteral("boot");
}

InstallerFactory& installerFactory() {
    static InstallerFactory factory = [](bool windows, const QString& updatesDir) -> std::shared_ptr<const UpdateInstaller> {
        if (!windows) return std::make_shared<AndroidUpdateInstaller>();
        auto w = std::make_shared<WindowsUpdateInstaller>();
        w->updatesDir = updatesDir;
        return w;
    };
    return factory;
}

}  // namespace krv_app

namespace {

constexpr QRgb kSurface = 0xFF0A0C10;

// The update prompt's download: the offer's file through the downloader, on the session's
// fall-back origins.
QCoro::Task<std::optional<QString>> downloadUpdate(std::shared_ptr<UpdateDownloader> loader, AppUpdate offer,
                                                   QStringList origins, std::function<void(double)> progress) {
    auto task = loader->download(std::move(offer), std::move(origins), std::move(progress));
    co_return co_await task;
}

QCoro::Task<void> snoozeUpdate(std::weak_ptr<AppSession> weak, AppUpdate offer) {
    if (std::shared_ptr<AppSession> session = weak.lock()) {
        auto task = session->snoozeUpdate(std::move(offer));
        co_await task;
    }
}

// The navigator's first page: the screen of the session's phase, under the update prompt.
struct Root {
    std::unique_ptr<ui::StateBase> createState() const;
};

class RootState final : public ui::State<Root> {
public:
    void onCreate() override {
        _lifecycle = ui::Lifecycle::instance().addObserver([this](ui::AppLifecycleState s) { onLifecycle(s); });
    }

    void dispose() override {
        ui::Lifecycle::instance().removeObserver(_lifecycle);
        _loader.reset();
    }

    // Runs on insertion and on every notice of the session, before the build: leaving home
    // is seen here, and a new session cleans up the installed updates once.
    void onDependenciesChanged() override {
        std::shared_ptr<AppSession> session = SessionScope::shared(context());
        _followPhase(session->phase);
        if (session == _session.lock()) return;
        _session = session;
        if (!session->autoUpdateOn()) return;
        // The clean-up holds the downloader itself: it may outlive the root.
        async::launch([loader = downloader()]() -> QCoro::Task<void> {
            try {
                co_await loader->cleanupInstalled();
            } catch (...) {
                // A clean-up that fails leaves old files for the next start; nobody needs to know.
            }
        }, QStringLiteral("update_cleanup"));
    }

    ui::ViewPtr build(ui::BuildContext& context) override {
        AppSession& session = SessionScope::of(context);
        const Phase phase = session.phase;
        ui::ViewPtr screen = phaseScreen(phase)->withKey(ui::Key(krv_app::phaseKey(phase)));
        return UpdateHost{
            .offer = &session.updateOffer,
            .videoScreens = &kit::videoScreens(),
            .actionsFor = [this](const AppUpdate& offer) { return updateActions(offer); },
            .child = ui::DecoratedBox{
                .decoration = {.color = QColor::fromRgba(kSurface)},
                .child = ui::AnimatedSwitcher{.duration = krv_app::phaseFade, .child = screen},
            },
        };
    }

    // The downloader of the update prompt and the clean-ups, made at first need.
    std::shared_ptr<UpdateDownloader> downloader() {
        if (!_loader) {
            // Without an application-support folder there is no updates folder: nothing is
            // downloaded (and nothing lands at the file system's root).
            const QString support = fs::appSupportDir();
            _loader = std::make_shared<UpdateDownloader>(support.isEmpty() ? QString() : support + QStringLiteral("/updates"));
            _loader->requestTimeout = std::chrono::seconds(20);
            _loader->idleTimeout = std::chrono::seconds(30);
        }
        return _loader;
    }

    // What the update prompt can do for an offer; files of other versions are cleaned up.
    UpdateActions updateActions(const AppUpdate& offer) {
        std::shared_ptr<UpdateDownloader> loader = downloader();
        async::launch([loader, version = offer.version]() -> QCoro::Task<void> {
            try {
                co_await loader->cleanup(version);
            } catch (...) {
                // Old files stay for the next clean-up.
            }
        }, QStringLiteral("update_cleanup"));
        std::shared_ptr<AppSession> session = SessionScope::shared(context());
        std::weak_ptr<AppSession> weak = session;
        const bool windows = session->platform.appType() == QLatin1String("windows");
        std::shared_ptr<const UpdateInstaller> installer = krv_app::installerFactory()(windows, loader->dir);
        return UpdateActions{
            .downloadFile = [loader, offer, weak](std::function<void(double)> progress) {
                const std::shared_ptr<AppSession> s = weak.lock();
                return downloadUpdate(loader, offer, s ? s->updateFallbackOrigins() : QStringList(), std::move(progress));
            },
            .installer = std::move(installer),
            .onLater = [weak, offer] { return snoozeUpdate(weak, offer); },
            .onContinue = [weak] {
                if (const std::shared_ptr<AppSession> s = weak.lock()) s->updateOffer.setValue(nullptr);
            },
            .manualPermission = session->platform.isFireTv,
            .restartsApp = windows,
            .checkFile = [offer](QString path) { return UpdateDownloader::_verify(std::move(path), offer); },
        };
    }

private:
    void _followPhase(Phase phase) {
        if (_lastPhase == Phase::home && phase != Phase::home) {
            // Leaving home closes every page and dialog above it, after this frame (never
            // inside a build); the update prompt above them stays as it is.
            afterFrameWhileMounted([] {
                if (auto* navigator = TvKeys::rootNavigator().currentState<ui::NavigatorState>()) nav::closePages(*navigator, update::shownPrompt());
            });
        }
        _lastPhase = phase;
    }

    static ui::ViewPtr phaseScreen(Phase phase) {
        switch (phase) {
        case Phase::boot: return BootScreen{};
        case Phase::network:
        case Phase::listIssue: return IssueScreen{};
        case Phase::entry: return EntryScreen{};
        case Phase::home: return HomeScreen{};
        }
        return BootScreen{};
    }

    void onLifecycle(ui::AppLifecycleState s) {
        if (!mounted()) return;
        AppSession& session = SessionScope::read(context());
        switch (s) {
        case ui::AppLifecycleState::resumed: session.onForeground(); break;
        case ui::AppLifecycleState::paused:
        case ui::AppLifecycleState::hidden: session.onBackground(); break;
        case ui::AppLifecycleState::inactive:
        case ui::AppLifecycleState::detached: break;
        }
    }

    std::optional<Phase> _lastPhase;
    std::weak_ptr<AppSession> _session;
    std::shared_ptr<UpdateDownloader> _loader;
    ui::ListenerId _lifecycle = 0;
};

std::unique_ptr<ui::StateBase> Root::createState() const { return std::make_unique<RootState>(); }

class KrvAppState final : public ui::State<KrvApp> {
public:
    void onCreate() override {
        _lang = Strings::lang().addListener([this] { rebuildAll(); });
        // The application's key bindings and the Back action, for every page of the window.
        ui::FocusManager& keys = ui::ViewHost::of(context()).focusManager();
        keys.setDefaultShortcuts(TvKeys::shortcutsFor());
        keys.defaultActions().merge(TvKeys::actions());
    }
    void dispose() override { Strings::lang().removeListener(_lang); }

    ui::ViewPtr build(ui::BuildContext&) override {
        const KrvApp& app = view();
        return SessionScope{
            .session = app.session,
            .child = AfterFrameScope{.child = KrvEnv{
                .tv = app.tv,
                .child = KrvCanvas{.child = ui::Navigator{
                    .key = TvKeys::rootNavigator(),
                    .initialRoute = [] { return std::make_shared<ui::PageRoute>([](ui::BuildContext&) -> ui::ViewPtr { return Root{}; }); },
                    .observers = {&nav::pageRoutes()},
                }},
            }},
        };
    }

private:
    // A new language: every view builds again with its texts; states and pages stay.
    void rebuildAll() {
        if (!mounted()) return;
        context().visitDescendants([](ui::Element& e) {
            e.markNeedsBuild();
            return true;
        });
    }

    ui::ListenerId _lang = 0;
};

}  // namespace

std::unique_ptr<ui::StateBase> KrvApp::createState() const { return std::make_unique<KrvAppState>(); }
