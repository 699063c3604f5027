#include "ui/kit/meta_line.h"

#include "platform/ui/ui.h"
#include "ui/kit/content.h"
#include "ui/kit/krv_icon.h"
#include "ui/kit/theme.h"

ui::ViewPtr MetaLine::build(ui::BuildContext&) const {
    QStringList shown;
    for (const QString& p : parts)
        if (!p.isEmpty()) shown << p;
    const QString facts = shown.join(separator);
    const QString stars = content::ratingText(rating);
    const ui::TextStyle style = kit::t(size, {.color = color, .height = 1.2, .tabular = true});
    ui::Views row;
    if (!facts.isEmpty())
        row.push_back(ui::Flexible{.child = ui::Text{.text = facts, .style = style, .maxLines = 1, .overflow = ui::TextOverflow::ellipsis, .softWrap = false}});
    if (!stars.isEmpty()) {
        if (!facts.isEmpty()) row.push_back(ui::Text{.text = separator, .style = style, .maxLines = 1, .softWrap = false});
        row.push_back(KrvIcon{.name = QStringLiteral("star"), .size = size});
        row.push_back(ui::SizedBox{.width = 4});
        row.push_back(ui::Text{.text = stars, .style = style, .maxLines = 1, .softWrap = false});
    }
    return ui::Row{.key = key, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)};
}
