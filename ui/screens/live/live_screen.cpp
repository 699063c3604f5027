// The live page's state: creation and disposal, covering pages and the background, entry,
// and the build step that stacks the browsing page, the video window, the display and the
// typed number.
#include "ui/screens/live/live_screen.h"

#include "platform/async/async.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/route.h"
#include "platform/ui/ui.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/video_screens.h"
#include "ui/player/playback.h"
#include "ui/player/vod_warm.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

using namespace live::detail;

// Keeps a live channel playing while its page is in view and lays the page out around the picture.
// The first build picks a category and fills the list of shown channels, and after that frame the
// entry step starts either the requested group or the first listed channel. Two flags, one for
// being covered and one for being in the background, decide together whether playback may resume.
// Each stop also moves a shared sequence number on, so a number taken before the stop no longer
// matches.
std::unique_ptr<ui::StateBase> LiveScreen::createState() const { return std::make_unique<LiveScreenState>(); }

// Works out every position from the page size alone, in order, since later values build on earlier
// ones. Below a width of 1200 the video spans the page above the lists; from 1200 up it sits to
// the right of them.
LiveGeometry LiveGeometry::of(double width, double height) {
    LiveGeometry g;
    g.width = width;
    g.height = height;
    g.compact = width < 1200;
    if (g.compact) {
        g.videoWidth = width - 72;
        // Keeps 16:9. A width of 1000 gives a video of 928 by 522, so the lists start at 112 + 522
        // + 24 = 658.
        g.videoHeight = 9 * g.videoWidth / 16;
        g.videoLeft = 36;
        g.videoTop = 112;
        g.categoryWidth = 250;
        g.margin = 36;
        g.headerTop = 28;
        g.listTop = g.videoTop + g.videoHeight + 24;
        g.channelLeft = g.margin + g.categoryWidth + 20;
        g.channelWidth = width - 36 - g.channelLeft;
    } else {
        // At a width of 1920 this gives 648, so the height is 364 and the left edge 1200. At 1200
        // the share would be 405, and the lower bound lifts it to 480.
        g.videoWidth = std::clamp(0.3375 * width, 480.0, 648.0);
        g.videoHeight = 364 * g.videoWidth / 648;
        g.videoLeft = width - 72 - g.videoWidth;
        g.videoTop = height < 1000 ? 120 : 140;
        g.categoryWidth = std::clamp(0.208 * width, 300.0, 400.0);
        g.margin = 72;
        g.headerTop = 44;
        g.listTop = g.videoTop;
        g.channelLeft = g.margin + g.categoryWidth + 32;
        // The channel column takes what is left between the categories and the video. At a width
        // of 1200 that is 648 - 32 - 404 = 212.
        g.channelWidth = g.videoLeft - 32 - g.channelLeft;
    }
    return g;
}

void LiveScreenState::onCreate() {
    // A count rather than a flag, paired with the decrement in dispose, so overlapping video
    // screens don't clear each other's mark.
    kit::videoScreens().setValue(kit::videoScreens().value() + 1);
    async::start(VodWarm::drop(), QStringLiteral("live: drop warm player"));
    // The observer holds a weak reference, so being registered doesn't keep the state alive.
    std::weak_ptr<LiveScreenState> w = weak();
    lifecycleId = ui::Lifecycle::instance().addObserver([w](ui::AppLifecycleState s) {
        if (auto self = w.lock()) self->onLifecycle(s);
    });
    // Must come before the player is made, which reads the video mode from the session's
    // preferences.
    _session = SessionScope::shared(context());
    _p = playback::newLivePlayer(_session->prefs->videoMode());
    subscribePlayer();
    playStartedAt = Clock::current().now();
    // Waits for the first frame because the entry step reads shownChannels, which build fills.
    afterFrameWhileMounted([this] { _openInitial(); });
}

void LiveScreenState::onDependenciesChanged() {
    _session = SessionScope::shared(context());
    ui::Route* route = ui::RouteScope::of(context());
    // This can run many times for the same route, so the subscription changes only when the route
    // does. The old one is dropped first, and a route that isn't a page leaves pageRoute null.
    if (route != pageRoute) {
        if (pageRoute) nav::pageRoutes().unsubscribe(this);
        pageRoute = nullptr;
        if (route && route->isPageRoute()) {
            nav::pageRoutes().subscribe(this, route);
            pageRoute = route;
        }
    }
}

