// The live page's video window in both faces and the full-screen face: entering and leaving,
// the on-screen display and its timer, the keys, zapping, typed channel numbers, quality
// families, the bar actions (picture fit, resolution) and the external-player hand-off.
#include "core/catalog/resolution.h"
#include "platform/async/async.h"
#include "platform/media/video_view.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/gesture_detector.h"
#include "platform/ui/hit_test_views.h"
#include "platform/ui/ui.h"
#include "ui/external_player/external_player.h"
#include "ui/kit/content.h"
#include "ui/kit/date_text.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/error_texts.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_clock.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_spinner.h"
#include "ui/screens/live/live_screen.h"

using namespace live::detail;

namespace {

// Covers a remote's select key, both Enter keys and a gamepad's A button, so _onKey has one test
// for "press the selected thing" whatever device sent the key.
bool isActivate(ui::LogicalKey k) {
    using L = ui::LogicalKey;
    return k == L::select || k == L::enter || k == L::numpadEnter || k == L::gameButtonA;
}

// The keys _onKey leaves unhandled, so that going back is decided in _backGuard alone and not in
// two places.
bool isBack(ui::LogicalKey k) {
    using L = ui::LogicalKey;
    return k == L::escape || k == L::goBack || k == L::browserBack;
}

// The digit of a main-row or keypad digit key, or -1.
int keyDigit(ui::LogicalKey k) {
    using L = ui::LogicalKey;
    // Works by distance from the zero key, which relies on the ten digit codes of each block being
    // consecutive and in order. Keypad 3 gives a main value outside 0 to 9 and a pad value of 3,
    // so the second test catches it.
    const int main = int(k) - int(L::digit0), pad = int(k) - int(L::numpad0);
    if (main >= 0 && main <= 9) return main;
    if (pad >= 0 && pad <= 9) return pad;
    return -1;
}

// Original shows the whole picture and may leave bars, zoom fills the screen and crops what sticks
// out, stretch fills it by distorting the proportions. The return after the switch covers a value
// that is none of the enumerators and falls back to showing the whole picture.
ui::BoxFit fitOf(VideoFit fit) {
    switch (fit) {
    case VideoFit::original: return ui::BoxFit::contain;
    case VideoFit::zoom: return ui::BoxFit::cover;
    case VideoFit::stretch: return ui::BoxFit::fill;
    }
    return ui::BoxFit::contain;
}

// The values are read as alpha, red, green, blue, so the leading FF makes both colours opaque.
// nearBlack() takes its hue from the first one and replaces just the alpha.
const QColor kNearBlack = QColor::fromRgba(0xFF05070A);
const QColor kLightBlue = QColor::fromRgba(0xFF8FD3FF);
// How dark the display's shade is behind its texts.
constexpr double kShadeDark = 0.9;

// A strip of fixed height with a top-to-bottom gradient. Colours and stops belong together by
// position, so both lists need the same length, with the stops rising from 0 at the top to 1 at
// the bottom.
ui::ViewPtr shade(double height, std::vector<QColor> colors, std::vector<double> stops) {
    return ui::SizedBox{.height = height,
                        .child = ui::DecoratedBox{.decoration = ui::BoxDecoration{.gradient = ui::LinearGradient{
                                                                                      .begin = ui::Alignment::topCenter(), .end = ui::Alignment::bottomCenter(),
                                                                                      .colors = std::move(colors), .stops = std::move(stops)}}}};
}

// Takes an opacity from 0 to 1. Fading to nearBlack(0) instead of to another transparent colour
// keeps the hue constant along a gradient, so only its strength changes.
QColor nearBlack(double a) {
    QColor c = kNearBlack;
    c.setAlphaF(float(a));
    return c;
}

// The channel's number and badges on the dark the display's other texts stand on: the bottom
// shade is still faint at their height, and a bright picture (Zoom, Stretch) would show
// through. The backing reaches a little past them, so they keep their places.
ui::ViewPtr badgeBacking(ui::Views line) {
    // The backing is positioned with negative offsets and the row is the only unpositioned child,
    // so the row alone gives the stack its size. Making the backing an ordinary padded box would
    // shift the badges and the name below them.
    return ui::Stack{.children = {ui::Positioned{.left = -14, .top = -8, .right = -14, .bottom = -8,
                                                 .child = ui::keyed("osd-badges-shade",
                                                                    ui::DecoratedBox{.decoration = {.color = nearBlack(kShadeDark),
                                                                                                    .radius = ui::BorderRadius::all(14)}})},
                                  ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(line)}}};
}

}  // namespace

