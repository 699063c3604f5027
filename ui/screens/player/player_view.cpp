// The player screen's view and input: the layers over the picture, the on-screen controls and
// when they show, the keys, seeking by steps and by scrubbing, play and pause, the track
// sheets and the picture fit.
#include "core/catalog/media_track_label.h"
#include "core/catalog/resolution.h"
#include "core/catalog/subtitle_metadata.h"
#include "platform/async/async.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/video_view.h"
#include "platform/ui/overlay.h"
#include "platform/ui/paragraph.h"
#include "platform/ui/ui.h"
#include "ui/kit/date_text.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_spinner.h"
#include "ui/screens/player/next_up_card.h"
#include "ui/screens/player/player_controls.h"
#include "ui/screens/player/player_screen.h"

#include <set>

using namespace std::chrono_literals;

namespace player_screen::detail {
namespace {

// The original fit leaves the switch and shares the final return, so a value that matches no case
// is also shown whole, with bars where the shapes differ.
ui::BoxFit boxFitOf(VideoFit fit) {
    switch (fit) {
    case VideoFit::zoom: return ui::BoxFit::cover;
    case VideoFit::stretch: return ui::BoxFit::fill;
    case VideoFit::original: break;
    }
    return ui::BoxFit::contain;
}

// The text has no box behind it, so the two dark shadows alone set it apart from a bright picture.
// The wide side insets make long lines wrap well before the edges of the page.
SubtitleStyle subtitleStyle() {
    SubtitleStyle s;
    s.style = kit::t(36, {.height = 1.35, .w = 700});
    s.align = ui::TextAlign::center;
    s.padding = ui::Insets{288, 0, 288, 100};
    s.background = Qt::transparent;
    s.shadows = {TextShadow{QColor(0, 0, 0, 230), {0, 2}, 6}, TextShadow{QColor(0, 0, 0, 230), {0, 0}, 2}};
    return s;
}

ui::ViewPtr shade(double height, bool top) {
    ui::LinearGradient g;
    g.begin = ui::Alignment::topCenter();
    g.end = ui::Alignment::bottomCenter();
    if (top) {
        g.colors = {QColor(0, 0, 0, 230), QColor(0, 0, 0, 153), QColor(0, 0, 0, 0)};
    } else {
        // The middle colour sits at 0.7, so most of the fade happens above the buttons. At the
        // height of 480 used below, the lowest 144 units stay almost evenly dark, going only from
        // alpha 217 to 235.
        g.colors = {QColor(0, 0, 0, 0), QColor(0, 0, 0, 217), QColor(0, 0, 0, 235)};
        g.stops = {0, 0.7, 1};
    }
    return ui::SizedBox{.height = height, .child = ui::DecoratedBox{.decoration = {.gradient = g}}};
}

// One row of a track sheet.
struct SheetRow {
    // Run when the row is tapped. The rows built in _openTracks capture the player and the track
    // by value, so a row stays usable even if the page has moved to another player.
    std::function<QCoro::Task<void>()> apply;
    // Draws the mark, and also decides which row gets the focus when the sheet opens.
    bool checked = false;
    QString label;
};

// Shared by the times row in _osdView and by controlsReach, which measures it. Styling the row
// separately would make the measured height wrong.
const ui::TextStyle kTimeStyle = kit::t(24, {.tabular = true, .w = 700});

// Below this logical width the transport and the pills take two rows.
constexpr double kNarrowWidth = 1200;
// The footer of the controls, from the bottom of the page up: its margin, the row of the
// transport (and, when narrow, the gap and the row of pills), the gap above it, the bar, the
// gap above the bar; the times row tops it.
constexpr double kFooterBottom = 56, kControlsRow = 96, kPillsGap = 16, kPillsRow = 64, kBarGap = 24, kTimesGap = 22;

// How far up from the bottom of the page the controls reach while they show.
double controlsReach(ui::BuildContext& context, bool narrow) {
    // The text is laid out for real because its height depends on the inherited style as well as
    // on kTimeStyle. The fixed parts add up to 56 + 96 + 24 + 22 = 198, or 278 when narrow with
    // the pills' gap and row; the heights of the bar and of the times come on top.
    const ui::ResolvedTextStyle times = ui::DefaultTextStyle::of(context).merge(kTimeStyle).resolve();
    const double timesRow = ui::Paragraph::layout({.runs = {{QStringLiteral("0:00"), times}}})->size().height();
    return kFooterBottom + kControlsRow + (narrow ? kPillsGap + kPillsRow : 0) + kBarGap + ProgressBar::kHeight + kTimesGap +
           timesRow;
}

}  // namespace

// ---- the layers

ui::ViewPtr PlayerScreenState::build(ui::BuildContext&) {
    // Layers are stacked from the picture up: spinner, error, controls, toasts, and last the card
    // of the next episode. An error suppresses both the spinner and the controls, whatever
    // buffering and osdVisible say.
    const bool error = errorShown();
    ui::Views layers;
    layers.push_back(ui::Positioned::fill(VideoView{.key = ui::Key(QStringLiteral("player-video")),
                                                    .player = _p,
                                                    .controller = vc(),
                                                    .fit = boxFitOf(fit()),
                                                    .fill = Qt::black,
                                                    .subtitleStyle = subtitleStyle()}));
    if (buffering && !error)
        layers.push_back(ui::Positioned::fill(ui::Center{.child = V2Spinner{.key = ui::Key(QStringLiteral("player-spinner")),
                                                                            .size = 80, .stroke = 6, .color = C::accent}}));
    if (error) layers.push_back(ui::Positioned::fill(_errorView()));
    const bool controls = osdVisible && !error;
    // The controls stay in the tree while hidden so that they can fade. Being transparent does not
    // disable them, hence the two wrappers: without them, unseen buttons could still take taps and
    // focus.
    layers.push_back(ui::Positioned::fill(ui::IgnorePointer{
        .ignoring = !controls,
        .child = ui::ExcludeFocus{.excluding = !controls,
                                  .child = ui::AnimatedOpacity{.opacity = controls ? 1.0 : 0.0,
                                                               .duration = 160ms,
                                                               .child = ui::LayoutBuilder{.builder = [this](ui::BuildContext&, const ui::BoxConstraints& c) {
                                                                   return _osdView(c.maxWidth);
                                                               }}}}}));
    // The page's toasts, raised above the controls while these show, so they never cover the
    // buttons. Keyed: the layers before it come and go (spinner, error), and a toast shown
    // must stay.
    layers.push_back(ui::keyed("player-toasts", ui::Positioned::fill(ui::IgnorePointer{
        .child = ui::LayoutBuilder{.builder = [this, controls](ui::BuildContext& c, const ui::BoxConstraints& box) -> ui::ViewPtr {
            // Uses the same width test as _osdView, so the lift fits the layout on screen. If the
            // two tests differed, toasts would cover the controls or float too high.
            const double lift = controls ? controlsReach(c, box.maxWidth < kNarrowWidth) : 0;
            return ui::Padding{.padding = ui::Insets{0, 0, 0, lift},
                               .child = ui::Overlay{.key = toastLayer, .child = ui::SizedBox::expand()}};
        }}})));
    // Listens to the position, so the countdown on the card advances without rebuilding the whole
    // page.
    layers.push_back(ui::Positioned::fill(ui::ListenableBuilder{
        .listenable = &position,
        .builder = [this](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
            // No value means that no card is due. nextRequest is read only past this check.
            const std::optional<int> left = _nextLeft();
            if (!left) return ui::SizedBox{};
            const QString label = nextRequest->subtitle.isEmpty() ? nextRequest->title : nextRequest->subtitle;
            ui::ViewPtr card = NextUpCard{.key = ui::Key(QStringLiteral("next-up-card")),
                                          .seconds = *left,
                                          .label = label,
                                          .active = !osdVisible,
                                          .onWatch = [this] { _watchNext(); },
                                          .onDecline = [this] { _declineNext(); },
                                          .onOther = [this] { _showOsd(); }};
            // The card rests 72 above the bottom and slides up by 204 while the controls show,
            // which puts its lower edge at 276. It is active only while the controls are hidden,
            // so the two do not compete for the keys.
            return ui::Stack{.children = {ui::Positioned{.right = 72.0, .bottom = 72.0,
                                                         .child = ui::AnimatedOffset{.offset = QPointF(0, osdVisible ? -204 : 0),
                                                                                     .duration = 160ms,
                                                                                     .child = card}}}};
        }}));

    ui::ViewPtr page = ui::GestureDetector{
        .behavior = ui::HitTestBehavior::opaque,
        .onTap = [this] {
            // A tap hides the controls only once playback is ready. Before that it shows them
            // again and restarts their time.
            if (osdVisible && ready) _hideOsd();
            else _showOsd();
        },
        .child = ui::Container{.decoration = ui::BoxDecoration{.color = QColor(Qt::black)},
                               .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}}};
    // A back press goes through _onBack, whose result says whether the page may close. The page's
    // own focus node is left out of traversal, so arrows do not land on it; _armOsd and _hideOsd
    // focus it by hand when the buttons go away.
    return ui::PopGuard{.key = ui::Key(QStringLiteral("player")),
                        .canPop = [this] { return _onBack(); },
                        .child = ui::Focus{.node = &screenFocus,
                                           .skipTraversal = true,
                                           .onKey = [this](ui::FocusNode& n, const ui::KeyEvent& e) { return _onKey(n, e); },
                                           .child = page}};
}

