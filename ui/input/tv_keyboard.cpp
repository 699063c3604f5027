/*
 * Shows an on-screen keyboard for the remote and brings the edited text back to the field that
 * asked for it. The panel edits its own copy and reports it once from close(); showAppKeyboard()
 * takes the route down and returns the text, and appKeyboardForField() writes it to the
 * controller, then submits or moves focus on. The key grid is derived anew from layer and capitals
 * for each build and each arrow key, while focus handles persist under row and place. The time of
 * the last close is shared by all keyboards, to hold back an immediate reopening.
 */
#include "ui/input/tv_keyboard.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/ui/ui.h"
#include "ui/kit/face.h"
#include "ui/kit/field_keyboard.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"

#include <map>

using namespace std::chrono_literals;
using tv_keyboard::detail::Layer;

namespace {

constexpr double kKeyWidth = 96, kKeyHeight = 76, kGap = 10, kMargin = 48;
constexpr auto kFaceTime = 90ms;
constexpr auto kFade = 140ms;

// A wide key also covers the gaps between the keys it stands for: a span of 3 gives 3 * 96 + 2 *
// 10 = 308, so its edges line up with three single keys.
double keyWidth(int span) { return span * kKeyWidth + (span - 1) * kGap; }

struct KeyDef {
    std::optional<QString> label;
    std::optional<QString> icon;
    std::optional<QString> semanticLabel;
    int span = 1;
    bool toggled = false;
    bool primary = false;
    std::function<void()> onTap;
};

struct GridRow {
    // First half of a key's handle name, as in "0:3". Character rows use their number and the last
    // row uses "L", so the handles of the last row stay the same when a layer has more rows, and
    // focus stays on the layer key just pressed.
    QString id;
    std::vector<KeyDef> keys;
    std::vector<int> spans() const {
        std::vector<int> s;
        for (const KeyDef& k : keys) s.push_back(k.span);
        return s;
    }
};

// One key of the grid on its own focus handle.
struct KbKey {
    ui::Key key;
    KeyDef def;
    // Borrowed from the map in AppKeyboardState, which has to outlive the key.
    ui::FocusNode* focusNode = nullptr;
    bool autofocus = false;
    ui::ViewPtr build(ui::BuildContext&) const {
        const KeyDef d = def;
        // A face change repaints its own key, not the whole panel.
        return ui::RepaintBoundary{.overflow = ui::Insets{16, 12, 16, 24}, .child = Focusable{
            .key = key,
            .builder = [d](ui::BuildContext&, bool h) {
                return kit::animatedFace(h, [d](double a) -> ui::ViewPtr {
                    // A switched-on key shares the accent colour with OK but at 35 percent, so
                    // that the two can be told apart.
                    QColor idle = d.primary ? C::accent : d.toggled ? C::accent : C::w(0.1);
                    if (d.toggled && !d.primary) idle.setAlphaF(0.35f);
                    const QColor content = kit::mix(Qt::white, C::bg, a);
                    ui::BoxDecoration deco{.color = kit::mix(idle, Qt::white, a), .radius = ui::BorderRadius::all(14)};
                    if (d.toggled) deco.border = {3, a > 0 ? C::accent : C::accentLight};
                    if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
                    ui::ViewPtr inner = d.icon ? ui::ViewPtr(KrvIcon{.name = *d.icon, .size = 30, .color = content})
                                               : ui::ViewPtr(ui::Text{.text = d.label.value_or(QString()),
                                                                      .style = kit::t(30, {.color = content, .height = 1.0, .w = 700}),
                                                                      .maxLines = 1,
                                                                      .softWrap = false});
                    return ui::Container{.decoration = deco,
                                         .width = keyWidth(d.span),
                                         .height = kKeyHeight,
                                         .alignment = ui::Alignment::center(),
                                         .child = inner};
                }, kFaceTime);
            },
            .onTap = d.onTap,
            .focusNode = focusNode,
            .autofocus = autofocus,
            .scrollOnFocus = false}};
    }
};

class AppKeyboardState final : public ui::State<AppKeyboard> {
public:
    // The view's text is only the starting value. Edits stay in this copy, and the field sees none
    // of them until close().
    void onCreate() override { _text = view().text; }