// Builds the picture and the messages over it for both faces, from back to front: fill, video,
// spinner, retry text, failure, empty caption, badges. The order of the pushes is the stacking
// order. The result is a positioned view, so it has to be placed in a stack; in full screen it
// fills that stack, otherwise it takes the preview rectangle from geo.
ui::ViewPtr LiveScreenState::_videoWindow(const LiveGeometry& geo) {
    const bool full = fullScreen;
    ui::Views layers{ui::Positioned::fill(ui::DecoratedBox{
        .decoration = {.color = full ? QColor(Qt::black) : C::surface, .radius = ui::BorderRadius::all(full ? 0 : 20)}})};
    // A failed channel's player is stopped, but its output still holds the last picture it
    // drew: the failure shows on the window's own fill, not over a frozen frame.
    if (current && !away && !failed) {
        // Goes up once per build that includes the video view, so it counts builds of this window
        // and not pictures decoded by the player.
        ++frameNo;
        // The same key is used in both faces, so the video view keeps its identity when the window
        // changes size. The chosen fit applies to full screen alone; the preview is always cropped
        // to fill its box. The transparent fill lets the window's own background show where the
        // picture does not reach.
        ui::ViewPtr video = ui::keyed("live-video", VideoView{.player = _p,
                                                           .controller = _vc(),
                                                           .fit = full ? fitOf(_fit()) : ui::BoxFit::cover,
                                                           .fill = QColor(Qt::transparent)});
        // The preview's picture keeps the window's rounded corners.
        if (!full) video = ui::ClipRRect{.radius = ui::BorderRadius::all(20), .child = video};
        layers.push_back(ui::Positioned::fill(video));
    }
    // Two separate waits show the spinner: a channel that has not started yet, and one that stalls
    // after it has already shown a picture. Buffering on a started channel that has had no picture
    // yet does not bring it up, and a failure replaces it altogether.
    if (current && !failed && (!started || (buffering && hadPicture)))
        layers.push_back(ui::Positioned::fill(ui::Center{.child = ui::keyed("live-spinner", V2Spinner{.size = 64, .stroke = 6, .color = C::accent})}));
    // Shown only while a retry is under way and at least one has been counted, so a normal first
    // start has the spinner without this text.
    if (current && !failed && reconnecting && !started && reconnects > 0) {
        // The text is placed relative to the window's height so that it sits below the centred
        // spinner in both faces. The formula comes to 0.71 of the height: for a height of 1080 it
        // is 540 + 226.8 = 766.8.
        const double h = full ? geo.height : geo.videoHeight;
        layers.push_back(ui::Positioned{
            .left = 0, .top = h / 2 + 0.42 * h / 2, .right = 0,
            .child = ui::Center{.child = ui::keyed("live-reconnecting",
                                                   ui::Text{.text = kit::tr(QStringLiteral("net_retry"), {{QStringLiteral("n"), reconnects}}),
                                                            .style = kit::t(full ? 28 : 22, {.w = 700}),
                                                            .maxLines = 1})}});
    }
    if (failed) {
        // A specific refusal text wins over the general playback error, whose wording depends on
        // failOnline. The smaller line below it names the retry that the activate key performs in
        // _onKey when nothing in the bar is selected.
        const QString message = !refusal.isEmpty() ? refusal : kit::playErrorTitle(true, failOnline);
        const double side = full ? 96 : 32;
        layers.push_back(ui::Positioned::fill(ui::Center{
            .child = ui::Padding{
                .padding = ui::Insets::symmetric(side, 0),
                .child = ui::keyed("live-failure",
                                   ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                              .children = {KrvIcon{.name = QStringLiteral("info"), .size = 48, .color = C::muted},
                                                           ui::SizedBox{.height = 16},
                                                           ui::Text{.text = message,
                                                                    .style = kit::t(full ? 36 : 24, {.w = 800}),
                                                                    .align = ui::TextAlign::center,
                                                                    .maxLines = 4,
                                                                    .overflow = ui::TextOverflow::ellipsis},
                                                           ui::SizedBox{.height = 8},
                                                           ui::Text{.text = kit::tr(QStringLiteral("retry")),
                                                                    .style = kit::t(full ? 24 : 20, {.color = C::muted}),
                                                                    .maxLines = 1}}})}}));
    }
    // With no channel chosen none of the layers above except the fill and possibly the failure
    // apply, so a faint caption keeps the window from being blank.
    if (!current)
        layers.push_back(ui::Positioned::fill(ui::Center{.child = ui::Text{.text = kit::tr(QStringLiteral("live")),
                                                                            .style = kit::t(28, {.color = C::w(0.3), .w = 800}),
                                                                            .maxLines = 1}}));
    // The preview carries its own badges because the display built by _osdView belongs to full
    // screen, where the quality label is shown beside the channel number instead.
    if (!full && current) {
        ui::Views badges{V2Badge{.text = kit::tr(QStringLiteral("live_badge")), .kind = BadgeKind::live}};
        if (currentVariant && !currentVariant->label.isEmpty())
            badges.insert(badges.end(), {ui::SizedBox{.width = 10}, V2Badge{.text = currentVariant->label, .kind = BadgeKind::glass}});
        layers.push_back(ui::Positioned{.left = 20, .top = 20, .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = badges}});
    }
    // Callbacks hold a weak reference and lock it when they run. A strong one would let the view
    // tree keep the state alive, and a bare this could be used after the state is gone.
    std::weak_ptr<LiveScreenState> w = weak();
    ui::ViewPtr window = ui::GestureDetector{
        .behavior = ui::HitTestBehavior::opaque,
        .onTap = [w] {
            // One tap handler serves both faces. In the preview a tap opens full screen, but only
            // when there is a channel to show; in full screen it toggles the display.
            auto t = w.lock();
            if (!t) return;
            if (!t->fullScreen) {
                if (t->current) t->_enterFull();
            } else if (t->osdVisible) {
                // The display timer is left running here. When it fires it sets the same hidden
                // state again and also clears the bar selection.
                t->setState([&] { t->osdVisible = false; });
            } else {
                t->_showOsd();
            }
        },
        .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
    window = ui::keyed("live-window", window);
    if (full) return ui::Positioned::fill(window);
    return ui::Positioned{.left = geo.videoLeft, .top = geo.videoTop, .width = geo.videoWidth, .height = geo.videoHeight, .child = window};
}

