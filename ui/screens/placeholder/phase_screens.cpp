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
                         // L (for live) or Channel Up: keys nothing else on the page uses.
                         const bool live = e.key == ui::LogicalKey::channelUp || e.text.compare(QStringLiteral("l"), Qt::CaseInsensitive) == 0;
                         if (!e.isDown() || !live) return ui::KeyResult::ignored;
                         async::start(nav::openLive(*at), QStringLiteral("home: live"));
                         return ui::KeyResult::handled;
                     },
                     .child = PhasePlaceholder{QStringLiteral("HomeScreen"), {}}};
}