    ui::ViewPtr build(ui::BuildContext&) override {
        const AppKeyboard& v = view();
        const int cols = tv_keyboard::detail::columns(v.numeric);
        const std::vector<GridRow> rows = grid();
        // Focus starts on 1 of the number pad or on q of the letters, whose row 0 holds the
        // digits.
        const QString firstId = v.numeric ? QStringLiteral("0:0") : QStringLiteral("1:0");
        ui::Views col;
        if (!v.label.isEmpty()) {
            col.push_back(ui::Text{.key = ui::Key(QStringLiteral("kb-label")),
                                   .text = v.label.toUpper(),
                                   .style = kit::t(22, {.color = C::muted, .height = 1.2, .spacing = 0.12, .w = 700}),
                                   .maxLines = 1,
                                   .overflow = ui::TextOverflow::ellipsis});
            col.push_back(ui::SizedBox{.height = 14});
        }
        // Only the drawing is masked; _text keeps the real characters for the result.
        const QString shown = v.obscure ? QString(_text.size(), QChar(0x2022)) : _text;
        col.push_back(ui::Container{
            .decoration = ui::BoxDecoration{.color = C::panel, .border = {2, C::w(0.08)}, .radius = ui::BorderRadius::all(14)},
            .height = 76,
            .padding = ui::Insets::symmetric(24, 0),
            .child = ui::ScrollView{.axis = ui::Axis::horizontal,
                                    .controller = &_scroll,
                                    .child = ui::Row{.mainAxisSize = ui::MainAxisSize::min,
                                                     .children = {ui::Text{.key = ui::Key(QStringLiteral("kb-text")),
                                                                           .text = shown,
                                                                           .style = kit::t(32, {.height = 1.2, .w = 600}),
                                                                           .maxLines = 1,
                                                                           .softWrap = false},
                                                                  ui::SizedBox{.width = 4},
                                                                  ui::Container{.decoration = ui::BoxDecoration{.color = C::accent}, .width = 3, .height = 40}}}}});
        col.push_back(ui::SizedBox{.height = 24});
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r) col.push_back(ui::SizedBox{.height = kGap});
            ui::Views keys;
            for (std::size_t i = 0; i < rows[r].keys.size(); ++i) {
                // move() puts the same name together to find the focused key, so the two must
                // change as one.
                const QString id = rows[r].id + QLatin1Char(':') + QString::number(i);
                keys.push_back(KbKey{.key = ui::Key(QStringLiteral("kb-") + id), .def = rows[r].keys[i], .focusNode = &node(id), .autofocus = id == firstId});
            }
            col.push_back(ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::center, .gap = kGap, .children = std::move(keys)});
        }
        col.push_back(ui::SizedBox{.height = 24});
        col.push_back(ui::Text{.key = ui::Key(QStringLiteral("kb-hint")),
                               .text = kit::tr(QStringLiteral("kb_hint")),
                               .style = kit::t(20, {.color = C::muted, .height = 1.2, .w = 600}),
                               .align = ui::TextAlign::center});
        // The end of the text stays in view.
        afterFrameWhileMounted([this] {
            // Done after layout because the row's new extent is not known during the build. It is
            // scheduled by every build, so each typed character scrolls into view.
            if (_scroll.maxExtent() > _scroll.offset()) _scroll.jumpTo(_scroll.maxExtent());
        });
        return ui::PopGuard{
            .canPop = [this] {
                // Back takes the same way out as OK, only unconfirmed, so the typed text still
                // reaches the field. The pop itself is refused because close() leads to the route
                // being taken down a moment later.
                close(false);
                return false;
            },
            .child = ui::Focus{.debugLabel = QStringLiteral("app-keyboard"),
                               .canRequestFocus = false,
                               .skipTraversal = true,
                               .onKey = [this](ui::FocusNode&, const ui::KeyEvent& e) { return onKey(e); },
                               .child = ui::Container{
                                   .key = ui::Key(QStringLiteral("app-keyboard")),
                                   .decoration = ui::BoxDecoration{.color = C::surface,
                                                                   .radius = ui::BorderRadius::all(28),
                                                                   .shadows = {ui::BoxShadow{.color = QColor(0, 0, 0, 140), .offset = {0, 24}, .blur = 60, .spread = 0}}},
                                   .width = cols * kKeyWidth + (cols - 1) * kGap + 2 * kMargin,
                                   .padding = ui::Insets::all(kMargin),
                                   .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                       .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                       .children = std::move(col)}}}};
    }

    void dispose() override { _nodes.clear(); }

