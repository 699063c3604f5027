#include "ui/screens/placeholder/phase_screens.h"

#include "platform/async/async.h"
#include "platform/ui/route.h"
#include "platform/ui/focus_view.h"
#include "ui/kit/dialogs.h"
#include "ui/nav.h"
#include "ui/screens/placeholder/placeholder_screens.h"

ui::ViewPtr PhasePlaceholder::build(ui::BuildContext& context) const {
    ui::BuildContext* at = &context;
    return ui::PopGuard{
        .canPop = [at] {
            async::start(kit::askExitApp(*at), QStringLiteral("exit_question"));
            return false;
        },
        .child = PlaceholderPage{name, detail},
    };
}

ui::ViewPtr HomeScreen::build(ui::BuildContext& context) const {
    ui::BuildContext* at = &context;
    return ui::Focus{.debugLabel = QStringLiteral("home"),
                     .autofocus = true,
                     .onKey = [at](ui::FocusNode&, const ui::KeyEvent& e) {
                         using L = ui::LogicalKey;
                         if (!e.isDown() || (e.key != L::select && e.key != L::enter && e.key != L::numpadEnter)) return ui::KeyResult::ignored;
                         async::start(nav::openLive(*at), QStringLiteral("home: live"));
                         return ui::KeyResult::handled;
                     },
                     .child = PhasePlaceholder{QStringLiteral("HomeScreen"), {}}};
}
