#include "ui/screens/placeholder/phase_screens.h"

#include "platform/async/async.h"
#include "platform/ui/route.h"
#include "ui/kit/dialogs.h"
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
