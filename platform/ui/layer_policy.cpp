#include "platform/ui/layer_policy.h"

namespace ui::layer_policy {

const char* name(Paint p) {
    switch (p) {
    case Paint::straight: return "straight";
    case Paint::reuse: return "reuse";
    case Paint::make: return "make";
    }
    return "straight";
}

Choice choose(const Facts& f, const std::function<bool()>& poolKeepsBuffer) {
    auto affordable = [&] {
        return f.newLayerPixelsSpent + f.pixels <= kNewLayerPixelsPerFrame ||
               (f.newLayerPixelsSpent == 0 && f.pixels <= kLargestNewLayerPixels) || f.ownBufferFits || poolKeepsBuffer();
    };
    // The layer when it is not painted straight: made afresh, unless its picture still holds.
    const Choice layer{f.changed || !f.hasPicture ? Paint::make : Paint::reuse};
    const Choice straight{Paint::straight};
    if (!f.copiesOneToOne) return layer;                                                             // 1
    if (!f.keepsLayer) return straight;                                                              // 2
    if (f.changed) return f.unitScale || !f.mostlyShown || !affordable() ? straight : layer;         // 3
    if (f.hasPicture) return layer;                                                                  // 4
    if (f.mostlyShown) return affordable() ? layer : straight;                                       // 5
    if (!f.someShown || f.earlyLayerPixelsSpent + f.pixels > kEarlyLayerPixelsPerFrame || !affordable()) return straight;  // 6
    return {Paint::make, true};
}

}  // namespace ui::layer_policy