void LiveScreenState::dispose() {
    kit::videoScreens().setValue(kit::videoScreens().value() - 1);
    std::weak_ptr<AppSession> session = _session;
    // Listeners are told after the frame, not in the middle of teardown. The weak reference lets
    // the session go away in the meantime.
    kit::afterFrame([session] {
        if (auto s = session.lock()) s->notifyListeners();
    });
    if (pageRoute) nav::pageRoutes().unsubscribe(this);
    pageRoute = nullptr;
    ui::Lifecycle::instance().removeObserver(lifecycleId);
    for (auto& s : subscriptions) s.cancel();
    subscriptions.clear();
    for (Timer* t : {&searchDebounce, &rowFocusDebounce, &catFocusDebounce, &previewTimer, &zapTimer, &openWatchdog,
                     &slowCheckTimer, &stallPoll, &stableTimer, &capTimer, &osdTimer, &digitTimer, &stallTimer,
                     &errorGrace, &netWaitTimer})
        t->cancel();
    ++openSeq;
    for (auto& [key, node] : categoryNodes) {
        node->detach();
        node->dispose();
    }
    screenNode.dispose();
    for (auto& [key, node] : rowNodes) {
        node->detach();
        node->dispose();
    }
    // Lets go of this state's hold on the video output before the player it was made from starts
    // its disposal.
    _vcMemo.reset();
    if (_p) async::start(_p->dispose(), QStringLiteral("live: dispose player"));
}

PlaybackTuning& LiveScreenState::_tune() {
    // The tuning is read on first use and then kept, so a later change of video mode doesn't alter
    // it here. Callers get a reference to the kept copy.
    if (!_tuneMemo) _tuneMemo = playback::tuningFor(_session->prefs->videoMode(), true);
    return *_tuneMemo;
}

std::shared_ptr<VideoOutput> LiveScreenState::_vc() {
    if (!_vcMemo) _vcMemo = playback::tunedController(_p, _tune());
    return _vcMemo;
}

const QStringList& LiveScreenState::_recentIds() {
    if (!_recentMemo) _recentMemo = _session->prefs->recentsLive();
    return *_recentMemo;
}

VideoFit& LiveScreenState::_fit() {
    if (!_fitMemo) _fitMemo = _session->prefs->videoFit();
    return *_fitMemo;
}

void LiveScreenState::log(const QString& text) { _session->log.add(QStringLiteral("player_error"), text, std::nullopt, QStringLiteral("live")); }

void LiveScreenState::onLifecycle(ui::AppLifecycleState state) {
    using S = ui::AppLifecycleState;
    if (state == S::paused || state == S::hidden) {
        // Paused and hidden may both arrive on the way out; the flag makes the second one do
        // nothing.
        if (background) return;
        background = true;
        netWaitTimer.cancel();
        hadPicture = false;
        started = false;
        ++openSeq;
        for (Timer* t : {&openWatchdog, &slowCheckTimer, &stableTimer, &stallTimer}) t->cancel();
        async::start(_p->stop(), QStringLiteral("live: stop"));
        if (mounted()) setState();
    } else if (state == S::resumed) {
        if (!background) return;
        background = false;
        // If another page still covers this one, playback stays stopped and onUncovered resumes it
        // later. That method checks the background flag in the same way, so the order in which the
        // two clear doesn't matter.
        if (!away) _resumeChannel();
    }
}

void LiveScreenState::onCovered() {
    away = true;
    _cancelZap();
    netWaitTimer.cancel();
    ++openSeq;
    for (Timer* t : {&openWatchdog, &slowCheckTimer, &stallPoll, &stableTimer, &stallTimer}) t->cancel();
    async::start(_p->stop(), QStringLiteral("live: stop"));
    if (mounted()) setState([this] {
            hadPicture = false;
            started = false;
        });
}

void LiveScreenState::onUncovered() {
    away = false;
    if (!background) _resumeChannel();
}