// Anchored by its top and right edges, so the box grows to the left as digits are added. Tabular
// figures have equal widths, which keeps the growth even from one digit to the next.
ui::ViewPtr LiveScreenState::_digitsBox() {
    return ui::Positioned{
        .top = 140, .right = 72,
        .child = ui::keyed("live-digits",
                           ui::Container{.decoration = ui::BoxDecoration{.color = nearBlack(0.85), .radius = ui::BorderRadius::all(20)},
                                         .padding = ui::Insets::symmetric(32, 16),
                                         .child = ui::Text{.text = typedDigits,
                                                           .style = kit::t(64, {.height = 1.0, .tabular = true, .w = 800}),
                                                           .maxLines = 1}})};
}

// A barIndex of -1 means that nothing in the bar is selected, so full screen starts without a
// highlighted button. The focus moves to the screen's own node, away from whatever had it on the
// page, and _showOsd then starts the hide timer.
void LiveScreenState::_enterFull() {
    setState([&] {
        fullScreen = true;
        barIndex = -1;
    });
    screenNode.requestFocus();
    _showOsd();
}

// The pending zap is dropped before the face changes; otherwise its timer could still switch the
// channel after the viewer has returned to the page.
void LiveScreenState::_exitFull() {
    osdTimer.cancel();
    _cancelZap();
    setState([&] {
        fullScreen = false;
        osdVisible = false;
        barIndex = -1;
    });
    // Moving the focus waits for the frame that rebuilds the page with fullScreen false, since the
    // row to be focused belongs to that layout. The playing channel's row is preferred, and
    // without a channel any focusable item will do.
    afterFrameWhileMounted([this] {
        if (current) _focusRow(*current);
        else _focusSomething();
    });
}

// Returns true when the page itself may be left and false when the press was used up here. Back
// undoes one level at a time: with a bar button selected in full screen, the first press clears
// the selection, the second leaves full screen and the third is let through.
bool LiveScreenState::_backGuard() {
    if (!fullScreen) return true;
    if (barIndex >= 0) {
        setState([&] { barIndex = -1; });
        _armOsd();
    } else {
        _exitFull();
    }
    return false;
}

// Handles keys in full screen only, on the press and on repeats but not on release. In the preview
// everything is ignored, so the page's normal focus movement gets the keys.
ui::KeyResult LiveScreenState::_onKey(const ui::KeyEvent& e) {
    using L = ui::LogicalKey;
    if (!fullScreen || e.isUp()) return ui::KeyResult::ignored;
    // Families and actions share one line of indices: 0 to F-1 are quality families, F to F+A-1
    // are actions. With three families and both actions, 0 to 2 are families, 3 is the picture fit
    // and 4 the resolution. Both counts are taken anew for each key because they can change while
    // a channel plays.
    const int F = int(_families().size());
    const int A = int(_barActions().size());
    if (const int d = keyDigit(e.key); d >= 0) {
        _typeDigit(d);
        return ui::KeyResult::handled;
    }
    // Up moves forward in the list of shown channels, towards higher positions, and down moves
    // back. The arrows and the dedicated channel keys behave alike.
    if (e.key == L::arrowUp || e.key == L::channelUp) {
        _zap(+1);
        return ui::KeyResult::handled;
    }
    if (e.key == L::arrowDown || e.key == L::channelDown) {
        _zap(-1);
        return ui::KeyResult::handled;
    }
    if (e.key == L::arrowLeft || e.key == L::arrowRight) {
        setState([&] {
            // The first left or right press only brings the selection in, on the family being
            // played, and does not step. If no family is playing, -1 is raised to 0 and the first
            // entry of the bar is taken.
            if (barIndex < 0) {
                const std::vector<LiveFamily> fams = _families();
                const int playing = currentVariant ? LiveGroups::familyOf(fams, currentVariant->stream.streamId) : -1;
                barIndex = std::max(0, playing);
            } else {
                // Later presses step by one and stop at both ends instead of wrapping. With F = 3
                // and A = 2, right on index 4 gives 5 and is held at 4. The upper bound is kept at
                // 0 or more because std::clamp is undefined when the upper bound is below the
                // lower.
                barIndex = std::clamp(barIndex + (e.key == L::arrowLeft ? -1 : 1), 0, std::max(0, F + A - 1));
            }
        });
        _showOsd();
        return ui::KeyResult::handled;
    }
    // The order of these tests is the priority of the key: a selected bar button first, then
    // retrying a failed channel, then moving the selection into the visible display, and last
    // bringing up a hidden one. A selected button therefore still works on a failed channel.
    if (isActivate(e.key)) {
        if (barIndex >= F && barIndex < F + A) {
            _runBarAction(_barActions()[barIndex - F]);
        } else if (barIndex >= 0 && barIndex < F) {
            _pickFamily(barIndex);
        } else if (failed) {
            // The retry count starts over before the candidate is opened, so a manual retry gets a
            // full set of attempts. Clearing failed lets _videoWindow replace the message with the
            // spinner and the picture.
            _restartTries();
            setState([&] { failed = false; });
            _openCandidate();
            _showOsd();
        } else if (osdVisible) {
            // The selection enters at the playing family, or at the first action when the channel
            // has no families. In that second case F is 0, so barIndex becomes 0, which is the
            // picture fit.
            setState([&] {
                if (F > 0) {
                    const std::vector<LiveFamily> fams = _families();
                    const int playing = currentVariant ? LiveGroups::familyOf(fams, currentVariant->stream.streamId) : -1;
                    barIndex = std::max(0, playing);
                } else {
                    barIndex = F;
                }
            });
            _armOsd();
        } else {
            _showOsd();
        }
        return ui::KeyResult::handled;
    }
    if (isBack(e.key)) return ui::KeyResult::ignored;  // the back guard of the page
    return ui::KeyResult::ignored;
}

