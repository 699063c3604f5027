#pragma once
// PIN entry: PinPad, a four-digit pad that works with the remote (arrows and OK on its digit
// keys), with number keys and with the pointer, and the two questions built on it:
// pin::askParentalPin (adult categories open once the parental PIN was given in this run of
// the program) and pin::askPinStep (any four-digit PIN with the caller's check). A wrong PIN
// is reported in the pad and the entry starts again; there is no limit on attempts.
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// From an entered PIN to the error text to show, or none when the PIN is accepted.
using PinCheck = std::function<std::optional<QString>(const QString& pin)>;

struct PinPad {
    ui::Key key;
    PinCheck check;  // none: every PIN is accepted
    std::function<void(const QString& pin)> onDone;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace pin {

// True when adult content may be shown: at once when the session is unlocked already, else
// after the parental PIN was entered (the session stays unlocked for the run); false when the
// question was dismissed.
QCoro::Task<bool> askParentalPin(ui::BuildContext& context);
// The PIN entered and accepted by check, or none when the question was dismissed.
QCoro::Task<std::optional<QString>> askPinStep(ui::BuildContext& context, QString title, QString text, PinCheck check = {});

inline constexpr double kDialogWidth = 760;

namespace detail {
// The question's body: the lock icon and the title, the text, then the pad.
struct PinDialog {
    QString title;
    QString text;
    PinCheck check;
    std::function<void(const QString&)> onDone;
    ui::ViewPtr build(ui::BuildContext& context) const;
};
}  // namespace detail

}  // namespace pin