// Lays out the controls for the given width. The times and the bar follow the position through
// their own listener; the title, the buttons and the pills change only when the page rebuilds.
ui::ViewPtr PlayerScreenState::_osdView(double pageWidth) {
    const bool narrow = pageWidth < kNarrowWidth;
    const double margin = narrow ? 36 : 72;
    const PlayRequest& r = req();

    ui::Views titleLines{ui::Text{.key = ui::Key(QStringLiteral("player-title")),
                                  .text = r.title,
                                  .style = kit::t(44, {.height = 1.1, .spacing = -0.01, .w = 800}),
                                  .maxLines = 1,
                                  .overflow = ui::TextOverflow::ellipsis,
                                  .softWrap = false}};
    // Without a subtitle the gap goes too, so the title does not leave an empty line under it.
    if (!r.subtitle.isEmpty()) {
        titleLines.push_back(ui::SizedBox{.height = 12});
        titleLines.push_back(ui::Text{.key = ui::Key(QStringLiteral("player-subtitle")),
                                      .text = r.subtitle,
                                      .style = kit::t(26, {.color = C::secondary, .height = 1.2}),
                                      .maxLines = 1,
                                      .overflow = ui::TextOverflow::ellipsis,
                                      .softWrap = false});
    }
    ui::ViewPtr header = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                 .children = {ui::Expanded{.child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                              .children = std::move(titleLines)}},
                                              ui::SizedBox{.width = 40},
                                              KrvClock{.timeSize = 34, .dateSize = 22, .stacked = false, .showDate = false}}};

    ui::ViewPtr progress = ui::ListenableBuilder{
        .listenable = &position,
        .builder = [this](ui::BuildContext&, const ui::ViewPtr&) -> ui::ViewPtr {
            // While a seek is pending this is its target, not the playback position, so the bar
            // stays where the viewer put it instead of jumping back.
            const milliseconds shown = _shown();
            const QString at = ready ? DateText::clock(shown) : QStringLiteral("--:--");
            const QString total = duration >= 1ms ? DateText::clock(duration) : QStringLiteral("--:--");
            ui::TextStyle grey = kTimeStyle;
            grey.color = C::muted;
            // An unknown duration gives 0 and avoids a division by zero. Otherwise 30 minutes of
            // 120 give 0.25, and a position past the end is held at 1.
            const double value = duration >= 1ms ? std::clamp(double(shown.count()) / double(duration.count()), 0.0, 1.0) : 0.0;
            return ui::Column{
                .mainAxisSize = ui::MainAxisSize::min,
                .children = {ui::Row{.children = {ui::Text{.key = ui::Key(QStringLiteral("player-pos")), .text = at, .style = kTimeStyle},
                                                  ui::Spacer{},
                                                  ui::Text{.key = ui::Key(QStringLiteral("player-dur")), .text = total, .style = grey}}},
                             ui::SizedBox{.height = kTimesGap},
                             ProgressBar{.key = ui::Key(QStringLiteral("player-bar")),
                                         .value = value,
                                         .onNudge = [this](int s) { _nudge(s); },
                                         .onScrub = [this](double f) { _scrub(f); },
                                         .onScrubEnd = [this] { _scrubEnd(); },
                                         .focusNode = &barFocus}}};
        }};

    // The round buttons step by 30 seconds, while the arrow keys step by 10 when the controls are
    // hidden. playFocus belongs to the middle button, which is where _showOsd puts the focus by
    // default.
    ui::Views transport{RoundCtl{.key = ui::Key(QStringLiteral("player-back30")), .icon = QStringLiteral("back30"),
                                 .onTap = [this] { _nudge(-30); }},
                        RoundCtl{.key = ui::Key(QStringLiteral("player-play")), .icon = playing ? QStringLiteral("pause") : QStringLiteral("play"),
                                 .onTap = [this] { _togglePlay(); }, .big = true, .focusNode = &playFocus, .autofocus = true},
                        RoundCtl{.key = ui::Key(QStringLiteral("player-fwd30")), .icon = QStringLiteral("fwd30"),
                                 .onTap = [this] { _nudge(30); }}};
    if (r.next)
        transport.push_back(RoundCtl{.key = ui::Key(QStringLiteral("player-next")), .icon = QStringLiteral("next"),
                                     .onTap = [this] { _goNext(false); }});
    ui::ViewPtr transportRow = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = 28, .children = std::move(transport)};

    // A snapshot taken at build time: the resolution pill shows the choice as it was at the last
    // rebuild.
    const PlayerSnapshot snap = _p->state();
    const std::vector<TrackInfo> heights = resolution::resolutionsOf(snap.tracks);
    std::optional<ui::ViewPtr> resolutionPill;
    // The pill is left out when the stream offers no list of resolutions. When it is there but no
    // resolution is fixed, its label is the short text for automatic.
    if (!heights.empty()) {
        const std::optional<TrackInfo> fixed = resolution::fixedResolution(snap.track, heights);
        resolutionPill = PillCtl{.key = ui::Key(QStringLiteral("player-resolution")),
                                 .icon = QStringLiteral("film"),
                                 .label = fixed ? resolution::resolutionLabel(*fixed) : kit::tr(QStringLiteral("fl_res_auto_short")),
                                 .padding = 18,
                                 .onTap = [this] { async::start(_openTracks(false, true), QStringLiteral("player")); }};
    }
    ui::ViewPtr subsPill = PillCtl{.key = ui::Key(QStringLiteral("player-subtitles")), .icon = QStringLiteral("subtitles"),
                                   .label = kit::tr(QStringLiteral("subtitles")), .padding = 26,
                                   .onTap = [this] { async::start(_openTracks(true), QStringLiteral("player")); }};
    ui::ViewPtr audioPill = PillCtl{.key = ui::Key(QStringLiteral("player-audio")), .icon = QStringLiteral("audio"),
                                    .label = kit::tr(QStringLiteral("audio")), .padding = 26,
                                    .onTap = [this] { async::start(_openTracks(false), QStringLiteral("player")); }};
    ui::ViewPtr fitPill = PillCtl{.key = ui::Key(QStringLiteral("player-fit")), .icon = QStringLiteral("expand"),
                                  .label = kit::tr(QStringLiteral("fl_fit_") + name(fit())), .padding = 18,
                                  .onTap = [this] { _cycleFit(); }};

    ui::ViewPtr controls;
    // A narrow page puts the pills in a row of their own under the transport. These heights are
    // the ones controlsReach adds up, so a change here must keep using the shared constants.
    if (narrow) {
        ui::Views pills;
        if (resolutionPill) pills.push_back(*resolutionPill);
        pills.insert(pills.end(), {subsPill, audioPill, fitPill});
        controls = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                              .children = {ui::SizedBox{.height = kControlsRow, .child = ui::Center{.child = transportRow}},
                                           ui::SizedBox{.height = kPillsGap},
                                           ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::center, .gap = 16, .children = std::move(pills)}}};
    } else {
        ui::Views left;
        if (resolutionPill) left.push_back(*resolutionPill);
        left.push_back(subsPill);
        // The groups on both sides expand equally, which keeps the transport in the centre however
        // wide the pills are or whether the resolution pill is there.
        controls = ui::SizedBox{
            .height = kControlsRow,
            .child = ui::Row{.children = {ui::Expanded{.child = ui::Row{.gap = 16, .children = std::move(left)}},
                                          transportRow,
                                          ui::Expanded{.child = ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::end,
                                                                        .gap = 16,
                                                                        .children = {audioPill, fitPill}}}}}};
    }

    ui::ViewPtr footer = ui::FocusTraversalGroup{
        .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                            .children = {progress, ui::SizedBox{.height = kBarGap}, controls}}};

    // The shades come first so that they lie under the header and the footer and darken only the
    // picture.
    return ui::Stack{.key = ui::Key(QStringLiteral("player-osd")),
                     .fit = ui::StackFit::expand,
                     .children = {ui::Positioned{.left = 0.0, .top = 0.0, .right = 0.0, .child = shade(320, true)},
                                  ui::Positioned{.left = 0.0, .right = 0.0, .bottom = 0.0, .child = shade(480, false)},
                                  ui::Positioned{.left = margin, .top = 64.0, .right = margin, .child = header},
                                  ui::Positioned{.left = margin, .right = margin, .bottom = kFooterBottom, .child = footer}}};
}