// Moves the target, not the playback: the display follows at once and the channel is opened after
// a pause of kZap. Counting from the pending target rather than the playing channel makes quick
// presses add up, so three presses up from position 4 aim at position 7 and only that channel is
// opened.
void LiveScreenState::_zap(int step) {
    const std::optional<LiveGroup>& base = zapTarget ? zapTarget : current;
    if (shownChannels.empty() || !base) return;
    // The position is looked up by key on each step, since the shown list can change between
    // presses. It stays at -1 when the channel is not in the list, and the zap then begins at the
    // first entry.
    int i = -1;
    for (int k = 0; k < int(shownChannels.size()); ++k)
        if (shownChannels[std::size_t(k)].key == base->key) i = k;
    const int n = int(shownChannels.size());
    // Wraps at both ends. The remainder of a negative number is negative or zero in C++, hence the
    // added n: with five channels, stepping back from 0 gives (-1 + 5) % 5 = 4, and stepping on
    // from 4 gives 0.
    const int next = i < 0 ? 0 : ((i + step) % n + n) % n;
    // Copied before zapTarget is assigned below, and base is a reference to zapTarget or current,
    // so it must not be relied on as the old channel after that assignment.
    const LiveGroup target = shownChannels[std::size_t(next)];
    zapTimer.cancel();
    setState([&] {
        zapTarget = target;
        barIndex = -1;
    });
    // Asks for the target's guide already now, because _osdView shows the programme of the pending
    // channel before playback switches to it.
    _wantEpg(target);
    std::weak_ptr<LiveScreenState> w = weak();
    const QString key = target.key;
    zapTimer.start(kZap, [w, key] {
        auto t = w.lock();
        // Plays only if the target is still the one this timer was started for. A zap cancelled or
        // replaced in the meantime makes the callback do nothing.
        if (!t || !t->mounted() || !t->zapTarget || t->zapTarget->key != key) return;
        // Playback works from a copy, so the channel stays valid even if zapTarget is reset while
        // _play runs.
        const LiveGroup g = *t->zapTarget;
        t->_play(g);
        t->_showOsd();
    });
    _showOsd();
}

// Can be called on an unmounted state too: the target is then reset directly, because setState
// needs a mounted one. Without a pending target no rebuild is requested.
void LiveScreenState::_cancelZap() {
    zapTimer.cancel();
    if (zapTarget) {
        if (mounted()) setState([&] { zapTarget.reset(); });
        else zapTarget.reset();
    }
}

// Digits are collected until no key has come for kDigits. A leading zero is ignored, as no number
// is started by it: 0 then 7 leaves "7", while 1 then 0 gives "10".
void LiveScreenState::_typeDigit(int d) {
    if (d == 0 && typedDigits.isEmpty()) return;
    setState([&] { typedDigits += QString::number(d); });
    std::weak_ptr<LiveScreenState> w = weak();
    digitTimer.start(kDigits, [w] {
        if (auto t = w.lock(); t && t->mounted()) t->_commitDigits();
    });
}

void LiveScreenState::_commitDigits() {
    const QString number = typedDigits;
    // Cleared before the search, so the digit box goes away whether or not a channel is found and
    // the next digit starts a new number.
    setState([&] { typedDigits.clear(); });
    for (const LiveGroup& g : shownChannels) {
        for (const LiveVariant& v : g.variants) {
            // Numbers are compared as text, so "7" does not match a channel numbered "07". A match
            // on any variant selects its whole group, and the first match in list order wins. If
            // nothing matches, the playing channel is left alone and a toast is shown.
            if (v.stream.num != number) continue;
            // A copy, because g refers into shownChannels and must not be left dangling should the
            // list change during _play.
            const LiveGroup copy = g;
            _play(copy);
            _showOsd();
            return;
        }
    }
    kit::showToast(context(), kit::tr(QStringLiteral("channel_not_found")));
}

// The way to make the display visible and give it a full period on screen. Callers that know it is
// already visible can use _armOsd alone and save a rebuild.
void LiveScreenState::_showOsd() {
    if (!mounted()) return;
    setState([&] { osdVisible = true; });
    _armOsd();
}

// Starts the hide period of kOsd again; it is called after user actions so that the display does
// not vanish in the middle of them. Hiding also clears the selection, so the next left or right
// begins at the playing family again.
void LiveScreenState::_armOsd() {
    std::weak_ptr<LiveScreenState> w = weak();
    osdTimer.start(kOsd, [w] {
        auto t = w.lock();
        if (!t || !t->mounted()) return;
        t->setState([&] {
            t->osdVisible = false;
            t->barIndex = -1;
        });
    });
}

// Groups the sources of the current channel by quality. The result is empty without a channel or a
// session, and also for a single variant, where there is nothing to choose and the quality row is
// left out. The list is built anew on each call, so an index is meaningful only against a list
// with the same content.
std::vector<LiveFamily> LiveScreenState::_families() {
    if (!current || !_session) return {};
    const LiveSet set = _s().liveBuild()->setOf(*current);
    if (set.variants.size() <= 1) return {};
    return LiveGroups::families(set.variants);
}

