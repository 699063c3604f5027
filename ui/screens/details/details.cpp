/*
 * Builds the shared pieces of the details screens and moves focus between their lines. linePage
 * stacks the lines in one vertical scroll view and sends key events to LineNav::onKey. Left and
 * right stay within the focused line; up and down go to the nearest line with a usable control,
 * where _pick chooses the control. The focus change then reaches _reveal, which scrolls the page
 * after the frame. The row builders give their controls stable keys, because LineNav remembers the
 * last control of a line by its key.
 */
#include "ui/screens/details/details.h"

#include "platform/async/async.h"
#include "platform/ui/element.h"
#include "platform/ui/paragraph.h"
#include "platform/ui/render_box.h"
#include "platform/ui/scroll_reveal.h"
#include "platform/ui/scroll_viewport.h"
#include "platform/ui/ui.h"
#include "platform/ui/view_host.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/poster_card.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_badge.h"
#include "ui/kit/v2_button.h"
#include "ui/shell/nav.h"

#include <QHash>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

// Indices are zero-based and the answer is {episode, season}. With counts {3, 0, 2}, season 0
// episode 1 gives {2, 0}; episode 2 is the last there, so the empty season 1 is skipped and the
// answer is {0, 2}. After the final episode, or for a season out of range, there is none.
std::optional<std::pair<int, int>> details::nextEpisodeAt(const std::vector<int>& counts, int s, int e) {
    if (s < 0 || s >= int(counts.size())) return std::nullopt;
    if (e + 1 < counts[std::size_t(s)]) return std::pair{e + 1, s};
    for (int s2 = s + 1; s2 < int(counts.size()); ++s2)
        if (counts[std::size_t(s2)] > 0) return std::pair{0, s2};
    return std::nullopt;
}

