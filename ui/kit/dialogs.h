#pragma once
// The kit's modal forms: the centred dialog, the right-hand sheet and the question before
// leaving the program. Screens pass a builder of the content; the content closes its dialog
// through the DialogClose it is given, and the dialog's future completes with that value
// (none when it was dismissed: Back, or a tap on the barrier where allowed).
//
//   auto answer = kit::showV2Dialog(context, [](ui::BuildContext&, const kit::DialogClose& close) {
//       return V2Button{.label = kit::tr("ok"), .onTap = [close] { close(true); }};
//   }, 820);
//   const ui::RouteResult r = co_await answer;   // QVariant(true), or none
//
// Both open a popup route on the navigator above the context; focus moves into the content's
// focus scope at once and returns to what had it when the route closes.
#include "platform/async/async.h"
#include "platform/ui/route.h"
#include "platform/ui/view.h"

#include <QVariant>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace kit {

// Closes the dialog or sheet whose content received it; a no-op once it is closed.
class DialogClose {
public:
    DialogClose() = default;
    explicit DialogClose(std::weak_ptr<ui::Route> route) : _route(std::move(route)) {}
    // Closes with a value.
    void operator()(QVariant value) const { close(std::move(value)); }
    // Closes without a value.
    void dismiss() const { close(std::nullopt); }

private:
    void close(ui::RouteResult result) const;
    std::weak_ptr<ui::Route> _route;
};

using DialogBuilder = std::function<ui::ViewPtr(ui::BuildContext&, const DialogClose&)>;

// The centred dialog: a panel of the given width over a dark barrier, fading in and out over
// 160 ms. A tap on the barrier closes it only when dismissible. A toast on screen goes when
// it opens.
async::Promise<ui::RouteResult> showV2Dialog(ui::BuildContext& context, DialogBuilder builder, double width,
                                             bool dismissible = true);

// The right-hand sheet: 660 wide and full height, sliding in from the right while it fades in
// (180 ms); Back or a tap outside closes it without a value.
async::Promise<ui::RouteResult> showV2Sheet(ui::BuildContext& context, DialogBuilder builder);

// Asks whether to leave the program (820 wide; "Stay here" has the focus). Only a confirmed
// "Exit" runs the exit action; dismissing or staying changes nothing. Completes when the
// question is closed.
QCoro::Task<void> askExitApp(ui::BuildContext& context);

// What leaving the program does. The start-up sets it to flush the preference store and write
// the log before asking the platform to quit; until then it only asks the platform to quit.
void setExitAction(std::function<void()> action);
// Leaves the program through the exit action.
void exitApp();

namespace detail {
// The geometry the forms are built to (design-canvas units).
inline constexpr double kDialogPadding = 64, kDialogRadius = 28;
inline constexpr double kSheetWidth = 660, kSheetPadLeft = 64, kSheetPadTop = 80, kSheetPadRight = 64,
                        kSheetPadBottom = 64;
inline constexpr double kExitWidth = 820;
}  // namespace detail

}  // namespace kit
