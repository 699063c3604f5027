#pragma once
// The live television page: a category column, the channels of the chosen category with a
// search, a preview window with the channel's short guide beside it, and a full-screen face
// with an on-screen display, zapping, typed channel numbers and quality families.
//
// One player belongs to the page. Playing a channel turns it into a plan of candidate
// addresses (its quality variants in the preferred order, each in the URL forms the stream
// format allows, the form that last worked on the server first) and walks it: a candidate
// that has not started within 12 s, or 4 s after its first error, gives way to the route the
// panel offers (once per play), then to the next candidate, then to the failure layer. A
// started stream that stalls for 20 s or ends is reopened within a 60 s budget per run of
// reconnects. Every asynchronous continuation and four of the timers carry the open
// generation (openSeq) and do nothing once a newer open, a failure, a covering page or the
// background has moved it on.
//
// The state's members are split by concern over live_engine.cpp (playback), live_lists.cpp
// (categories, channel rows, search, browsing keys), live_full.cpp (video window, full
// screen, display, zapping, digits, quality) and live_guide.cpp (short guide queue, preview
// information).
#include "app/app_session.h"
#include "core/catalog/epg.h"
#include "core/catalog/live_groups.h"
#include "core/catalog/live_url.h"
#include "core/catalog/playback_tuning.h"
#include "core/catalog/video_fit.h"
#include "platform/clock/clock.h"
#include "platform/media/event_stream.h"
#include "platform/media/media_player.h"
#include "platform/media/video_output.h"
#include "platform/ui/focus_node.h"
#include "platform/ui/key_event.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/state.h"
#include "platform/ui/text_editing_controller.h"
#include "platform/ui/view.h"
#include "ui/player/open_fence.h"
#include "ui/player/route_once.h"
#include "ui/player/timer_group.h"

#include <QDateTime>
#include <compare>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct LiveScreen {
    ui::Key key;
    // The LiveGroup::key of the channel to play on entry; none plays the first listed one.
    std::optional<QString> groupKey;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace live::detail {

inline constexpr std::chrono::milliseconds kOpenWatchdog{12000}, kErrorGrace{4000}, kStall{20000}, kCap{60000},
    kStable{60000}, kSlowCheck{30000}, kStallPoll{60000}, kNetWait{3000};
inline constexpr std::chrono::milliseconds kSearchDebounce{400}, kCatFocusDebounce{350}, kRowFocusDebounce{220},
    kPreviewDelay{450};
inline constexpr std::chrono::milliseconds kZap{400}, kOsd{5000}, kDigits{1500};
inline constexpr int kRowPitch = 100, kCatPitch = 68, kSearchCap = 300;
// Row focus nodes kept before those of rows no longer built are dropped: a screen's rows with
// the list's margin, and room for the rows a jump builds.
inline constexpr int kRowNodesKept = 48;
inline constexpr int kGuideQueueCap = 30, kGuideInFlight = 3;
inline constexpr qint64 kGuideFreshMs = 600'000;

// The page geometry of one window size (design-canvas units).
struct LiveGeometry {
    bool compact = false;
    double width = 0, height = 0;  // the page's
    // The preview window.
    double videoWidth = 0, videoHeight = 0, videoLeft = 0, videoTop = 0;
    // The page's side margin, where the category column starts; the category and channel
    // columns, which start at listTop.
    double margin = 0, categoryWidth = 0, channelLeft = 0, channelWidth = 0, listTop = 0;
    double headerTop = 0;
    static LiveGeometry of(double width, double height);
};

struct GuideEntry {
    qint64 at = 0;  // ms since the epoch
    std::vector<EpgItem> items;
};
struct GuideFailure {
    qint64 at = 0;
    int n = 0;
};

// The ids the short guide queue wants: the bounded, de-duplicated queue, the running requests,
// the cache and the back-off, and the pick of the next id. Plain data so it can be tested.
struct GuideBook {
    std::map<QString, GuideEntry> cache;
    std::set<QString> inFlight;
    std::vector<QString> queue;
    std::map<QString, GuideFailure> failures;
    // Queues the id when it needs a request at nowMs; true when it was queued.
    bool want(const QString& id, qint64 nowMs);
    // The id to request next (the preview's when queued, else the newest), taken out of the
    // queue; none when the queue is empty or kGuideInFlight requests run.
    std::optional<QString> take(const std::optional<QString>& preview);
    static qint64 backoffMs(int failures);
};

// Channels listed by the page, read like a vector of channels but pointing into the build
// they were listed from: a category of 10,000 channels is listed without copying it. The
// build must outlive the list (the state holds it in heldBuild).
class ChannelList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = LiveGroup;
        using difference_type = std::ptrdiff_t;
        using pointer = const LiveGroup*;
        using reference = const LiveGroup&;
        const_iterator() = default;
        explicit const_iterator(const LiveGroup* const* at) : _at(at) {}
        reference operator*() const { return **_at; }
        pointer operator->() const { return *_at; }
        reference operator[](difference_type n) const { return *_at[n]; }
        const_iterator& operator++() { return ++_at, *this; }
        const_iterator operator++(int) { return const_iterator(_at++); }
        const_iterator& operator--() { return --_at, *this; }
        const_iterator operator--(int) { return const_iterator(_at--); }
        const_iterator& operator+=(difference_type n) { return _at += n, *this; }
        const_iterator& operator-=(difference_type n) { return _at -= n, *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a._at - b._at; }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        const LiveGroup* const* _at = nullptr;
    };
    void push_back(const LiveGroup& g) { _items.push_back(&g); }
    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const LiveGroup& operator[](std::size_t i) const { return *_items[i]; }
    const LiveGroup& at(std::size_t i) const { return *_items.at(i); }
    const LiveGroup& front() const { return *_items.front(); }
    const LiveGroup& back() const { return *_items.back(); }
    const_iterator begin() const { return const_iterator(_items.data()); }
    const_iterator end() const { return const_iterator(_items.data() + _items.size()); }
    // Copies of the channels.
    std::vector<LiveGroup> copies() const { return {begin(), end()}; }