namespace details::detail {

namespace {
constexpr auto kReveal = 180ms;
const QColor kGold = QColor::fromRgba(0xFFFFC53D);
}  // namespace

QString duration(int minutes) {
    // The empty text makes MetaRow leave the part out, separator included.
    if (minutes < 1) return {};
    // Widened before multiplying, so that a large number of minutes does not overflow int.
    return content::formatLeft(qint64(minutes) * 60'000);
}

QString versionText(const std::vector<QString>& tags) {
    if (tags.empty()) return kit::tr(QStringLiteral("fl_ver_normal"));
    QStringList labels;
    for (const QString& tag : tags) labels << content::versionLabel(tag);
    return labels.join(QStringLiteral(" · "));
}

ui::TextStyle rowLabel() { return kit::t(22, {.color = C::muted, .height = 1.2, .w = 600}); }

int titleLines(const QString& text, const ui::TextStyle& style, double width) {
    return std::min(3, ui::measureText(text, style, width, 3).lines);
}

ui::ViewPtr lineButton(const ui::Key& key, const QString& label, std::function<void()> onTap, std::optional<QString> value) {
    return V2Button{.key = key,
                    .label = label,
                    .value = std::move(value),
                    .onTap = std::move(onTap),
                    .primary = false,
                    .busy = false,
                    .height = 56,
                    .padding = 24,
                    .fontSize = 22,
                    .minWidth = 0,
                    .autofocus = false};
}

std::unique_ptr<VodPreload> makePreload(ui::StateBase& page, const std::shared_ptr<AppSession>& session) {
    // The callbacks may run from timers after the page or the session has gone, so they hold weak
    // references and check them at each call. A strong one would keep the page alive through its
    // own preload.
    std::weak_ptr<ui::StateBase> weak = page.weak_from_this();
    std::weak_ptr<AppSession> weakSession = session;
    auto mountedNow = [weak] {
        auto s = weak.lock();
        return s && s->mounted();
    };
    return std::make_unique<VodPreload>(
        [mountedNow, weakSession] {
            // The mode is read from the preferences at each call, so a change of setting counts
            // from the next focus on.
            auto s = weakSession.lock();
            return mountedNow() && s && vod_preload::vodPreloadGate()(s->prefs->videoMode());
        },
        [weakSession] {
            auto s = weakSession.lock();
            return s ? s->prefs->videoMode() : VideoMode{};
        },
        [mountedNow, weakSession](QString text) {
            auto s = weakSession.lock();
            // A failure that arrives after the page was unmounted is not logged.
            if (mountedNow() && s) s->log.add(AppLog::playerError, text, std::nullopt, QStringLiteral("preload"));
        });
}

// ---- LineNav

LineNav::LineNav(ui::ScrollController& scroll) : scroll(scroll) {}

LineNav::~LineNav() { dispose(); }

void LineNav::dispose() {
    // _life doubles as the "not yet disposed" mark, which lets the destructor run after an
    // explicit dispose().
    if (!_life) return;
    // The handles stay allocated until the navigator goes: the page's views may let them go
    // after the page's state was disposed.
    for (auto& [name, node] : lineNodes) {
        node->detach();
        node->dispose();
    }
    preferred.clear();
    // Expires the weak copies held by _reveal callbacks still waiting for a frame, so they return
    // before touching the navigator.
    _life.reset();
}

ui::ViewPtr LineNav::line(const QString& name, ui::ViewPtr child, std::function<ui::FocusNode*()> prefer) {
    // One node per name is made at first use and reused by later builds, so a rebuild does not
    // lose the line's focus state.
    auto& node = lineNodes[name];
    if (!node) node = std::make_unique<ui::FocusNode>(QStringLiteral("linha-") + name);
    // Each build replaces or removes the preference, so a callback from an earlier build is never
    // left behind.
    if (prefer)
        preferred[name] = std::move(prefer);
    else
        preferred.erase(name);
    // The line's node cannot take focus itself. It groups the controls below it, so that hasFocus
    // tells onKey which line is current and collect finds the line's controls.
    return ui::Focus{.node = node.get(),
                     .canRequestFocus = false,
                     .skipTraversal = true,
                     .onFocusChange =
                         [this, name](bool has) {
                             if (has) _reveal(name);
                         },
                     .child = std::move(child)};
}

namespace {

// Tests that the node can be used now: nodes outlive their views here, and the rect or context of
// an unmounted one must not be relied on.
bool live(const ui::FocusNode* node) { return node && node->attached() && node->context() && node->context()->mounted(); }

// Gathers the usable controls below a node, depth first and without the node itself. A child that
// is not taken is still searched, since wrappers such as FocusTraversalGroup may have controls
// inside.
void collect(const ui::FocusNode& node, std::vector<ui::FocusNode*>& out) {
    for (ui::FocusNode* child : node.children()) {
        if (child->isFocusable() && !child->skipTraversal() && live(child)) out.push_back(child);
        collect(*child, out);
    }
}

QPointF centreOf(const ui::FocusNode& node) { return node.rect().center(); }

}  // namespace

std::vector<ui::FocusNode*> LineNav::_items(const QString& name) const {
    std::vector<ui::FocusNode*> out;
    auto it = lineNodes.find(name);
    // An unknown or unmounted line counts as having no controls, which makes onKey pass over it.
    if (it == lineNodes.end() || !live(it->second.get())) return out;
    collect(*it->second, out);
    return out;
}

// Walks from the control up to the line's own element and returns the nearest local key. The
// line's element is not examined, so its key cannot be mistaken for a control's. Global keys are
// passed over, and the result is empty if no key is found.
QString LineNav::_idOf(const QString& name, ui::FocusNode* control) const {
    auto it = lineNodes.find(name);
    if (!live(control) || it == lineNodes.end()) return {};
    const ui::Element* stop = it->second->context();
    for (const ui::Element* e = control->context(); e && e != stop;) {
        if (e->view() && !e->view()->key().isNull() && !e->view()->key().isGlobal()) return e->view()->key().describe();
        e = e->parent();
    }
    return {};
}

// Tries three choices in order: the control the line prefers, the one last focused there, then the
// nearest horizontally. A preferred or remembered control that is no longer among the items falls
// through to the next choice.
ui::FocusNode* LineNav::_pick(const QString& name, const std::vector<ui::FocusNode*>& items, ui::FocusNode* from) const {
    if (items.empty()) return nullptr;
    if (auto p = preferred.find(name); p != preferred.end() && p->second)
        if (ui::FocusNode* want = p->second(); want && std::find(items.begin(), items.end(), want) != items.end()) return want;
    // An empty id is not looked up, because it would match the first control that has no key.
    if (auto l = lastFocus.find(name); l != lastFocus.end() && !l->second.isEmpty())
        for (ui::FocusNode* item : items)
            if (_idOf(name, item) == l->second) return item;
    const double windowWidth = from && from->context() ? ui::ViewHost::of(*from->context()).size().width() : 0;
    const double fromX = from ? centreOf(*from).x() : 0;
    ui::FocusNode* best = nullptr;
    std::pair<bool, double> bestScore{true, 0};
    for (ui::FocusNode* item : items) {
        const QRectF r = item->rect();
        const bool outside = r.right() <= 0 || r.left() >= windowWidth;
        // Pairs compare the flag first and false is less than true, so a control in the window
        // beats one scrolled out of it whatever the distance. From x 300, visible centres at 200
        // and 350 score 100 and 50, and the second wins. On a tie the earlier one stays.
        const std::pair<bool, double> score{outside, std::abs(r.center().x() - fromX)};
        if (!best || score < bestScore) {
            best = item;
            bestScore = score;
        }
    }
    return best;
}

ui::KeyResult LineNav::onKey(ui::FocusNode& node, const ui::KeyEvent& event) {
    // Only presses of arrow keys are used here; the rest stays available to other handlers.
    if (event.isUp()) return ui::KeyResult::ignored;
    const ui::LogicalKey k = event.key;
    if (!ui::isArrow(k)) return ui::KeyResult::ignored;
    ui::FocusNode* focused = node.manager() ? node.manager()->primaryFocus() : nullptr;
    if (!live(focused)) return ui::KeyResult::ignored;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto it = lineNodes.find(lines[i]);
        if (it != lineNodes.end() && it->second->hasFocus()) {
            current = i;
            break;
        }
    }
    // Focus outside the named lines is left to the default handling.
    if (!current) return ui::KeyResult::ignored;
    const QString& name = lines[*current];

    if (k == ui::LogicalKey::arrowLeft || k == ui::LogicalKey::arrowRight) {
        const bool right = k == ui::LogicalKey::arrowRight;
        const QPointF from = centreOf(*focused);
        ui::FocusNode* best = nullptr;
        double bestScore = 0;
        for (ui::FocusNode* item : _items(name)) {
            if (item == focused) continue;
            const QPointF c = centreOf(*item);
            const double dx = c.x() - from.x(), dy = c.y() - from.y();
            // Controls not at least slightly to the wanted side are left out; the 1 pixel margin
            // keeps those in the same column from counting as left or right.
            if (right ? dx <= 1 : dx >= -1) continue;
            // Vertical distance counts double, which favours the same row of a wrapped line. From
            // (100, 100), a control at (300, 100) scores 200 and one at (180, 180) scores 80 + 160
            // = 240, so the first wins.
            const double score = std::abs(dx) + 2 * std::abs(dy);
            if (!best || score < bestScore) {
                best = item;
                bestScore = score;
            }
        }
        if (best) best->requestFocus();
        // Handled even when nothing lies on that side, so that the key does not carry focus out of
        // the line.
        return ui::KeyResult::handled;
    }

    const bool up = k == ui::LogicalKey::arrowUp;
    // Remembered before leaving, for _pick when the focus comes back to this line.
    lastFocus[name] = _idOf(name, focused);
    for (std::size_t step = 1;; ++step) {
        if (up ? step > *current : *current + step >= lines.size()) break;
        const QString& target = lines[up ? *current - step : *current + step];
        const std::vector<ui::FocusNode*> items = _items(target);
        // Lines without a usable control are skipped and the next one in the same direction is
        // tried.
        if (items.empty()) continue;
        // Set before the focus request, because the focus change it causes makes _reveal read the
        // direction.
        goingUp = up;
        if (ui::FocusNode* chosen = _pick(target, items, focused)) chosen->requestFocus();
        break;
    }
    return ui::KeyResult::handled;
}

void LineNav::_reveal(const QString& name) {
    // The direction serves one focus change only. Clearing it makes a later change that no up key
    // caused count as going down.
    const bool up = goingUp;
    goingUp = false;
    std::weak_ptr<int> alive = _life;
    // The scroll position is worked out after the frame, when the page may have changed or gone;
    // hence the captured direction and the checks on _life and the node.
    kit::afterFrame([this, alive, name, up] {
        if (alive.expired()) return;
        auto it = lineNodes.find(name);
        if (it == lineNodes.end() || !live(it->second.get())) return;
        // Going up to the first line returns to the very top, so that whatever stands above it on
        // the page shows again.
        if (up && !lines.empty() && lines.front() == name) {
            if (scroll.attached()) scroll.animateTo(0, kReveal);
            return;
        }
        const ui::RenderBox* box = it->second->context()->renderBox();
        if (!box) return;
        for (ui::ScrollViewportBox* vp : ui::scroll::viewportsOf(*box)) {
            // A line may be inside other scroll views, so only the viewport driven by the page's
            // controller is moved.
            if (vp->controller() != &scroll) continue;
            const double now = scroll.offset();
            // These are the offsets that put the line at the top and at the bottom edge. For a
            // line from 1500 to 1800 in a viewport 1000 high they are 1500 and 800: going down
            // from 300 scrolls to 800, going up from 1600 scrolls to 1500. A line already past its
            // edge by less than half a pixel causes no animation.
            const double topAt = vp->offsetToReveal(*box, 0), bottomAt = vp->offsetToReveal(*box, 1);
            if (up) {
                if (now > topAt + 0.5) scroll.animateTo(scroll.clamp(topAt), kReveal);
            } else if (now < bottomAt - 0.5) {
                scroll.animateTo(scroll.clamp(bottomAt), kReveal);
            }
            break;
        }
    });
}

// ---- rows

ui::ViewPtr MetaRow::build(ui::BuildContext&) const {
    ui::Views children;
    const ui::TextStyle partStyle = kit::t(24, {.color = C::secondary, .tabular = true});
    bool first = true;
    for (const QString& part : parts) {
        // Skipped before first is cleared, so an empty part leaves no stray dot: "", "2021", "1 h"
        // shows one dot, between the last two.
        if (part.isEmpty()) continue;
        if (!first) children.push_back(ui::Text{.text = QStringLiteral("•"), .style = kit::t(24, {.color = C::muted, .w = 600})});
        first = false;
        children.push_back(ui::Text{.text = part, .style = partStyle});
    }
    if (!age.isEmpty()) children.push_back(V2Badge{.key = ui::Key(QStringLiteral("meta-age")), .text = age, .kind = BadgeKind::outline});
    const QString stars = content::ratingText(rating);
    if (!stars.isEmpty())
        children.push_back(ui::keyed(QStringLiteral("meta-rating"),
                                     ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                             .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                             .gap = 6,
                                             .children = {KrvIcon{.name = QStringLiteral("star"), .size = 24, .color = kGold},
                                                          ui::Text{.text = stars, .style = kit::t(24, {.color = kGold, .tabular = true, .w = 800})}}}));
    for (const QString& tag : tags)
        children.push_back(V2Badge{.key = ui::Key(QStringLiteral("meta-tag-") + tag), .text = content::versionLabel(tag), .kind = BadgeKind::soft});
    return ui::Wrap{.spacing = 16, .runSpacing = 10, .crossAlignment = ui::WrapCrossAlignment::center, .children = std::move(children)};
}