// ---- showing and hiding the controls

void PlayerScreenState::_toast(const QString& title, const QString& text) {
    // The page's own overlay is preferred because it is lifted above the controls. While it is not
    // mounted, the toast goes through the page's context instead.
    if (auto* layer = toastLayer.currentState<ui::OverlayState>()) kit::showToast(layer->context(), title, text);
    else kit::showToast(context(), title, text);
}

// Shows the controls and gives them another five seconds. The focus moves only if they were
// hidden, to the given node or else to the play button; if they already show, it stays where the
// viewer left it.
void PlayerScreenState::_showOsd(ui::FocusNode* focus) {
    const bool wasHidden = !osdVisible;
    setState([&] { osdVisible = true; });
    _armOsd();
    if (!wasHidden) return;
    // The buttons are still shut out of focus until the rebuild with osdVisible set has run, so
    // the request waits for that frame.
    afterFrameWhileMounted([this, focus] {
        // An error may have come up since the call, and then the controls are hidden again and
        // must not take the focus.
        if (errorShown()) return;
        (focus ? *focus : playFocus).requestFocus();
    });
}

void PlayerScreenState::_armOsd() {
    osdTimer.start(5s, [this] {
        // Checked when the time is up, not when it starts, so a pause, an error or a seek begun in
        // the meantime keeps the controls. The timer does not start itself again: after such a
        // case they stay until another call arms it or hides them.
        if (!mounted() || !playing || errorShown() || seekTarget) return;
        setState([&] { osdVisible = false; });
        // The focused button is about to be shut out of focus. The page's node takes over so that
        // the next key still reaches _onKey.
        screenFocus.requestFocus();
    });
}