void LiveScreenState::_pickFamily(int k) {
    const std::vector<LiveFamily> fams = _families();
    // The index may come from a tap on a row built earlier, so it is checked against the list as
    // it is now. An outdated index is ignored.
    if (k < 0 || k >= int(fams.size()) || !current || !currentVariant) return;
    const QString key = LiveGroups::rememberKey(current->baseName);
    const QString playing = currentVariant->stream.streamId;
    const LiveFamily& family = fams[std::size_t(k)];
    // Choosing the family that is already playing moves to its next source, which offers a way
    // round a bad stream without changing quality. Choosing another family starts with the source
    // familyPick selects, given the label remembered for this channel.
    const LiveVariant pick = LiveGroups::familyOf(fams, playing) == k
                                 ? LiveGroups::nextSource(family, playing)
                                 : LiveGroups::familyPick(family, _s().prefs->qualityChoices().value(key));
    // The choice is stored under a key made from the channel's base name, so it is found again by
    // name and not by the id of one stream.
    _s().prefs->rememberQuality(key, pick.label);
    const LiveGroup g = *current;
    _play(g, pick);
    // Set after _play so that the chosen family ends up selected, also when it was tapped rather
    // than reached with the keys. Pressing again then moves on to its next source.
    setState([&] { barIndex = k; });
    _armOsd();
}

// The order here fixes the index of each button after the families. The picture fit is always
// offered, while the resolution appears only when the player's tracks contain some, so the bar can
// grow once the tracks are known.
QStringList LiveScreenState::_barActions() {
    QStringList out{QStringLiteral("fit")};
    if (!resolution::resolutionsOf(_p->state().tracks).empty()) out << QStringLiteral("res");
    return out;
}

// The dialogs are coroutines started without waiting for them, so the key or tap handler returns
// at once. The text given to each start names the task.
void LiveScreenState::_runBarAction(const QString& name) {
    if (name == QLatin1String("fit")) _cycleFit();
    else if (name == QLatin1String("res")) async::start(_openResolution(), QStringLiteral("live: resolution"));
    else if (name == QLatin1String("ext")) async::start(_openExternal(), QStringLiteral("live: external player"));
}

void LiveScreenState::_cycleFit() {
    // A reference to the stored setting, so the assignment inside setState changes the value that
    // _videoWindow reads on the next build. The cycle runs original, zoom, stretch and back to
    // original, and the result is also saved in the preferences.
    VideoFit& fit = _fit();
    const VideoFit next = fit == VideoFit::original ? VideoFit::zoom : fit == VideoFit::zoom ? VideoFit::stretch : VideoFit::original;
    setState([&] { fit = next; });
    _s().prefs->setVideoFit(next);
    kit::showToast(context(), kit::tr(QStringLiteral("fl_fit_") + name(next) + QStringLiteral("_hint")));
    _showOsd();
}

QCoro::Task<void> LiveScreenState::_openResolution() {
    // This list is used for the buttons and again for reading the answer, so the chosen id is
    // matched against what the viewer actually saw even if the player's tracks change while the
    // dialog is open.
    const std::vector<TrackInfo> list = resolution::resolutionsOf(_p->state().tracks);
    if (list.empty()) co_return;
    const std::optional<TrackInfo> fixed = resolution::fixedResolution(_p->state().track, list);
    // The hide timer stops while the dialog is open, so the display is still there when it closes.
    // The last line starts it again, whether or not something was chosen.
    osdTimer.cancel();
    std::weak_ptr<LiveScreenState> w = weak();
    // Captures by value because the dialog may call the builder later and more than once. Exactly
    // one kind of button is emphasised and focused: automatic when no track is fixed, otherwise
    // the one whose id matches the fixed track.
    auto builder = [list, fixed](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        ui::Views buttons;
        buttons.push_back(V2Button{.label = kit::tr(QStringLiteral("fl_res_auto_short")),
                                   .onTap = [close] { close(QVariant(QStringLiteral("auto"))); },
                                   .primary = !fixed,
                                   .autofocus = !fixed});
        for (const TrackInfo& t : list) {
            const bool mine = fixed && fixed->id == t.id;
            const QString id = t.id;
            buttons.push_back(V2Button{.label = QString::number(t.height.value_or(0)) + QStringLiteral("p"),
                                       .onTap = [close, id] { close(QVariant(id)); },
                                       .primary = mine,
                                       .autofocus = mine});
        }
        return ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                          .crossAxisAlignment = ui::CrossAxisAlignment::start,
                          .children = {ui::Text{.text = kit::tr(QStringLiteral("fl_resolution")), .style = kit::t(44, {.height = 1.1, .w = 800})},
                                       ui::SizedBox{.height = 32}, ui::Wrap{.spacing = 20, .runSpacing = 20, .children = std::move(buttons)}}};
    };
    auto asked = kit::showV2Dialog(context(), builder, 1040);
    const ui::RouteResult answer = co_await asked;
    // The page can be closed while the dialog is open, so from here on members are reached through
    // the locked pointer and not through this. Holding it also keeps the state alive during the
    // wait for setVideoTrack.
    auto self = w.lock();
    if (!self) co_return;
    // A dialog dismissed without a choice gives no valid answer, and the track then stays as it
    // was.
    if (answer && answer->isValid()) {
        const QString id = answer->toString();
        // Automatic is the starting value, and the "auto" answer keeps it by matching no track in
        // the list. An id that is not found ends the same way.
        TrackInfo track = TrackInfo::autoTrack();
        for (const TrackInfo& t : list)
            if (t.id == id) track = t;
        auto setting = self->_p->setVideoTrack(track);
        co_await setting;
    }
    if (self->mounted()) self->_armOsd();
}