ui::ViewPtr ButtonLine::build(ui::BuildContext&) const {
    // The label stays in place while the buttons scroll beside it. The height of 68 is the 56 of a
    // lineButton plus the padding of 6 above and below, so a change to one needs the other. The
    // right padding of 72 is inside the scroll view and lets the last button clear the screen
    // edge.
    return ui::Padding{
        .padding = ui::Insets{72, 0, 0, 0},
        .child = ui::Row{.crossAxisAlignment = ui::CrossAxisAlignment::center,
                         .children = {ui::Text{.text = label, .style = rowLabel(), .maxLines = 1},
                                      ui::SizedBox{.width = 16},
                                      ui::Expanded{.child = ui::SizedBox{
                                                       .height = 68,
                                                       .child = ui::FocusTraversalGroup{
                                                           .debugLabel = label,
                                                           .child = ui::ScrollView{.axis = ui::Axis::horizontal,
                                                                                   .padding = ui::Insets{8, 6, 72, 6},
                                                                                   .clip = true,
                                                                                   .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                                                                    .gap = 14,
                                                                                                    .children = buttons}}}}}}}};
}

ui::ViewPtr SimilarRow::build(ui::BuildContext&) const {
    // The list's callbacks share these copies, so they do not depend on this view, which may be
    // replaced while the list still builds cards.
    auto shared = std::make_shared<std::vector<SimilarItem>>(items);
    // Each card is keyed by its title, so that the focus remembered in the row stays with the
    // title when the row changes; an id the provider lists twice is told apart by its count.
    auto keys = std::make_shared<std::vector<ui::Key>>();
    QHash<QString, int> seen;
    for (const SimilarItem& item : items) {
        // The count starts at 0 and is read before it is raised, so the id 7 listed twice gives
        // parecido-7 and parecido-7#1.
        const int n = seen[item.id]++;
        keys->push_back(ui::Key(QStringLiteral("parecido-") + item.id + (n ? QStringLiteral("#%1").arg(n) : QString())));
    }
    // itemExtent repeats the card width of 192; the two must change together, or the cards no
    // longer fill their slots.
    ui::ViewPtr list = ui::ListView{
        .axis = ui::Axis::horizontal,
        .itemCount = int(items.size()),
        .itemBuilder = [shared, keys](ui::BuildContext&, int i) -> ui::ViewPtr {
            const SimilarItem& item = (*shared)[std::size_t(i)];
            return PosterCard{.key = (*keys)[std::size_t(i)],
                              .image = item.image,
                              .title = titles::splitYear(item.name).title,
                              .meta = {},
                              .rating = {},
                              .width = 192,
                              .progress = std::nullopt,
                              .favourite = false,
                              .onTap = item.open,
                              .autofocus = false,
                              .revealAlignment = 0,
                              .titleSize = 20,
                              .gap = 14,
                              .revealIfHidden = false};
        },
        .findIndexByKey = [keys](const ui::Key& key) {
            // Finds where a keyed card stands in the current items, or -1 when it has left the
            // row.
            const auto at = std::find(keys->begin(), keys->end(), key);
            return at == keys->end() ? -1 : int(at - keys->begin());
        },
        .itemExtent = 192,
        .spacing = 24,
        .padding = ui::Insets{72, 10, 72, 0},
        .clip = false};
    return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                      .children = {ui::Padding{.padding = ui::Insets{72, 0, 72, 0},
                                               .child = ui::Text{.text = kit::tr(QStringLiteral("fl_similar")), .style = rowLabel()}},
                                   ui::SizedBox{.height = 6},
                                   ui::SizedBox{.height = 346, .child = ui::FocusTraversalGroup{.debugLabel = QStringLiteral("similar"), .child = list}}}};
}