void PlayerScreenState::_hideOsd() {
    osdTimer.cancel();
    setState([&] { osdVisible = false; });
    screenFocus.requestFocus();
}

void PlayerScreenState::_togglePlay() {
    if (errorShown()) return;
    // Not waited for. The icon follows the playing field, not this call.
    async::start(_p->playOrPause(), QStringLiteral("player"));
    _showOsd();
}

// ---- seeking

void PlayerScreenState::_nudge(int seconds) {
    // Without a known duration there is no end to limit the target to, so steps are ignored until
    // playback is ready.
    if (!ready || duration <= 0ms) return;
    // Steps build on the pending target, not on the position, which has not moved yet. At 10:00,
    // three quick steps of 10 seconds aim at 10:10, 10:20 and then 10:30.
    const milliseconds base = seekTarget.value_or(position.value());
    // The limit is two seconds before the end: in a film of 60:00, a step of 30 seconds from 59:50
    // lands on 59:58.
    setState([&] { seekTarget = clampTarget(base + std::chrono::seconds(seconds), duration); });
    position.notifyListeners();  // the times row and the bar show the target at once
    // If the controls were hidden, the bar gets the focus rather than the play button, so further
    // arrow presses go on seeking.
    _showOsd(&barFocus);
    // The wait lets a run of quick presses gather into one target instead of sending the player a
    // seek for each.
    seekDebounce.start(650ms, [this] {
        // Reads the target when the timer fires, so the seek goes to the sum of the steps and not
        // to the first one.
        if (seekTarget) async::start(_seekTo(*seekTarget), QStringLiteral("player"));
    });
}