void LiveScreenState::_openInitial() {
    if (!mounted()) return;
    const std::optional<QString>& key = view().groupKey;
    // Without a requested group the first shown channel plays, unless one is already current. An
    // empty list starts nothing.
    if (!key) {
        if (!shownChannels.empty() && !current) _play(shownChannels.front());
        return;
    }
    // Holding the build here keeps the groups being looped over valid, even if the calls below
    // lead to a newer build.
    std::shared_ptr<const LiveBuild> build = _s().liveBuild();
    for (const auto& [catId, groups] : build->byCategory) {
        for (const LiveGroup& g : groups) {
            // The first category holding the key wins when a group is listed in several. If none
            // holds it, the loops end without starting a channel.
            if (g.key != *key) continue;
            setState([&] {
                category = catId;
                categoryChosen = true;
            });
            _play(g);
            // The row can take focus only once the newly chosen category has been laid out, hence
            // the wait for a frame. The group is captured by copy because it is used after this
            // loop has ended.
            afterFrameWhileMounted([this, g] { _focusRow(g); });
            return;
        }
    }
}

ui::ViewPtr LiveScreenState::build(ui::BuildContext& context) {
    AppSession& s = SessionScope::of(context);
    if (!s.catalog) return ui::SizedBox{};
    const Catalog& catalog = *s.catalog;
    // The channels listed last point into the build held so far: it stays alive until they
    // are listed again from the new one.
    const std::shared_ptr<const LiveBuild> previous = std::exchange(heldBuild, s.liveBuild());
    const LiveBuild& lb = *heldBuild;
    const std::vector<Category> cats = _cats(s, catalog);
    // Chosen only while there is none, so rebuilds keep the viewer's category. The lines below
    // rely on it being set.
    if (!category) category = _initialCat(s, catalog, lb);
    shownChannels = _channels(s, catalog, lb, *category);
    const QString title = _title(cats);
    // The playing channel comes first, then infoTarget, then the first shown channel; with none of
    // these the target stays empty and no guide data is requested.
    std::optional<LiveGroup> target = current ? current : infoTarget ? infoTarget
                                                  : shownChannels.empty() ? std::nullopt
                                                                          : std::optional<LiveGroup>(shownChannels.front());
    previewStreamId = target ? std::optional<QString>(target->best().streamId) : std::nullopt;
    if (target) _wantEpg(*target);

    std::weak_ptr<LiveScreenState> w = weak();
    const QString key = *category;
    // Layout can run again without a new build, for instance on a resize, so the builder keeps
    // copies of the values and only a weak hold on the state.
    ui::ViewPtr layout = ui::LayoutBuilder{.builder = [w, cats, key, title, target](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::ViewPtr {
        auto self = w.lock();
        // The catalog is checked again because it may have gone since build ran.
        if (!self || !self->_session->catalog) return ui::SizedBox{};
        AppSession& s = *self->_session;
        const LiveGeometry geo = LiveGeometry::of(c.maxWidth, c.maxHeight);
        ui::Views layers;
        ui::ViewPtr page = self->_page(s, *s.catalog, *self->heldBuild, cats, key, geo, title, target);
        // In full screen the page stays in the tree beneath the video but can't take focus, so
        // keys don't land on hidden rows.
        layers.push_back(ui::Positioned::fill(ui::ExcludeFocus{.excluding = self->fullScreen, .child = page}));
        // The video window is the second layer in both modes, so entering full screen doesn't move
        // its place in the stack. The display and the typed number are added after it and so draw
        // on top.
        layers.push_back(self->_videoWindow(geo));
        if (self->fullScreen) layers.push_back(ui::Positioned::fill(self->_osdView(s, title)));
        if (!self->typedDigits.isEmpty()) layers.push_back(self->_digitsBox());
        return ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)};
    }};
    // This node sees keys that its descendants leave unhandled, but skipTraversal keeps it from
    // being a stop when focus moves.
    ui::ViewPtr screen = ui::Focus{.node = &screenNode,
                                   .debugLabel = QStringLiteral("live"),
                                   .skipTraversal = true,
                                   .onKey = [w](ui::FocusNode&, const ui::KeyEvent& e) {
                                       auto self = w.lock();
                                       return self ? self->_onKey(e) : ui::KeyResult::ignored;
                                   },
                                   .child = layout};
    return ui::keyed("live-screen", ui::PopGuard{.canPop = [w] {
                                                     auto self = w.lock();
                                                     // Once the state is gone nothing holds the page
                                                     // back, so leaving is allowed.
                                                     return !self || self->_backGuard();
                                                 },
                                                 .child = screen});
}