ui::ViewPtr buttonsRow(double gap, ui::Views buttons, std::function<void(bool)> onFocus) {
    // The outer node takes no focus itself; it is there to tell onFocus when focus enters or
    // leaves the group of buttons.
    return ui::Focus{.canRequestFocus = false,
                     .skipTraversal = true,
                     .onFocusChange = std::move(onFocus),
                     .child = ui::FocusTraversalGroup{.debugLabel = QStringLiteral("buttons"),
                                                      .child = ui::Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(buttons)}}};
}

ui::ViewPtr headColumn(ui::Views head) {
    return ui::Padding{.padding = ui::Insets{72, 0, 0, 0},
                       .child = ui::Align{.alignment = ui::Alignment::topLeft(),
                                          .child = ui::SizedBox{.width = 1320,
                                                                .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                                    .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                                    .children = std::move(head)}}}};
}

ui::ViewPtr versionsLine(const std::vector<VersionEntry>& versions) {
    ui::Views buttons;
    // The year is split off first and the tags are read from the remaining title. A name without
    // tags gets the normal version label from versionText.
    for (const VersionEntry& v : versions)
        buttons.push_back(lineButton(ui::Key(QStringLiteral("versao-") + v.id),
                                     versionText(titles::versionTags(titles::splitYear(v.name).title).tags), v.open));
    return ButtonLine{.key = ui::Key(QStringLiteral("detalhes-versoes")),
                      .label = kit::tr(QStringLiteral("fl_other_versions")),
                      .buttons = std::move(buttons)};
}