private:
    std::vector<const LiveGroup*> _items;
};

// Asks for a short guide each time it is built anew or rebuilt: a guide gone stale, or past
// its back-off, is asked for again at the next rebuild, and never from inside a build.
struct GuideWant {
    ui::Key key;
    std::function<void()> want;
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};

// The logo of a channel, or its initials while there is none or it fails to load.
ui::ViewPtr channelLogo(const LiveGroup& g, double side, double radius, int decodeWidth, double fallbackSize);

class LiveScreenState final : public ui::State<LiveScreen>, public ui::RouteAware {
    // The page's timers stop by concern: those of one open (they carry its generation or die
    // with it), of a run of reconnects (it outlives the run's opens), of the lists and of the
    // full-screen face. Declared first: every timer below names its group.
    TimerGroup openTimers, runTimers, listTimers, fullTimers;

public:
    // ---- lifecycle (live_screen.cpp)
    void onCreate() override;
    void onDependenciesChanged() override;
    void dispose() override;
    ui::ViewPtr build(ui::BuildContext& context) override;
    void didPushNext() override { onCovered(); }
    void didPopNext() override { onUncovered(); }

    // What the tests and benchmarks read and drive; everything else is the page's own.
    // ---- player and playback
    std::shared_ptr<MediaPlayer> _p;
    std::shared_ptr<VideoOutput> _vcMemo;
    std::optional<LiveGroup> current;
    std::optional<LiveVariant> currentVariant;
    std::vector<LiveCandidate> candidates;
    std::vector<LiveVariant> candidateVariants;
    int candidateIndex = 0;
    OpenFence openSeq;
    bool started = false, buffering = false, failed = false;
    QString lastError;
    bool reconnecting = false;
    int reconnects = 0;
    RouteOnce routeChange;  // the route change of the current try
    QString refusal;
    bool away = false, background = false;
    TimerGroup::Member errorGrace{openTimers}, stallTimer{openTimers};
    int opens = 0;  // player opens issued by this page
    void _play(const LiveGroup& group, std::optional<LiveVariant> v = std::nullopt);