QCoro::Task<void> LiveScreenState::_openExternal() {
    // The hand-off needs the address of the candidate in use, so it is skipped when there is no
    // channel or the index is outside the candidates.
    if (!current || candidateIndex < 0 || candidateIndex >= int(candidates.size())) co_return;
    osdTimer.cancel();
    std::weak_ptr<LiveScreenState> w = weak();
    // Title and address are copied into the coroutine's own variables, so they stay valid through
    // the wait even if the channel changes or the page goes away.
    const QString title = current->name;
    const QString url = candidates[std::size_t(candidateIndex)].url;
    auto picking = external_player::pickExternalPlayer(context(), title, url);
    co_await picking;
    if (auto self = w.lock(); self && self->mounted()) self->_armOsd();
}

// The index is the button's place in the line shared with the families, which is what barIndex is
// compared with. A selected button turns white with dark content, so it stands out on any picture.
ui::ViewPtr LiveScreenState::_barButton(int index, const QString& name) {
    const bool selected = index == barIndex;
    const QString icon = name == QLatin1String("fit") ? QStringLiteral("expand") : name == QLatin1String("res") ? QStringLiteral("film") : QStringLiteral("chevron");
    QString label;
    // The button shows the current setting and not what a press would do. The mode's text needs
    // ::name, because the parameter called name hides the function here.
    if (name == QLatin1String("fit"))
        label = kit::tr(QStringLiteral("fl_fit_label"), {{QStringLiteral("mode"), kit::tr(QStringLiteral("fl_fit_") + ::name(_fit()))}});
    else if (name == QLatin1String("res")) {
        const std::vector<TrackInfo> list = resolution::resolutionsOf(_p->state().tracks);
        const std::optional<TrackInfo> fixed = resolution::fixedResolution(_p->state().track, list);
        label = kit::tr(QStringLiteral("fl_resolution")) + QStringLiteral(": ") +
                (fixed ? resolution::resolutionLabel(*fixed) : kit::tr(QStringLiteral("fl_res_auto_short")));
    } else
        label = kit::tr(QStringLiteral("fl_ext_button"));
    const QColor content = selected ? C::bg : QColor(Qt::white);
    std::weak_ptr<LiveScreenState> w = weak();
    return ui::keyed(QStringLiteral("bar-") + name,
                     ui::GestureDetector{
                         .behavior = ui::HitTestBehavior::opaque,
                         .onTap = [w, index, name] {
                             auto t = w.lock();
                             if (!t) return;
                             // A tap first moves the selection to this button and then runs the
                             // action, so the keys continue from the place that was touched.
                             t->setState([&] { t->barIndex = index; });
                             t->_runBarAction(name);
                         },
                         .child = ui::Container{
                             .decoration = ui::BoxDecoration{.color = selected ? QColor(Qt::white) : C::w(0.14),
                                                             .border = {2, selected ? QColor(Qt::white) : C::w(0.20)},
                                                             .radius = ui::BorderRadius::all(20)},
                             .height = 80,
                             .padding = ui::Insets::symmetric(24, 0),
                             .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                              .children = {KrvIcon{.name = icon, .size = 30, .color = content}, ui::SizedBox{.width = 12},
                                                           ui::Text{.text = label, .style = kit::t(24, {.color = content, .w = 700}), .maxLines = 1}}}}});
}