private:
    // Makes a handle on first use and returns the same one from then on. The map holds pointers,
    // so a handle keeps its address while others are added. Handles of places that the current
    // layer lacks stay in the map too.
    ui::FocusNode& node(const QString& id) {
        auto& slot = _nodes[id];
        if (!slot) slot = std::make_unique<ui::FocusNode>(QStringLiteral("kb-") + id);
        return *slot;
    }

    // Capitals apply to letters and accents. The symbol rows are shown as they are, even with
    // capitals switched on.
    QString label(QChar c) const { return _caps && _layer != Layer::symbols ? QString(c).toUpper() : QString(c); }

    // Depends only on the numeric flag, the layer and the capitals, so build() and move() get the
    // same places as long as none of these changes between them.
    std::vector<GridRow> grid() {
        const bool numeric = view().numeric;
        std::vector<GridRow> rows;
        const QStringList chars = tv_keyboard::detail::charRows(numeric, _layer);
        for (int r = 0; r < chars.size(); ++r) {
            GridRow row{.id = QString::number(r), .keys = {}};
            for (QChar c : chars[r]) {
                // The label is also what the key types, so a capital on the key is a capital in
                // the text. The lambda keeps a copy because the rows are temporary.
                const QString l = label(c);
                row.keys.push_back(KeyDef{.label = l, .onTap = [this, l] { type(l); }});
            }
            rows.push_back(std::move(row));
        }
        GridRow last{.id = QStringLiteral("L"), .keys = {}};
        const KeyDef erase{.icon = QStringLiteral("close"), .semanticLabel = kit::tr(QStringLiteral("kb_erase")), .onTap = [this] { this->erase(); }};
        const KeyDef ok{.label = QStringLiteral("OK"), .span = numeric ? 1 : 2, .primary = true, .onTap = [this] { close(true); }};
        if (numeric) {
            // Three keys of span 1, as wide as the digit rows above, which puts 0 under 8.
            last.keys = {erase, KeyDef{.label = QStringLiteral("0"), .onTap = [this] { type(QStringLiteral("0")); }}, ok};
        } else {
            const QString abc = QStringLiteral("abc");
            // The spans add up to 1 + 1 + 1 + 3 + 1 + 1 + 2 = 10, the width of the ten-key rows. A
            // key added here needs its span taken from another, or the row no longer lines up.
            // Each switch key is labelled with what a press leads to, hence abc on one that is on.
            last.keys = {
                KeyDef{.label = _caps ? abc : QStringLiteral("ABC"), .toggled = _caps, .onTap = [this] { setState([this] { _caps = !_caps; }); }},
                KeyDef{.label = _layer == Layer::symbols ? abc : QStringLiteral("#+="),
                       .toggled = _layer == Layer::symbols,
                       .onTap = [this] { toggle(Layer::symbols); }},
                KeyDef{.label = _layer == Layer::accents ? abc : QStringLiteral("áç"),
                       .toggled = _layer == Layer::accents,
                       .onTap = [this] { toggle(Layer::accents); }},
                KeyDef{.label = kit::tr(QStringLiteral("kb_space")), .span = 3, .onTap = [this] { type(QStringLiteral(" ")); }},
                erase,
                KeyDef{.icon = QStringLiteral("trash"), .semanticLabel = kit::tr(QStringLiteral("kb_clear")), .onTap = [this] {
                           setState([this] { _text.clear(); });
                       }},
                ok};
        }
        rows.push_back(std::move(last));
        return rows;
    }

    void type(const QString& c) {
        setState([this, c] { _text += c; });
    }
    void erase() {
        if (_text.isEmpty()) return;
        setState([this] { _text = tv_keyboard::detail::withoutLast(_text); });
    }
    void toggle(Layer layer) {
        // Pressing the active layer's key goes back to letters; pressing the other one changes
        // straight from symbols to accents. Capitals are kept either way.
        setState([this, layer] { _layer = _layer == layer ? Layer::letters : layer; });
    }
    void close(bool confirmed) {
        // The panel is still there after the first close, so a second OK or Back must not report
        // again.
        if (_closed) return;
        _closed = true;
        // Recorded before the callback, so the reopening guard already holds for whatever the
        // callback sets off.
        tv_keyboard::detail::closedAt() = Clock::current().monotonic();
        if (view().onClose) view().onClose(AppKeyboardResult{.text = _text, .confirmed = confirmed});
    }

    ui::KeyResult onKey(const ui::KeyEvent& e) {
        if (e.isUp()) return ui::KeyResult::ignored;
        // Ignored only when no key of the grid has focus. At an edge move() still returns true,
        // which keeps the arrow from carrying focus out of the panel.
        if (ui::isArrow(e.key)) return move(e.key) ? ui::KeyResult::handled : ui::KeyResult::ignored;
        if (e.key == ui::LogicalKey::backspace || e.key == ui::LogicalKey::del) {
            erase();
            // Handled even when there was nothing to erase, so the key does not reach anything
            // behind the keyboard.
            return ui::KeyResult::handled;
        }
        // Control characters such as carriage return (13) and delete (127) are not text and go on
        // unhandled. Space is 32, so it types a space instead of pressing the focused key.
        if (e.text.size() == 1 && e.text[0].unicode() > 31 && e.text[0].unicode() != 127) {
            const QChar c = e.text[0];
            // On the number pad a letter is swallowed: it types nothing, yet counts as handled.
            if (!view().numeric || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) type(e.text);
            return ui::KeyResult::handled;
        }
        return ui::KeyResult::ignored;
    }

    // Left and right step by place within the row; up and down look for the key nearest to a
    // remembered column, since rows differ in length and key width. Returns false only when focus
    // is outside the grid.
    bool move(ui::LogicalKey key) {
        const std::vector<GridRow> rows = grid();
        const int cols = tv_keyboard::detail::columns(view().numeric);
        int row = -1, index = -1;
        for (std::size_t r = 0; r < rows.size() && row < 0; ++r)
            for (std::size_t i = 0; i < rows[r].keys.size(); ++i) {
                // Looked up with find(), so that searching does not create handles.
                auto it = _nodes.find(rows[r].id + QLatin1Char(':') + QString::number(i));
                if (it != _nodes.end() && it->second->hasPrimaryFocus()) {
                    row = int(r);
                    index = int(i);
                    break;
                }
            }
        if (row < 0) return false;
        const std::vector<int> spans = rows[row].spans();
        const auto [start, end] = tv_keyboard::detail::span(spans, cols, index);
        int targetRow = row, target = index;
        if (key == ui::LogicalKey::arrowLeft || key == ui::LogicalKey::arrowRight) {
            target = index + (key == ui::LogicalKey::arrowRight ? 1 : -1);
            if (target < 0 || target >= int(spans.size())) return true;
            const auto [s, e] = tv_keyboard::detail::span(spans, cols, target);
            // A sideways step sets the remembered column to the middle of the new key, from which
            // later vertical steps start.
            _column = (s + e) / 2;
        } else {
            targetRow = row + (key == ui::LogicalKey::arrowDown ? 1 : -1);
            if (targetRow < 0 || targetRow >= int(rows.size())) return true;
            // Keeping the column makes a way down and up return to its start. On ten columns, c
            // has its middle at 4 and leads down to space, which covers 3 to 6; going up with 4
            // finds c again, where the middle of space, 4.5, would give v.
            const double column = _column.value_or((start + end) / 2);
            _column = column;
            target = tv_keyboard::detail::nearest(rows[targetRow].spans(), cols, column);
        }
        node(rows[targetRow].id + QLatin1Char(':') + QString::number(target)).requestFocus();
        return true;
    }

    QString _text;
    bool _caps = false;
    Layer _layer = Layer::letters;
    bool _closed = false;
    std::map<QString, std::unique_ptr<ui::FocusNode>> _nodes;
    std::optional<double> _column;
    ui::ScrollController _scroll;
};