// Moves only the target while the viewer drags; the seek itself waits for _scrubEnd. A fraction of
// 0.25 in a film of 40 minutes gives 10:00.
void PlayerScreenState::_scrub(double fraction) {
    if (!ready || duration <= 0ms) return;
    const auto target = milliseconds(qint64(double(duration.count()) * std::clamp(fraction, 0.0, 1.0)));
    // A step still waiting for its seek must not fire in the middle of the drag.
    seekDebounce.cancel();
    // The controls stay up for the whole drag. That is why osdVisible is set directly below:
    // _showOsd would start the hide timer again. _seekTo arms it once the seek is over.
    osdTimer.cancel();
    setState([&] {
        seekTarget = clampTarget(target, duration);
        osdVisible = true;
    });
    position.notifyListeners();
}

void PlayerScreenState::_scrubEnd() {
    // There is no target if _scrub ignored the drag, for example before playback was ready.
    if (!seekTarget) return;
    const milliseconds target = *seekTarget;
    // Going through the same timer as the steps means that a new drag can still cancel this seek
    // before it starts. The target is copied, so it is the one at the moment of release.
    seekDebounce.start(0ms, [this, target] { async::start(_seekTo(target), QStringLiteral("player")); });
}

QCoro::Task<void> PlayerScreenState::_seekTo(milliseconds target) {
    // Holds the state across the wait, because the page may be closed while the player seeks.
    auto self = keepAlive();
    auto player = _p;
    // Notes which open this seek belongs to. The player is copied above for a similar reason: _p
    // may change during the wait.
    const int seq = openSeq.current();
    try {
        auto seeking = player->seek(target);
        co_await seeking;
    } catch (...) {
        // a failed seek is not shown
    }
    // If another open has begun, the seek belongs to the past, and a target set since then must
    // not be cleared.
    if (!mounted() || !openSeq.holds(seq)) co_return;
    // Done after a failed seek too, so the times and the bar return to the real position.
    setState([&] { seekTarget.reset(); });
    position.notifyListeners();
    // The hide timer does nothing while a target is set and may have been cancelled by a drag, so
    // it needs a fresh start here.
    _armOsd();
}

