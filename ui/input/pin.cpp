/*
 * Collects a four-digit PIN, has a check accept or refuse it, and puts that pad into a dialog for
 * two questions. Taps on the pad and number keys both end in type(), which runs the check on the
 * fourth digit. Acceptance marks the pad as done and calls onDone, which closes the dialog with
 * the value its waiting coroutine reads; a refusal empties the entry for another try. The living
 * pads share one list, through which digits typed between two dialogs find the later pad.
 */
#include "ui/input/pin.h"

#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/face.h"
#include "ui/kit/focusable.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/shell/session_scope.h"

#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QColor kErrorColor = QColor::fromRgba(0xFFFF8A92);
constexpr int kDigits = 4;
constexpr double kCellWidth = 88, kCellHeight = 96, kCellGap = 18;
// The width of the key block is exactly three keys and two gaps, 3 * 120 + 2 * 14 = 388, which
// makes the Wrap break after every third key. Change it together with the key width or the gap.
constexpr double kKeyWidth = 120, kKeyHeight = 72, kKeyGap = 14, kKeysWidth = 388;
constexpr auto kKeyFace = 100ms;

// One key of the pad: a digit, or the erase icon.
struct PadKey {
    ui::Key key;
    std::optional<QString> label;
    QString icon;
    std::function<void()> onTap;
    bool autofocus = false;
    ui::ViewPtr build(ui::BuildContext&) const {
        // The builder captures copies instead of this, so it does not depend on the PadKey value
        // staying alive.
        const auto label = this->label;
        const QString icon = this->icon;
        return Focusable{.key = key,
                         .builder = [label, icon](ui::BuildContext&, bool h) {
                             return kit::animatedFace(h, [label, icon](double a) -> ui::ViewPtr {
                                 // Text and face change in opposite directions, the text from
                                 // white to the background colour and the face from faint to full
                                 // white, so that they stay apart.
                                 const QColor content = kit::mix(Qt::white, C::bg, a);
                                 ui::BoxDecoration deco{.color = kit::mix(C::w(0.1), Qt::white, a), .radius = ui::BorderRadius::all(14)};
                                 if (a > 0) deco.shadows.push_back(kit::liftShadow(a));
                                 ui::ViewPtr inner = label ? ui::ViewPtr(ui::Text{.text = *label,
                                                                                  .style = kit::t(30, {.color = content, .height = 1.0, .tabular = true, .w = 800})})
                                                           : ui::ViewPtr(KrvIcon{.name = icon, .size = 30, .color = content});
                                 return ui::Container{.decoration = deco, .width = kKeyWidth, .height = kKeyHeight, .alignment = ui::Alignment::center(), .child = inner};
                             }, kKeyFace);
                         },
                         .onTap = onTap,
                         .autofocus = autofocus,
                         .revealAlignment = 0.5,
                         .scrollOnFocus = false,
                         .revealIfHidden = true,
                         .revealMargin = 72};
    }
};

class PinPadState;

// The pads alive now, oldest first. A pad that has given its PIN stays on screen while its
// dialog gives way to the next step's (the PIN change asks three in a row); digits typed in
// that time are the next step's, so they go to the newest pad still taking digits, or wait
// in the finished pad until the next one is made. They are dropped with the finished pad
// when no step follows.
std::vector<PinPadState*>& livePads() {
    // The pointers own nothing. Each pad has to take itself out before it is destroyed, or pass()
    // and onCreate() would follow a dead one.
    static std::vector<PinPadState*> pads;
    return pads;
}

class PinPadState final : public ui::State<PinPad> {
public:
    void onCreate() override {
        // Digits the previous step's pad kept for its successor.
        for (PinPadState* p : livePads()) {
            if (!p->_done || p->_overflow.isEmpty()) continue;
            // The exchange empties the finished pad, so its digits are handed on once and not to a
            // later pad again.
            const QString carried = std::exchange(p->_overflow, QString());
            // With "12345" waiting, the entry becomes "1234" and "5" stays in this pad's own
            // overflow for the step after it.
            _entry = carried.left(kDigits);
            _overflow = carried.mid(kDigits);
        }
        // Added after the loop, so the pad does not meet itself there, and at the end, which is
        // the order pass() relies on to find the newest pad first.
        livePads().push_back(this);
        // A full entry that was carried over has no fourth keystroke to start its check. It waits
        // for the frame because the check can call setState() or close the dialog that is still
        // being built.
        if (_entry.size() == kDigits)
            afterFrameWhileMounted([this] { checkEntry(); });
    }

    // Leaving the tree is enough to stop receiving digits. The destructor's second erase then
    // finds nothing and does nothing.
    void dispose() override { std::erase(livePads(), this); }
    ~PinPadState() override { std::erase(livePads(), this); }  // also when torn down unmounted

