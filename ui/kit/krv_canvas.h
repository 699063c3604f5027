#pragma once
// KrvCanvas: the design canvas every page is laid out on. The page sees a window of the real
// size divided by scaleFor(size) (1920 x 1080 at any 16:9 window, wider for a wider window,
// never letterboxed), with the pixel ratio multiplied by the scale, paddings and insets divided
// by it and the platform's text scaling off; it is painted through the scale, and pointer
// positions are mapped back through it. The toolkit's DesignCanvas does the work.
#include "platform/ui/view.h"

#include <QSizeF>

struct KrvCanvas {
    ui::Key key;
    ui::ViewPtr child;

    // min(w / 1920, h / 1080), kept within [0.5, 2].
    static double scaleFor(QSizeF size);
    ui::ViewPtr build(ui::BuildContext& context) const;
};