// One button per family, with a dot for each source in it. The arguments must come from the same
// list: playing is an index into families, or -1 when none of them is playing.
ui::ViewPtr LiveScreenState::_qualityRow(const std::vector<LiveFamily>& families, int playing) {
    const QString currentStream = currentVariant ? currentVariant->stream.streamId.toString() : QString();
    std::weak_ptr<LiveScreenState> w = weak();
    ui::Views row{ui::Text{.text = kit::tr(QStringLiteral("quality")), .style = kit::t(22, {.color = C::muted}), .maxLines = 1},
                  ui::SizedBox{.width = 24}};
    for (int k = 0; k < int(families.size()); ++k) {
        const LiveFamily& f = families[std::size_t(k)];
        // A family can be selected and playing at once; selection wins in all the colours below.
        // The playing face is a tint, its alpha of 0x29 being 41 of 255 or about 16 percent.
        const bool selected = k == barIndex, isPlaying = k == playing;
        const QColor face = selected ? QColor(Qt::white) : isPlaying ? QColor::fromRgba(0x292E7BFF) : C::w(0.08);
        const QColor border = selected ? QColor(Qt::white) : isPlaying ? C::accent : C::w(0.12);
        const QColor text = selected ? C::bg : isPlaying ? kLightBlue : QColor(Qt::white);
        ui::Views dots;
        for (const LiveVariant& v : f.variants) {
            // The source being played has the accent colour. The other dots are dark on the white
            // face of a selected button and light elsewhere, as light dots would be lost on white.
            const QColor dot = v.stream.streamId == currentStream ? C::accent : selected ? nearBlack(0.25) : C::w(0.32);
            dots.push_back(ui::Padding{.padding = ui::Insets::symmetric(4, 0),
                                       .child = ui::Container{.decoration = ui::BoxDecoration{.color = dot, .shape = ui::BoxShape::circle},
                                                              .width = 9,
                                                              .height = 9}});
        }
        ui::BoxDecoration deco{.color = face, .border = {2, border}, .radius = ui::BorderRadius::all(20)};
        if (selected) deco.shadows.push_back(ui::BoxShadow{.color = C::b(0.55), .offset = {0, 8}, .blur = 16});
        row.push_back(ui::keyed(QStringLiteral("family-%1").arg(k),
                                ui::GestureDetector{
                                    .behavior = ui::HitTestBehavior::opaque,
                                    .onTap = [w, k] {
                                        if (auto t = w.lock()) t->_pickFamily(k);
                                    },
                                    .child = ui::Padding{.padding = {0, 0, 12, selected ? 4.0 : 0.0},
                                                         .child = ui::ConstrainedBox{
                                                             .constraints = ui::BoxConstraints{136, ui::kInfinity, 80, 80},
                                                             .child = ui::Container{
                                                                 .decoration = deco,
                                                                 .padding = ui::Insets::symmetric(24, 0),
                                                                 .alignment = ui::Alignment::center(),
                                                                 .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                     .children = {ui::Text{.text = f.label,
                                                                                                           .style = kit::t(30, {.color = text, .height = 1.0, .w = 800}),
                                                                                                           .maxLines = 1},
                                                                                                  ui::SizedBox{.height = 11},
                                                                                                  ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = dots}}}}}}}));
    }
    // The hint of the selected family, else of the playing one.
    const int described = barIndex >= 0 && barIndex < int(families.size()) ? barIndex : playing;
    QString hint, second;
    // When neither a selected nor a playing family exists, both texts stay empty, but the hint's
    // view is still built and the row keeps its structure.
    if (described >= 0 && described < int(families.size())) {
        const LiveFamily& f = families[std::size_t(described)];
        const int n = int(f.variants.size());
        if (described == playing) {
            if (n == 1) {
                hint = f.label + QStringLiteral(" · ") + kit::tr(QStringLiteral("qf_watching"));
            } else {
                // The source index counts from 0 and is shown from 1: with the second of three
                // sources playing, sourceIndex gives 1 and the text gets 2 and 3. A family with
                // one source has no such count and just says that it is being watched.
                hint = kit::tr(QStringLiteral("qf_source_of"), {{QStringLiteral("f"), f.label},
                                                                {QStringLiteral("i"), kit::formatCount(LiveGroups::sourceIndex(f, currentStream) + 1)},
                                                                {QStringLiteral("n"), kit::formatCount(n)}});
                if (barIndex >= 0) second = kit::tr(QStringLiteral("qf_next_source"));
            }
        } else {
            // For a family that is not playing, the first line tells how many sources it has, or
            // only its label if there is one, and the second tells what choosing it does.
            hint = n == 1 ? f.label : kit::tr(QStringLiteral("qf_sources"), {{QStringLiteral("f"), f.label}, {QStringLiteral("n"), kit::formatCount(n)}});
            second = kit::tr(QStringLiteral("qf_watch_in"), {{QStringLiteral("f"), f.label}});
        }
    }
    ui::Views hintLines{ui::keyed("quality-hint", ui::Text{.text = hint, .style = kit::t(24, {.w = 700}), .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false})};
    if (!second.isEmpty())
        hintLines.push_back(ui::Text{.text = second, .style = kit::t(20, {.color = C::muted}), .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false});
    row.push_back(ui::SizedBox{.width = 8});
    // Takes the width left over by the buttons, which gives the texts a limit to be cut off at
    // with an ellipsis instead of pushing the row too wide.
    row.push_back(ui::Expanded{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::start, .children = hintLines}});
    return ui::keyed("quality-row", ui::Row{.children = std::move(row)});
}