    ui::ViewPtr build(ui::BuildContext&) override {
        ui::Views cells;
        for (int i = 0; i < kDigits; ++i) {
            // With two digits entered, cells 0 and 1 hold dots and cell 2 has the white border
            // that marks the next place. With four digits no cell matches, and after a refusal
            // every border takes the error colour.
            const QColor border = _error ? kErrorColor : i == _entry.size() ? QColor(Qt::white) : C::w(0.08);
            cells.push_back(ui::Container{
                .key = ui::Key(QStringLiteral("pin-cell-%1").arg(i)),
                .decoration = ui::BoxDecoration{.color = C::panel, .border = {3, border}, .radius = ui::BorderRadius::all(16)},
                .width = kCellWidth,
                .height = kCellHeight,
                .alignment = ui::Alignment::center(),
                .child = i < _entry.size() ? ui::ViewPtr(ui::Container{.key = ui::Key(QStringLiteral("pin-dot-%1").arg(i)),
                                                                       .decoration = ui::BoxDecoration{.color = QColor(Qt::white), .shape = ui::BoxShape::circle},
                                                                       .width = 22,
                                                                       .height = 22})
                                           : ui::ViewPtr()});
        }
        ui::Views keys;
        for (int d = 1; d <= 9; ++d) keys.push_back(digitKey(d));
        // Erase goes in before 0, so the last row starts with it and 0 stands under 8, as on a
        // telephone.
        keys.push_back(PadKey{.key = ui::Key(QStringLiteral("pin-key-erase")), .label = std::nullopt, .icon = QStringLiteral("close"), .onTap = [this] { erase(); }});
        keys.push_back(digitKey(0));
        // This node cannot take focus itself; it is here for the key handler around the focusable
        // pad keys.
        return ui::Focus{
            .debugLabel = QStringLiteral("pin-pad"),
            .canRequestFocus = false,
            .skipTraversal = true,
            .onKey = [this](ui::FocusNode&, const ui::KeyEvent& e) { return onKey(e); },
            .child = ui::Column{
                .mainAxisSize = ui::MainAxisSize::min,
                .crossAxisAlignment = ui::CrossAxisAlignment::start,
                .children = {ui::Row{.mainAxisSize = ui::MainAxisSize::min, .gap = kCellGap, .children = std::move(cells)},
                             // The hint runs a little wider than the dialog in both languages:
                             // it is drawn a shade smaller, whole on its line, rather than cut.
                             ui::SizedBox{.height = 56,
                                          .child = ui::FittedBox{.fit = ui::BoxFit::scaleDown,
                                                                 .alignment = ui::Alignment::centerLeft(),
                                                                 .child = ui::Text{.key = ui::Key(QStringLiteral("pin-line")),
                                                                                   .text = _error ? *_error : kit::tr(QStringLiteral("pin_hint")),
                                                                                   .style = kit::t(22, {.color = _error ? kErrorColor : C::muted, .height = 1.2, .w = 600}),
                                                                                   .maxLines = 1,
                                                                                   .softWrap = false}}},
                             ui::FocusTraversalGroup{.child = ui::SizedBox{.width = kKeysWidth,
                                                                           .child = ui::Wrap{.spacing = kKeyGap, .runSpacing = kKeyGap, .children = std::move(keys)}}}}}};
    }

    const QString& entry() const { return _entry; }

private:
    ui::ViewPtr digitKey(int d) {
        const QString digit = QString::number(d);
        return PadKey{.key = ui::Key(QStringLiteral("pin-key-") + digit), .label = digit, .icon = {}, .onTap = [this, digit] { type(digit); }, .autofocus = d == 1};
    }

    void type(const QString& digit) {
        // The accepted PIN must not grow, so a digit that arrives now is passed on instead.
        if (_done) {
            pass(digit);
            return;
        }
        // Reached only while a full entry carried over from another pad waits for its check after
        // the frame; the digit is dropped.
        if (_entry.size() >= kDigits) return;
        // The first digit after a refusal also removes the error, which brings back the hint and
        // the plain borders.
        setState([&] {
            _entry += digit;
            _error.reset();
        });
        // Outside the setState() above, because a refusal makes a setState() call of its own.
        if (_entry.size() == kDigits) checkEntry();
    }

    void checkEntry() {
        const std::optional<QString> error = view().check ? view().check(_entry) : std::nullopt;
        if (!error) {
            // The entry stays as it is until the caller closes the pad.
            _done = true;
            // _done is set before this call, so a digit that arrives while the caller closes the
            // dialog already counts as the next step's.
            if (view().onDone) view().onDone(_entry);
            return;
        }
        // The message and the empty cells appear together. _done stays false, so the pad takes the
        // next attempt straight away.
        setState([&] {
            _error = error;
            _entry.clear();
        });
    }

    // A digit typed on a pad that has given its PIN: the next step's.
    void pass(const QString& digit) {
        // Searches from the newest pad back to this one and stops there, so older pads are not
        // considered. If pads A and B are done and C is not, a digit typed on B goes to C; without
        // C it waits in B.
        const std::vector<PinPadState*>& pads = livePads();
        for (auto it = pads.rbegin(); it != pads.rend() && *it != this; ++it)
            if (!(*it)->_done) {
                (*it)->type(digit);
                // type() can complete that pad and run its onDone, which may change the list, so
                // the iterator must not be used again.
                return;
            }
        _overflow += digit;
    }