    // ---- lists and search
    std::optional<QString> category;
    bool categoryChosen = false;
    QString query;
    std::map<QString, std::unique_ptr<ui::FocusNode>> rowNodes;
    ui::ScrollController channelScroll;
    ChannelList shownChannels;
    TimerGroup::Member catFocusDebounce{listTimers};
    std::vector<Category> _cats(AppSession& s, const Catalog& catalog);
    ChannelList _channels(AppSession& s, const Catalog& catalog, const LiveBuild& build, const QString& key);
    QStringList _catKeys(const std::vector<Category>& cats) const;
    ui::FocusNode* _catNode(const QString& key);
    QCoro::Task<void> _selectCat(QString key, bool adult = false);
    void _focusCat(const QString& key, bool adult);
    void _runSearch(const QString& text);
    void _focusRow(const LiveGroup& g);
    void _activateChannel(const LiveGroup& g);

    // ---- full screen
    bool fullScreen = false, osdVisible = false;
    int barIndex = -1;
    QString typedDigits;
    std::optional<LiveGroup> zapTarget;
    void _enterFull();
    void _exitFull();
    bool _backGuard();
    void _showOsd();
    std::vector<LiveFamily> _families();
    void _pickFamily(int k);
    void _runBarAction(const QString& name);
    VideoFit& _fit();

    // ---- short guide
    GuideBook guide;
    std::optional<QString> previewStreamId;
    const std::vector<EpgItem>& _guide(const LiveGroup& g) const;

private:
    struct Steps;  // the engine's continuations (live_engine.cpp)

    // ---- set-up (live_screen.cpp)
    std::shared_ptr<AppSession> _session;
    std::optional<PlaybackTuning> _tuneMemo;
    bool _tunedDone = false;  // the tuning has been applied
    bool _tuneStarted = false;
    std::function<void()> _pendingOpen;  // the open waiting for the tuning
    std::vector<media::Subscription> subscriptions;
    ui::ListenerId lifecycleId = 0;
    ui::Route* pageRoute = nullptr;
    void onLifecycle(ui::AppLifecycleState state);
    void onCovered();
    void onUncovered();
    void _openInitial();
    AppSession& _s() { return *_session; }
    PlaybackTuning& _tune();
    std::shared_ptr<VideoOutput> _vc();
    const QStringList& _recentIds();
    std::shared_ptr<LiveScreenState> self() { return std::static_pointer_cast<LiveScreenState>(keepAlive()); }
    std::weak_ptr<LiveScreenState> weak() { return self(); }
    void log(const QString& text);

    // ---- engine (live_engine.cpp)
    bool hadPicture = false, failing = false;
    std::optional<bool> failOnline;
    bool capReached = false;
    bool refusalAsked = false;
    int tryRound = 0;
    QDateTime playStartedAt;
    TimerGroup::Member openWatchdog{openTimers}, stableTimer{openTimers}, slowCheckTimer{openTimers}, stallPoll{openTimers},
        netWaitTimer{openTimers};
    TimerGroup::Member capTimer{runTimers};
    // The open generation whose player open was issued, and the one whose positions count:
    // until the player has reset its position for the new open, a position is the old
    // stream's and never starts the new one.
    int issuedSeq = -1, positionSeq = -1;
    void _openCandidate();
    void _nextCandidate();
    void _onStarted();
    void _onBuffering(bool b);
    void _recover(const QString& why);
    void _armCap();
    void _armStable();
    void _armStallPoll();
    void _askRefusal(int round, QString url);
    void _fail(const QString& reason);
    void _waitForNetwork();
    void _resumeChannel();
    void _reopen();
    void _restartTries();
    // Stops the play where it stands (a covering page, the background): the open and its
    // timers stand down, the player stops.
    void _standDown();
    void subscribePlayer();
    bool openAlive(int seq) const;

    // ---- recents
    std::optional<QStringList> _recentMemo;
    QStringList sessionRecents;

