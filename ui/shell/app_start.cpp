#include "ui/shell/app_start.h"

#include "app/prefs.h"
#include "core/catalog/catalog.h"
#include "core/catalog/list_sync.h"
#include "platform/async/async.h"
#include "platform/clock/timeline.h"
#include "platform/fs/fs.h"
#include "platform/media/media_log.h"
#include "platform/media/media_player.h"
#include "platform/system/system.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keyboard.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/content.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/strings.h"
#include "ui/kit/video_screens.h"
#include "ui/shell/krv_app.h"

#include <cstdio>

namespace app_start {

namespace {
void note(const Steps& steps, const char* step) {
    if (steps.trace) steps.trace->push_back(QString::fromLatin1(step));
}

catalog::WatchedCount watched(ui::ValueNotifier<int>& count) {
    return {.value = [&count] { return count.value(); },
            .listen = [&count](std::function<void()> fn) {
                const ui::ListenerId id = count.addListener(std::move(fn));
                return std::function<void()>([&count, id] { count.removeListener(id); });
            }};
}

// libmpv's own errors and the media layer's warnings are worth seeing where the program runs,
// its chatter is not. None of them is an event of the log: a failed playback reaches it from
// the screen that played, and the engine's many lines would take the 30 places and the upload.
void wireMediaLog(AppLog& log) {
    media_log::setSink([&log](const QString& level, const QString& prefix, const QString& text) {
        if (level != QLatin1String("fatal") && level != QLatin1String("error") && level != QLatin1String("warn")) return;
        log.local(prefix + QStringLiteral(": ") + text);
    });
}
}  // namespace

ui::ViewPtr engineFailurePage() {
    // Fixed texts in both languages: the preferences (and so the language) are not loaded yet.
    const auto close = [] { sys::exitProgram(1); };
    const ui::TextStyle line{.size = 34, .weight = 600, .color = QColor(Qt::white)};
    const ui::TextStyle second{.size = 26, .weight = 500, .color = QColor(0xFF9AA3B2)};
    ui::ViewPtr button = ui::GestureDetector{
        .onTap = close,
        .child = ui::Container{
            .decoration = ui::BoxDecoration{.color = QColor(Qt::white), .radius = ui::BorderRadius::all(38)},
            .height = 76,
            .padding = ui::Insets::symmetric(44, 0),
            .alignment = ui::Alignment::center(),
            .child = ui::Text{.text = QStringLiteral("Fechar \u00B7 Close"),
                              .style = {.size = 25, .weight = 700, .color = QColor(0xFF0A0C10)}},
        },
    };
    return ui::keyed("engine-failure", KrvCanvas{.child =
        ui::Focus{
            .autofocus = true,
            .onKey = [close](ui::FocusNode&, const ui::KeyEvent& e) {
                if (e.phase != ui::KeyPhase::down) return ui::KeyResult::ignored;
                switch (e.key) {
                case ui::LogicalKey::select:
                case ui::LogicalKey::enter:
                case ui::LogicalKey::numpadEnter:
                case ui::LogicalKey::gameButtonA:
                case ui::LogicalKey::escape:
                case ui::LogicalKey::goBack: close(); return ui::KeyResult::handled;
                default: return ui::KeyResult::ignored;
                }
            },
            .child = ui::Container{
                .decoration = ui::BoxDecoration{.color = QColor(0xFF0A0C10)},
                .child = ui::Center{.child = ui::Column{
                    .mainAxisSize = ui::MainAxisSize::min,
                    .gap = 20,
                    .children = {
                        ui::Text{.text = QStringLiteral("N\u00E3o foi poss\u00EDvel iniciar o reprodutor de v\u00EDdeo."), .style = line},
                        ui::Text{.text = QStringLiteral("The video player could not start."), .style = second},
                        ui::SizedBox{.height = 28},
                        ui::Center{.child = button},
                    },
                }},
            },
        }});
}

QString cacheRootFor(const QString& supportDir) {
    return supportDir.isEmpty() ? QString() : supportDir + QStringLiteral("/lists");
}

Steps Steps::real() {
    Steps s;
    s.initEngine = [] { MediaPlayer::initEngine(); };
    s.loadPrefs = [] { return AppPrefs::load(); };
    s.loadPlatform = [] { return PlatformInfo::load(); };
    s.supportDir = [] {
        try {
            return fs::appSupportDir();
        } catch (...) {
            return QString();
        }
    };
    s.startSession = [](std::shared_ptr<AppSession> session) {
        async::start(session->start(), QStringLiteral("session_start"));
    };
    return s;
}

QCoro::Task<Started> start(AppLog& log, Steps steps) {
    Started out;
    // The toolkit needs no binding step of its own: the application object exists.
    note(steps, "toolkit");
    app_log::setDebugPrinter([](const QString&) {});
    note(steps, "debug_print");
    app_log::installErrorHooks(log);
    // Leaving through the exit question runs the exit hooks (the store and the log are
    // written) before the event loop ends.
    kit::setExitAction([] { sys::exitProgram(0); });
    note(steps, "error_hooks");
    try {
        steps.initEngine();
    } catch (...) {
        // The guarded zone's own report: the error reaches the log, start-up stops here.
        log.addError(std::current_exception());
        log.persist();
        std::fprintf(stderr, "korvane: the media engine could not start: %s\n", qPrintable(async::describeCurrentException()));
        note(steps, "engine_failed");
        out.engineFailed = true;
        if (steps.show) steps.show(engineFailurePage());
        co_return out;
    }
    wireMediaLog(log);
    timeline::mark("engine");
    note(steps, "engine");
    ui::platform_services::setPreferredOrientations(QStringLiteral("landscapeLeft,landscapeRight"));
    note(steps, "orientation");
    ui::platform_services::setImmersive(true);
    note(steps, "immersive");
    auto prefsTask = steps.loadPrefs();
    out.prefs = co_await std::move(prefsTask);
    note(steps, "prefs");
    auto platformTask = steps.loadPlatform();
    const PlatformInfo platform = co_await std::move(platformTask);
    note(steps, "platform");
    QString support;
    try {
        support = steps.supportDir ? steps.supportDir() : QString();
    } catch (...) {
        support.clear();
    }
    out.cacheRoot = cacheRootFor(support);
    note(steps, "cache_root");
    Strings::lang().setValue(out.prefs->lang());
    note(steps, "lang");
    Strings::tv = platform.isTv;
    note(steps, "tv");
    if (platform.isTv) {
        ui::ImageCache::shared().setMaxCount(400);
        ui::ImageCache::shared().setMaxBytes(48ll << 20);
        note(steps, "image_cache");
    }
    TvKeys::install(platform.isTv);
    tv_keyboard::install();
    note(steps, "keys");
    out.session = AppSession::create(out.cacheRoot, log, platform, out.prefs);
    note(steps, "session");
    // Whatever way the program ends, the store and the log are written first.
    std::weak_ptr<AppPrefs> prefs = out.prefs;
    sys::addExitHook([&log, prefs] {
        log.persist();
        if (auto p = prefs.lock()) p->store().checkpoint();
    });
    // The cache writes nobody awaits end before the program does (a list cache cut short
    // would only be read as missing, but then the next start downloads it all again).
    sys::addExitHook([] { ListSync::finishWrites(std::chrono::seconds(10)); });
    out.session->sync->idleHook = [] {
        return catalog::waitNoVideoKeysIdle(watched(kit::videoScreens()), [] { return TvKeys::sinceLastKey(); });
    };
    note(steps, "idle_hook");
    out.session->onLiveBuildReady = [weak = std::weak_ptr<AppSession>(out.session)](
                                        const std::shared_ptr<const LiveBuild>& build) {
        // Home's channel row finds the panel's channels through an index of the build, which
        // takes a while for a long list: made now, in the boot screen's pause, not in home's
        // first frame.
        auto s = weak.lock();
        if (s && s->catalog) content::homeLiveFromPanel(s->homeLiveChannels(), build, s->catalog->liveCats, s->qualityTags());
    };
    if (steps.show) steps.show(KrvApp{.session = out.session, .tv = platform.isTv});
    note(steps, "show");
    if (steps.startSession) steps.startSession(out.session);
    note(steps, "session_start");
    co_return out;
}

}  // namespace app_start