// ---- keys

ui::KeyResult PlayerScreenState::_onKey(ui::FocusNode&, const ui::KeyEvent& e) {
    using K = ui::LogicalKey;
    // Releases are ignored so that one press does not act twice. While the resume question is
    // open, keys are left to it.
    if (e.isUp() || askingResume) return ui::KeyResult::ignored;
    // Media keys act the same whether the controls show or not, so they are handled before that is
    // looked at.
    switch (e.key) {
    case K::mediaPlayPause:
        async::start(_p->playOrPause(), QStringLiteral("player"));
        _showOsd();
        return ui::KeyResult::handled;
    case K::mediaPlay:
        async::start(_p->play(), QStringLiteral("player"));
        _showOsd();
        return ui::KeyResult::handled;
    case K::mediaPause:
        async::start(_p->pause(), QStringLiteral("player"));
        _showOsd();
        return ui::KeyResult::handled;
    case K::mediaFastForward:
        _nudge(30);
        return ui::KeyResult::handled;
    case K::mediaRewind:
        _nudge(-30);
        return ui::KeyResult::handled;
    case K::mediaTrackNext:
        // With no next episode the key is treated like any other: it keeps visible controls up, or
        // is left unhandled.
        if (!req().next) break;
        _goNext(false);
        return ui::KeyResult::handled;
    default:
        break;
    }
    // With the controls up, a key only extends their time here. Returning ignored leaves the key
    // itself to the focused button or to focus movement.
    if (osdVisible) {
        _armOsd();
        return ui::KeyResult::ignored;
    }
    switch (e.key) {
    case K::arrowLeft:
    case K::arrowRight:
        // _nudge also brings up the controls with the bar focused. The key counts as handled even
        // when _nudge refuses the step because playback is not ready.
        _nudge(e.key == K::arrowLeft ? -10 : 10);
        return ui::KeyResult::handled;
    case K::arrowUp:
    case K::arrowDown:
    case K::select:
    case K::enter:
    case K::gameButtonA:
        // The first press only reveals the controls. It does not also press the play button, which
        // gets the focus a frame later.
        _showOsd();
        return ui::KeyResult::handled;
    default:
        return ui::KeyResult::ignored;
    }
}