// The first focus handle at or below a field's place.
ui::FocusNode* fieldNode(ui::BuildContext& context) {
    ui::FocusNode* node = context.focusNode();
    if (!node)
        context.visitDescendants([&node](ui::Element& e) {
            // The first handle met is kept, even if the walk visits more elements.
            if (!node) node = e.focusNode();
            return !node;
        });
    return node;
}

// The kit's fields reach the keyboard through their seam.
QCoro::Task<void> openForField(ui::BuildContext& context, kit::FieldKeyboardRequest request) {
    // Without a controller there is no text to edit, so no keyboard opens.
    if (!request.controller) co_return;
    tv_keyboard::FieldOptions options{.action = request.action, .numeric = request.numeric, .obscure = request.obscure, .onChanged = request.onChanged};
    auto shown = tv_keyboard::appKeyboardForField(context, *request.controller, request.onSubmitted, request.caption, std::move(options));
    co_await shown;
}

}  // namespace

std::unique_ptr<ui::StateBase> AppKeyboard::createState() const { return std::make_unique<AppKeyboardState>(); }

namespace tv_keyboard {

bool usesAppKeyboard(ui::BuildContext& context) { return KrvEnv::of(context).tv; }

void install() { kit::setFieldKeyboard(openForField); }

QCoro::Task<std::optional<AppKeyboardResult>> showAppKeyboard(ui::BuildContext& context, QString text, bool numeric, bool obscure,
                                                              QString label) {
    ui::NavigatorState* navigator = ui::Navigator::of(context);
    if (!navigator) co_return std::nullopt;
    // Shared by the callback and this coroutine. It stays empty if the route ends without close()
    // having reported.
    auto result = std::make_shared<std::optional<AppKeyboardResult>>();
    // The callback is made before the route it must close, so it gets a slot that is filled in
    // later. The slot is weak because the route holds the board and the board holds the callback;
    // a strong pointer would close that ring and keep all three alive.
    auto handle = std::make_shared<std::weak_ptr<ui::Route>>();
    auto onClose = [result, handle](const AppKeyboardResult& r) {
        *result = r;
        // Closed after the key that asked for it has been dispatched.
        Clock::current().schedule(0ms, [handle] {
            // The route may have gone between the report and this call; then there is nothing left
            // to close.
            const std::shared_ptr<ui::Route> route = handle->lock();
            if (!route || !route->isActive()) return;
            // pop() takes the topmost route, so it is used only when that is the keyboard. With
            // something above it, the keyboard is removed by itself.
            if (route->isCurrent()) route->navigator()->pop(std::nullopt);
            else route->navigator()->remove(route.get());
        });
    };
    AppKeyboard board{.label = label, .text = text, .obscure = obscure, .numeric = numeric, .onClose = onClose};
    ui::PopupRoute::Options options{.barrierColor = C::b(0.84), .barrierDismissible = false, .barrierLabel = {}, .duration = kFade, .transition = {}};
    auto route = std::make_shared<ui::PopupRoute>(
        [board](ui::BuildContext&) -> ui::ViewPtr {
            // With ten columns the panel is 10 * 96 + 9 * 10 + 2 * 48 = 1146 wide, and it is
            // scaled down where the window leaves less room.
            return ui::Padding{.padding = ui::Insets::all(24),
                               .child = ui::Center{.child = ui::FittedBox{.fit = ui::BoxFit::scaleDown,
                                                                          .child = ui::FocusScope{.debugLabel = QStringLiteral("app-keyboard"),
                                                                                                  .autofocus = true,
                                                                                                  .child = board}}}};
        },
        std::move(options));
    route->name = QStringLiteral("app-keyboard");
    *handle = route;
    auto closed = navigator->push(route);
    co_await closed;
    co_return *result;
}

QCoro::Task<void> appKeyboardForField(ui::BuildContext& context, ui::TextEditingController& controller,
                                      std::function<void(const QString&)> onSubmitted, QString label, FieldOptions options) {
    const auto& closed = detail::closedAt();
    if (closed) {
        // A field asked again within kReopenGuard of the last close stays shut, which keeps the
        // closing keystroke from opening the keyboard anew. A negative difference means the
        // recorded time is not comparable with this clock, and does not block.
        const auto since = Clock::current().monotonic() - *closed;
        if (since >= 0ms && since < kReopenGuard) co_return;
    }
    // The field can be removed while the keyboard is open. The flag is shared because the hook may
    // run after this coroutine has ended, and once it is set neither the context nor the
    // controller may be touched.
    auto gone = std::make_shared<bool>(false);
    context.addUnmountHook([gone] { *gone = true; });
    auto shown = showAppKeyboard(context, controller.text(), options.numeric, options.obscure, label);
    const std::optional<AppKeyboardResult> result = co_await shown;
    if (!result || *gone) co_return;
    // The text is written back after Back as well as after OK. Unchanged text is not set again,
    // and onChanged stays silent.
    if (result->text != controller.text()) {
        controller.setText(result->text);
        if (options.onChanged) options.onChanged(result->text);
    }
    if (!result->confirmed) co_return;
    // A submit handler takes precedence: with one present, focus is not moved from here even if
    // the action is next.
    if (onSubmitted) onSubmitted(result->text);
    else if (options.action == ui::TextInputAction::next) {
        // The keyboard's route is still closing: focus moves on from the field's own handle.
        if (ui::FocusNode* field = fieldNode(context)) {
            // nextFocus() starts from the field, so the field takes focus first.
            field->requestFocus();
            field->nextFocus();
        }
    }
}

namespace detail {

QStringList charRows(bool numeric, Layer layer) {
    // Every character becomes one key, and its place in the string is the key's place in the row.
    // The 0 is missing here because grid() puts it in the last row, between erase and OK.
    if (numeric) return {QStringLiteral("123"), QStringLiteral("456"), QStringLiteral("789")};
    switch (layer) {
    case Layer::letters:
        return {QStringLiteral("1234567890"), QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm")};
    case Layer::symbols:
        return {QStringLiteral("1234567890"), QStringLiteral("@.-_/:?&="), QStringLiteral("!#$%*+()[]"), QStringLiteral("{}<>|\\`~^"),
                QStringLiteral(",;'\"")};
    case Layer::accents:
        return {QStringLiteral("áàâãä"), QStringLiteral("éèêëç"), QStringLiteral("íìîïñ"), QStringLiteral("óòôõö"), QStringLiteral("úùûüº")};
    }
    return {};
}

// Left and right edge of key i, in columns and without gaps, for a row centred in the grid; i must
// be a valid place. Seven single keys on ten columns start at (10 - 7) / 2.0 = 1.5, so key 2
// covers 3.5 to 4.5. The division has to be a floating one to keep the half.
std::pair<double, double> span(const std::vector<int>& spans, int cols, int i) {
    int total = 0;
    for (int s : spans) total += s;
    double start = (cols - total) / 2.0;
    for (int k = 0; k < i; ++k) start += spans[k];
    return {start, start + spans[i]};
}

int nearest(const std::vector<int>& spans, int cols, double column) {
    int best = 0;
    double bestDistance = 0;
    for (int i = 0; i < int(spans.size()); ++i) {
        const auto [start, end] = span(spans, cols, i);
        // Distance is 0 from a key's start up to, but not including, its end. The extra 0.001
        // settles a column on the border of two keys in favour of the right one: at 6, space (3 to
        // 6) gets 0.001 and erase (6 to 7) gets 0.
        const double d = column < start ? start - column : column < end ? 0 : column - end + 0.001;
        // Strictly less, so at equal distance the key further left stays. An empty row gives 0.
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Empty until the first keyboard closes. It is returned by reference because close() writes it and
// appKeyboardForField() reads it, possibly for another field.
std::optional<std::chrono::milliseconds>& closedAt() {
    static std::optional<std::chrono::milliseconds> at;
    return at;
}

QString withoutLast(const QString& text) {
    if (text.isEmpty()) return text;
    qsizetype cut = text.size() - 1;
    // A character outside the basic plane, such as an emoji, takes two units, and both must go or
    // half of one would remain: at size 2, cut moves from 1 to 0. Testing cut first keeps the look
    // back inside the text.
    if (cut > 0 && text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut);
}

}  // namespace detail

}  // namespace tv_keyboard