// The views keep the addresses of nav and scroll, so both must outlive them. scroll must also be
// the controller nav was made with, or _reveal finds no matching viewport and does not move the
// page.
ui::ViewPtr linePage(LineNav& nav, ui::ScrollController& scroll, const ui::Insets& padding, ui::Views lines) {
    LineNav* at = &nav;
    return ui::Focus{.canRequestFocus = false,
                     .skipTraversal = true,
                     .onKey = [at](ui::FocusNode& n, const ui::KeyEvent& e) { return at->onKey(n, e); },
                     .child = ui::ScrollView{.controller = &scroll,
                                             .padding = padding,
                                             .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                 .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                 .children = std::move(lines)}}};
}

std::optional<ui::ViewPtr> castLine(ui::BuildContext& context, const QString& director, const QString& cast) {
    const std::vector<CreditName> names = related::creditNames(director, cast);
    // With no names the caller gets no view at all, so it can leave the line out of the page and
    // of the navigator's order.
    if (names.empty()) return std::nullopt;
    // The tap handlers keep this pointer, so the context must live as long as the buttons do.
    ui::BuildContext* at = &context;
    ui::Views buttons;
    for (const CreditName& n : names) {
        const QString name = n.name;
        // Keyed by the person (names are distinct in the line), so that focus remembered in the
        // line stays with them when the cast changes.
        buttons.push_back(lineButton(ui::Key(QStringLiteral("pessoa-") + name), name,
                                     [at, name] { async::start(nav::openSearch(*at, name)); },
                                     n.director ? std::optional<QString>(kit::tr(QStringLiteral("director"))) : std::nullopt));
    }
    return ButtonLine{.key = ui::Key(QStringLiteral("detalhes-elenco")), .label = kit::tr(QStringLiteral("cast")), .buttons = std::move(buttons)};
}

}  // namespace details::detail
