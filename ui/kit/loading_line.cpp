#include "ui/kit/loading_line.h"

#include "platform/ui/ui.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"
#include "ui/kit/v2_spinner.h"

ui::ViewPtr LoadingLine::build(ui::BuildContext&) const {
    return ui::Row{.key = key,
                   .mainAxisSize = ui::MainAxisSize::min,
                   .gap = 16,
                   .children = {V2Spinner{.size = 32, .stroke = 4, .color = C::accent},
                                ui::Text{.text = kit::tr(QStringLiteral("loading_short")), .style = kit::t(24, {.color = C::muted}), .maxLines = 1}}};
}
