#include "ui/kit/krv_canvas.h"

#include "platform/ui/design_canvas.h"

double KrvCanvas::scaleFor(QSizeF size) { return ui::DesignCanvas::scaleFor(size); }

ui::ViewPtr KrvCanvas::build(ui::BuildContext&) const { return ui::DesignCanvas{.key = {}, .child = child}; }