// Returns true when the page may close. One press does one thing, in this order: decline the next
// episode, hide the controls, leave.
bool PlayerScreenState::_onBack() {
    // A repeated back press while leaving passes straight through and does not save again.
    if (leaving) return true;
    // The card answers back only while the controls are hidden, the same condition that makes it
    // active in build.
    if (!osdVisible && _nextLeft()) {
        _declineNext();
        return false;
    }
    // While loading or showing an error there is nothing worth hiding first, so back leaves at
    // once.
    if (osdVisible && !errorShown() && ready) {
        _hideOsd();
        return false;
    }
    // Leaving: saved here, the navigator closes the page.
    leaving = true;
    // Progress is saved before returning, since a true result lets the page be closed.
    _save(false, true);
    saved = true;
    return true;
}

// ---- track sheets

QCoro::Task<void> PlayerScreenState::_openTracks(bool subtitles, bool resolutionSheet) {
    auto self = keepAlive();
    // One sheet at a time: the first flag covers the wait for subtitle details, the second the
    // time the sheet is on screen.
    if (tracksLoading || tracksOpen) co_return;
    // The controls must not hide behind the sheet. Ways out that leave the page in place arm the
    // timer again.
    osdTimer.cancel();
    auto player = _p;
    const PlayerSnapshot snap = player->state();
    const TrackList tracks = snap.tracks;
    const TrackSelection selection = snap.track;
    // The resolution flag wins if both are set.
    const bool subtitleSheet = subtitles && !resolutionSheet;

    std::set<QString> forced;
    // Which subtitles are forced is looked up only through mpv. With another backend the set stays
    // empty and no track is labelled as forced.
    if (subtitleSheet && player->mpv()) {
        const int seq = openSeq.current();
        tracksLoading = true;
        std::set<QString> ids;
        for (const TrackInfo& t : tracks.subtitle)
            if (!t.isAuto() && !t.isNo()) ids.insert(t.id);
        // Holds its own reference to the player, which therefore lives as long as the lookup needs
        // it.
        subtitle_metadata::PropertyReader reader = [player](QString property) { return player->mpv()->getMpvProperty(property); };
        try {
            auto lookup = subtitle_metadata::mpvForcedSubtitleIds(reader, ids);
            forced = co_await lookup;
        } catch (...) {
            // A failed lookup costs only the forced labels; the sheet still opens.
            forced.clear();
        }
        // Cleared before the checks below, since an early return with the flag still set would
        // block later sheets.
        tracksLoading = false;
        if (!mounted() || leaving) co_return;
        // The snapshot was taken before the wait. If another open has begun, the track list has
        // changed or another page lies on top, the rows would offer outdated choices, so no sheet
        // opens.
        if (!openSeq.holds(seq) || !(player->state().tracks == tracks) || !isTopPage()) {
            _armOsd();
            co_return;
        }
    }

    std::vector<SheetRow> rows;
    QString heading;
    const QString lang = Strings::lang().value();
    if (resolutionSheet) {
        heading = kit::tr(QStringLiteral("fl_resolution"));
        const std::vector<TrackInfo> entries = resolution::resolutionsOf(tracks);
        const std::optional<TrackInfo> fixed = resolution::fixedResolution(selection, entries);
        // Automatic is marked exactly when no listed resolution is fixed.
        rows.push_back({[player] { return player->setVideoTrack(TrackInfo::autoTrack()); }, !fixed, kit::tr(QStringLiteral("fl_res_auto"))});
        for (const TrackInfo& t : entries)
            rows.push_back({[player, t] { return player->setVideoTrack(t); }, fixed && fixed->id == t.id, resolution::resolutionLabel(t)});
    } else if (subtitleSheet) {
        heading = kit::tr(QStringLiteral("subtitles"));
        std::vector<TrackInfo> listed;
        for (const TrackInfo& t : tracks.subtitle)
            if (!t.isAuto() && !t.isNo()) listed.push_back(t);
        if (listed.empty()) {
            _toast(kit::tr(QStringLiteral("no_subtitles")));
            _armOsd();
            co_return;
        }
        const QString selected = selection.subtitle.id;
        // Automatic counts as off here, so a subtitle row is marked only when that very track is
        // selected.
        rows.push_back({[player] { return player->setSubtitleTrack(TrackInfo::noTrack()); },
                        selected == QLatin1String("no") || selected == QLatin1String("auto"), kit::tr(QStringLiteral("subtitles_off"))});
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const TrackInfo& t = listed[i];
            media_track_label::TrackLabelOptions o;
            o.subtitle = true;
            o.forced = forced.count(t.id) > 0;
            rows.push_back({[player, t] { return player->setSubtitleTrack(t); }, selected == t.id,
                            media_track_label::mediaTrackLabel(int(i), t.language, t.title, lang, o)});
        }
    } else {
        heading = kit::tr(QStringLiteral("audio"));
        std::vector<TrackInfo> listed;
        for (const TrackInfo& t : tracks.audio)
            if (!t.isAuto() && !t.isNo()) listed.push_back(t);
        // A single audio track leaves nothing to choose, so the viewer gets a toast instead of a
        // sheet with one row.
        if (listed.size() < 2) {
            _toast(kit::tr(QStringLiteral("no_audio")));
            _armOsd();
            co_return;
        }
        // With automatic selection the first listed track is marked: for tracks 1 and 2, that is
        // 1. The check above ensures that there is a first one.
        const QString effective = selection.audio.isAuto() ? listed.front().id : selection.audio.id;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const TrackInfo& t = listed[i];
            media_track_label::TrackLabelOptions o;
            o.channels = t.channels;
            o.codec = t.codec;
            rows.push_back({[player, t] { return player->setAudioTrack(t); }, effective == t.id,
                            media_track_label::mediaTrackLabel(int(i), t.language, t.title, lang, o)});
        }
    }

    setState([&] { tracksOpen = true; });
    const QString title = req().title;
    bool anyChecked = false;
    // The marked row gets the focus. If none is marked, for instance because the selected id is
    // not in the list, the first row gets it, so the sheet does not open without a focused row.
    for (const SheetRow& row : rows) anyChecked = anyChecked || row.checked;
    auto content = [rows, heading, title, anyChecked](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        ui::Views items;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SheetRow& row = rows[i];
            items.push_back(TrackItem{.key = ui::Key(QStringLiteral("track-%1").arg(i)),
                                      .label = row.label,
                                      .checked = row.checked,
                                      .onTap = [apply = row.apply, close] {
                                          // The change is started but not waited for, so the sheet
                                          // closes at once even if the player takes a while to
                                          // switch.
                                          async::start(apply(), QStringLiteral("player"));
                                          close(true);
                                      },
                                      .autofocus = anyChecked ? row.checked : i == 0});
        }
        return ui::Column{
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .children = {ui::Text{.key = ui::Key(QStringLiteral("track-heading")), .text = heading,
                                  .style = kit::t(48, {.height = 1.0, .spacing = -0.015, .w = 800})},
                         ui::SizedBox{.height = 14},
                         ui::Text{.text = title, .style = kit::t(22, {.color = C::muted}), .maxLines = 1,
                                  .overflow = ui::TextOverflow::ellipsis, .softWrap = false},
                         ui::SizedBox{.height = 56},
                         ui::Expanded{.child = ui::ScrollView{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                  .children = std::move(items)}}}}};
    };
    auto sheet = kit::showV2Sheet(context(), content);
    // Resumes when the sheet is closed, whether by a choice or without one; the result is not
    // used.
    co_await sheet;
    if (!mounted()) co_return;
    setState([&] { tracksOpen = false; });
    // Also starts the hide timer again, which was cancelled before the sheet opened.
    _showOsd();
}

// ---- picture fit

void PlayerScreenState::_cycleFit() {
    const VideoFit next = video_fit::nextFit(fit());
    // Set on the page first, so the picture changes even when there is no session to store the
    // choice in.
    setState([&] { _fit = next; });
    if (appSession) appSession->prefs->setVideoFit(next);
    // The text key is built from the name of the fit, as on the pill but with a suffix. A new
    // VideoFit value therefore needs both strings.
    _toast(kit::tr(QStringLiteral("fl_fit_") + name(next) + QStringLiteral("_hint")));
    _armOsd();
}

}  // namespace player_screen::detail