    void erase() {
        // After a refusal the entry is empty, so erase leaves the error text in place.
        if (_entry.isEmpty()) return;
        setState([this] { _entry.chop(1); });
    }

    ui::KeyResult onKey(const ui::KeyEvent& e) {
        // Releases are left alone, or each keystroke would count twice.
        if (e.isUp()) return ui::KeyResult::ignored;
        if (e.text.size() == 1 && e.text[0] >= QLatin1Char('0') && e.text[0] <= QLatin1Char('9')) {
            type(e.text);
            return ui::KeyResult::handled;
        }
        // For number keys that bring no digit as text. The text test comes first and returns, so
        // one press is typed once.
        if (const int d = ui::digitOf(e.key); d >= 0) {
            type(QString::number(d));
            return ui::KeyResult::handled;
        }
        // With nothing to erase the key is reported as ignored, which leaves it to the handlers
        // outside the pad.
        if ((e.key == ui::LogicalKey::backspace || e.key == ui::LogicalKey::del) && !_entry.isEmpty()) {
            erase();
            return ui::KeyResult::handled;
        }
        return ui::KeyResult::ignored;
    }

    QString _entry;
    std::optional<QString> _error;
    bool _done = false;   // the PIN was accepted; the caller closes the pad
    QString _overflow;    // digits typed since, kept for the next step's pad
};


}  // namespace

std::unique_ptr<ui::StateBase> PinPad::createState() const { return std::make_unique<PinPadState>(); }

namespace pin {

namespace detail {

ui::ViewPtr PinDialog::build(ui::BuildContext&) const {
    return ui::Column{
        .mainAxisSize = ui::MainAxisSize::min,
        .crossAxisAlignment = ui::CrossAxisAlignment::start,
        .children = {ui::Row{.children = {KrvIcon{.name = QStringLiteral("lock"), .size = 40, .color = C::accentLight}, ui::SizedBox{.width = 18},
                                          ui::Expanded{.child = ui::Text{.key = ui::Key(QStringLiteral("pin-title")),
                                                                         .text = title,
                                                                         .style = kit::t(40, {.height = 1.1, .w = 800})}}}},
                     ui::SizedBox{.height = 16},
                     ui::Text{.key = ui::Key(QStringLiteral("pin-text")), .text = text, .style = kit::t(24, {.color = C::secondary, .height = 1.45, .w = 500})},
                     ui::SizedBox{.height = 36},
                     PinPad{.key = ui::Key(QStringLiteral("pin-pad")), .check = check, .onDone = onDone}}};
}

}  // namespace detail

QCoro::Task<bool> askParentalPin(ui::BuildContext& context) {
    // Held as a shared pointer across the wait, so the session can still be unlocked below if the
    // asking page has gone meanwhile.
    std::shared_ptr<AppSession> session = SessionScope::shared(context);
    if (session->adultUnlocked) co_return true;
    // The check lives as long as the dialog and must not keep the preferences alive. Once they are
    // gone, every PIN is answered as wrong.
    std::weak_ptr<AppPrefs> prefs = session->prefs;
    const QString wrong = kit::tr(QStringLiteral("pin_confirm_wrong"));
    PinCheck check = [prefs, wrong](const QString& pin) -> std::optional<QString> {
        const auto p = prefs.lock();
        if (p && p->checkParentalPin(pin)) return std::nullopt;
        return wrong;
    };
    detail::PinDialog body{.title = kit::tr(QStringLiteral("pin_required")), .text = kit::tr(QStringLiteral("pin_required_text")), .check = check, .onDone = {}};
    // The close handle exists only when the dialog is built, so each build copies the prepared
    // body and adds onDone to the copy.
    kit::DialogBuilder builder = [body](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        detail::PinDialog b = body;
        // Only the fact of acceptance leaves the dialog here, not the PIN itself.
        b.onDone = [close](const QString&) { close(true); };
        return b;
    };
    auto answer = kit::showV2Dialog(context, std::move(builder), kDialogWidth, true);
    const ui::RouteResult result = co_await answer;
    // A dismissed question has no result and leaves the session locked.
    if (!result || !result->toBool()) co_return false;
    session->adultUnlocked = true;
    co_return true;
}

QCoro::Task<std::optional<QString>> askPinStep(ui::BuildContext& context, QString title, QString text, PinCheck check) {
    detail::PinDialog body{.title = std::move(title), .text = std::move(text), .check = std::move(check), .onDone = {}};
    kit::DialogBuilder builder = [body](ui::BuildContext&, const kit::DialogClose& close) -> ui::ViewPtr {
        detail::PinDialog b = body;
        // The PIN travels as text, so "0042" keeps its zeros.
        b.onDone = [close](const QString& pin) { close(pin); };
        return b;
    };
    auto answer = kit::showV2Dialog(context, std::move(builder), kDialogWidth, true);
    const ui::RouteResult result = co_await answer;
    // The type is tested because toString() would also turn other values into text, true into
    // "true" for one.
    if (!result || result->metaType().id() != QMetaType::QString) co_return std::nullopt;
    co_return result->toString();
}

}  // namespace pin