    // ---- lists and search (live_lists.cpp)
    QString categoryFilter;
    ui::TextEditingController categorySearch, channelSearch;
    std::optional<QString> pendingCategory;
    std::optional<LiveGroup> infoTarget;
    std::map<QString, std::unique_ptr<ui::FocusNode>> categoryNodes;
    bool rowNodeSweep = false;  // a drop of the nodes of rows no longer built waits for the frame
    ui::ScrollController categoryScroll;
    TimerGroup::Member searchDebounce{listTimers}, rowFocusDebounce{listTimers}, previewTimer{listTimers};
    std::shared_ptr<const LiveBuild> heldBuild;  // keeps shownChannels' build alive
    // The channel of the preview: the current one, else the one looked at, else the first
    // listed.
    std::optional<LiveGroup> previewTarget;
    // The searched names of foldedFor (live_groups::foldedNames), folded at its first search.
    std::weak_ptr<const LiveBuild> foldedFor;
    std::vector<QString> foldedNames;
    // Lists the chosen category (the first one worth showing until one is chosen) from the
    // session's newest build: at entry, at each notice of the session, and when the category,
    // the search or the recents change. The build step only reads what it listed.
    void _relist();
    // Aims the preview at its channel again, once the current channel, the channel looked at
    // or the list changed.
    void _aimPreview();
    QString _initialCat(AppSession& s, const Catalog& catalog, const LiveBuild& build);
    const std::vector<QString>& _foldedNames(const LiveBuild& build);
    ChannelList _byIds(const QStringList& ids, const LiveBuild& build, const std::function<bool(const LiveGroup&)>& test);
    bool _allowed(AppSession& s, const Catalog& catalog, const LiveGroup& g);
    ui::ViewPtr _page(AppSession& s, const Catalog& catalog, const LiveBuild& build, const std::vector<Category>& cats,
                      const QString& key, const LiveGeometry& geo, const QString& title, const std::optional<LiveGroup>& target);
    ui::ViewPtr _categoryColumn(AppSession& s, const Catalog& catalog, const LiveBuild& build, const std::vector<Category>& cats);
    ui::ViewPtr _channelColumn(AppSession& s, const QString& title);
    ui::FocusNode* _rowNode(const LiveGroup& g);
    void _dropUnbuiltRowNodes();
    ui::KeyResult _catsKey(const ui::KeyEvent& e);
    ui::KeyResult _channelsKey(const ui::KeyEvent& e, const QStringList& catKeys);
    void _focusSomething();
    void _previewOnStop(const LiveGroup& g);
    QString _title(const std::vector<Category>& cats) const;

    // ---- full screen (live_full.cpp)
    ui::FocusNode screenNode{QStringLiteral("live")};
    std::optional<VideoFit> _fitMemo;
    TimerGroup::Member zapTimer{fullTimers}, osdTimer{fullTimers}, digitTimer{fullTimers};
    quint64 frameNo = 0;
    ui::ViewPtr _videoWindow(const LiveGeometry& geo);
    ui::ViewPtr _digitsBox();
    ui::KeyResult _onKey(const ui::KeyEvent& e);
    void _zap(int step);
    void _cancelZap();
    void _typeDigit(int d);
    void _commitDigits();
    void _armOsd();
    QStringList _barActions();
    ui::ViewPtr _barButton(int index, const QString& name);
    void _cycleFit();
    QCoro::Task<void> _openResolution();
    QCoro::Task<void> _openExternal();
    ui::ViewPtr _osdView(AppSession& s, const QString& title);
    ui::ViewPtr _qualityRow(const std::vector<LiveFamily>& families, int playing);

    // ---- short guide (live_guide.cpp)
    // Told of each answer that the preview and the full-screen face do not show: the rows
    // follow it on their own, so a scroll's stream of answers rebuilds a row, not the page.
    ui::ChangeNotifier guideAnswered;
    bool pumpScheduled = false;
    void _wantEpg(const LiveGroup& g);
    void _pumpEpg();
    QCoro::Task<void> _fetchEpg(QString id);
    bool _epgBusy(const LiveGroup& g) const;
    ui::ViewPtr _previewInfo(AppSession& s, const LiveGroup& target, bool favourite, bool compact);
};

}  // namespace live::detail