ui::ViewPtr LiveScreenState::_osdView(AppSession& s, const QString& title) {
    // A pending zap target comes before the playing channel, so name, logo, programme and position
    // change with each key press, ahead of the playback.
    const std::optional<LiveGroup> g = zapTarget ? zapTarget : current;
    if (!g) return ui::SizedBox{};
    // One reading of the clock serves the programme lookup, the progress bar and the time left, so
    // the three cannot disagree around a programme's end.
    const QDateTime now = Clock::current().now();
    const NowNext nn = epg::nowAndNext(_guide(*g), now);
    // The families describe the playing channel, so they are left out while another channel is
    // being aimed at.
    const std::vector<LiveFamily> fams = zapTarget ? std::vector<LiveFamily>{} : _families();
    const int playing = currentVariant ? LiveGroups::familyOf(fams, currentVariant->stream.streamId) : -1;
    int position = -1;
    for (int i = 0; i < int(shownChannels.size()); ++i)
        if (shownChannels[std::size_t(i)].key == g->key) position = i;
    const bool favourite = s.prefs->isFavorite(QStringLiteral("live"), g->first().streamId);

    QString top = title;
    // Shown only when the channel is in the current list, and counted from 1: index 4 in a list of
    // 120 reads as 5 of 120.
    if (position >= 0)
        top += QStringLiteral(" · ") + kit::tr(QStringLiteral("n_of_m"), {{QStringLiteral("n"), kit::formatCount(position + 1)}, {QStringLiteral("m"), kit::formatCount(qint64(shownChannels.size()))}});

    ui::Views badgeLine;
    if (!g->first().num.isEmpty()) {
        badgeLine.push_back(ui::keyed("osd-num", ui::Text{.text = g->first().num, .style = kit::t(30, {.color = C::secondary, .tabular = true, .w = 700}), .maxLines = 1}));
        badgeLine.push_back(ui::SizedBox{.width = 12});
    }
    badgeLine.push_back(V2Badge{.text = kit::tr(QStringLiteral("live_badge")), .kind = BadgeKind::live});
    if (currentVariant && !currentVariant->label.isEmpty())
        badgeLine.insert(badgeLine.end(), {ui::SizedBox{.width = 12}, ui::keyed("osd-quality", V2Badge{.text = currentVariant->label, .kind = BadgeKind::soft})});
    if (favourite) badgeLine.insert(badgeLine.end(), {ui::SizedBox{.width = 12}, KrvIcon{.name = QStringLiteral("heart-fill"), .size = 30}});

    ui::Views block;
    block.push_back(ui::Row{
        .children = {channelLogo(*g, 128, 24, 256, 34),
                     ui::SizedBox{.width = 32},
                     ui::Expanded{.child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                      .children = {badgeBacking(std::move(badgeLine)), ui::SizedBox{.height = 16},
                                                                   ui::keyed("osd-name", ui::Text{.text = g->name,
                                                                                                  .style = kit::t(56, {.height = 1.1, .spacing = -0.02, .w = 800}),
                                                                                                  .maxLines = 1,
                                                                                                  .overflow = ui::TextOverflow::ellipsis,
                                                                                                  .softWrap = false})}}}}});
    // The guide lines hang together: without a current programme the times, the bar and the next
    // programme are all left out, and the block gets shorter. It is anchored at the bottom, so the
    // name moves down and the buttons stay in place.
    if (nn.now) {
        const EpgItem& p = *nn.now;
        block.push_back(ui::SizedBox{.height = 40});
        block.push_back(ui::Row{.children = {ui::Text{.text = DateText::time(p.start) + QStringLiteral(" – ") + DateText::time(p.stop),
                                                      .style = kit::t(26, {.color = kLightBlue, .tabular = true, .w = 700}), .maxLines = 1},
                                             ui::SizedBox{.width = 20},
                                             ui::Expanded{.child = ui::Text{.text = p.title, .style = kit::t(34, {.w = 800}), .maxLines = 1,
                                                                            .overflow = ui::TextOverflow::ellipsis, .softWrap = false}}}});
        block.push_back(ui::SizedBox{.height = 22});
        block.push_back(ui::Row{.children = {ui::Expanded{.child = V2Bar{.value = p.progress(now), .height = 8, .trackColor = C::w(0.2)}},
                                             ui::SizedBox{.width = 24},
                                             ui::Text{.text = kit::tr(QStringLiteral("left_short"), {{QStringLiteral("t"), content::formatLeft(now.msecsTo(p.stop))}}),
                                                      .style = kit::t(22, {.color = C::secondary, .w = 700}), .maxLines = 1}}});
        if (!nn.next.empty()) {
            const EpgItem& up = nn.next.front();
            block.push_back(ui::SizedBox{.height = 22});
            block.push_back(ui::Row{.children = {ui::Text{.text = kit::tr(QStringLiteral("up_next")), .style = kit::t(26, {.color = C::muted}), .maxLines = 1},
                                                 ui::SizedBox{.width = 20},
                                                 ui::Text{.text = DateText::time(up.start), .style = kit::t(26, {.color = C::muted, .tabular = true}), .maxLines = 1},
                                                 ui::SizedBox{.width = 20},
                                                 ui::Expanded{.child = ui::Text{.text = up.title, .style = kit::t(26, {.color = C::secondary}), .maxLines = 1,
                                                                                .overflow = ui::TextOverflow::ellipsis, .softWrap = false}}}});
        }
    }
    ui::Views bottom;
    // Either the quality row or an empty spacer takes the free width, so the action buttons stay
    // at the right edge in both cases.
    bottom.push_back(fams.empty() ? ui::ViewPtr(ui::Spacer{}) : ui::ViewPtr(ui::Expanded{.child = _qualityRow(fams, playing)}));
    const QStringList actions = _barActions();
    const int F = int(fams.size());
    for (int i = 0; i < int(actions.size()); ++i) {
        bottom.push_back(ui::SizedBox{.width = i == 0 ? 24.0 : 16.0});
        // Actions are numbered after the families, so with three families the picture fit gets
        // index 3.
        bottom.push_back(_barButton(F + i, actions[i]));
    }
    block.push_back(ui::SizedBox{.height = 36});
    block.push_back(ui::Row{.children = std::move(bottom)});

    // The two shades come first so that the texts lie on top of them. The bottom one is 560 high
    // and reaches its 0.9 darkness at 0.55 of that, 308 from its top, so the lowest 252 are dark
    // enough for text and the part above fades out into the picture.
    ui::ViewPtr osd = ui::Stack{
        .fit = ui::StackFit::expand,
        .children = {ui::Positioned{.left = 0, .top = 0, .right = 0, .child = shade(320, {nearBlack(0.9), nearBlack(0.6), nearBlack(0)}, {0, 0.5, 1})},
                     ui::Positioned{.left = 0, .right = 0, .bottom = 0, .child = shade(560, {nearBlack(0), nearBlack(kShadeDark), nearBlack(0.97)}, {0, 0.55, 1})},
                     ui::Positioned{.top = 56, .right = 72,
                                    .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                     .children = {ui::keyed("osd-top", ui::Text{.text = top, .style = kit::t(22, {.color = C::w(0.92)}), .maxLines = 1}),
                                                                  ui::SizedBox{.width = 14}, KrvClock{.timeSize = 36, .dateSize = 22, .showDate = false}}}},
                     ui::Positioned{.left = 72, .right = 72, .bottom = 72,
                                    .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(block)}}}};
    // The display stays in the tree when hidden, which allows it to fade over 160 ms in both
    // directions. An invisible view would still take taps, so pointers are ignored then and its
    // buttons cannot be pressed unseen.
    return ui::keyed("live-osd", ui::IgnorePointer{.ignoring = !osdVisible,
                                                   .child = ui::AnimatedOpacity{.opacity = osdVisible ? 1.0 : 0.0,
                                                                                .duration = std::chrono::milliseconds(160),
                                                                                .child = osd}});
}
