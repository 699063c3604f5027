// The rule that paints a repaint boundary straight, reuses its layer or makes it, as a table
// of facts and choices (the rule's numbers in platform/ui/layer_policy.h).
#include "platform/ui/layer_policy.h"

#include <optional>
#include <gtest/gtest.h>

namespace {

using ui::layer_policy::Choice;
using ui::layer_policy::Facts;
using ui::layer_policy::kEarlyLayerPixelsPerFrame;
using ui::layer_policy::kLargestNewLayerPixels;
using ui::layer_policy::kNewLayerPixelsPerFrame;
using ui::layer_policy::Paint;

constexpr qint64 kCard = 60'000;  // a poster card's layer, well within a frame's budget

TEST(LayerPolicy, PaintsStraightReusesOrMakesTheLayer) {
    struct Case {
        const char* what;
        Facts facts;
        std::optional<bool> pool;  // the pool's answer; none: it must not be asked
        Choice choice;
    };
    const Choice straight{Paint::straight}, reuse{Paint::reuse}, make{Paint::make}, early{Paint::make, true};
    const Case cases[] = {
        // 1. Through a fade, a turn or another blend: the layer, whatever the budgets.
        {"faded, changed", {.copiesOneToOne = false, .changed = true, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, {}, make},
        {"faded, unchanged with a picture", {.copiesOneToOne = false, .hasPicture = true, .pixels = kCard}, {}, reuse},
        {"faded, unchanged without a picture", {.copiesOneToOne = false, .mostlyShown = false, .someShown = false, .pixels = kCard}, {}, make},
        {"faded scroll viewport", {.copiesOneToOne = false, .keepsLayer = false, .hasPicture = true, .pixels = kCard}, {}, reuse},
        // 2. A scroll viewport keeps no layer.
        {"scroll viewport", {.keepsLayer = false, .hasPicture = true, .pixels = kCard}, {}, straight},
        // 3. Changed.
        {"changed at unit scale", {.changed = true, .hasPicture = true, .pixels = kCard, .ownBufferFits = true}, {}, straight},
        {"changed, shown in part", {.changed = true, .unitScale = false, .mostlyShown = false, .pixels = kCard}, {}, straight},
        {"changed at another scale, within the budget", {.changed = true, .unitScale = false, .pixels = kCard}, {}, make},
        {"changed, fills the budget to the pixel",
         {.changed = true, .unitScale = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame - kCard}, {}, make},
        {"changed, over the budget, its own buffer fits",
         {.changed = true, .unitScale = false, .pixels = kCard, .ownBufferFits = true, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, {}, make},
        {"changed, over the budget, the pool keeps a buffer",
         {.changed = true, .unitScale = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame - kCard + 1}, true, make},
        {"changed, over the budget, the pool keeps none",
         {.changed = true, .unitScale = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame - kCard + 1}, false, straight},
        {"changed, the frame's first new layer, up to the largest", {.changed = true, .unitScale = false, .pixels = kLargestNewLayerPixels}, {}, make},
        {"changed, the frame's first new layer, too large", {.changed = true, .unitScale = false, .pixels = kLargestNewLayerPixels + 1}, false, straight},
        // 4. Unchanged with a picture.
        {"unchanged with a picture, budgets spent",
         {.hasPicture = true, .mostlyShown = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame, .earlyLayerPixelsSpent = kEarlyLayerPixelsPerFrame},
         {}, reuse},
        // 5. Unchanged without a picture, mostly shown.
        {"second paint, within the budget", {.pixels = kCard}, {}, make},
        {"second paint, over the budget, the pool keeps a buffer", {.pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, true, make},
        {"second paint, over the budget, the pool keeps none", {.pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, false, straight},
        // 6. Unchanged without a picture, shown in part: made early within its own budget.
        {"shown in part, early", {.mostlyShown = false, .pixels = kCard}, {}, early},
        {"shown in part, fills the early budget to the pixel",
         {.mostlyShown = false, .pixels = kCard, .earlyLayerPixelsSpent = kEarlyLayerPixelsPerFrame - kCard}, {}, early},
        {"shown in part, the early budget spent",
         {.mostlyShown = false, .pixels = kCard, .earlyLayerPixelsSpent = kEarlyLayerPixelsPerFrame - kCard + 1}, {}, straight},
        {"shown in part, early, over the fresh budget, the pool keeps a buffer",
         {.mostlyShown = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, true, early},
        {"shown in part, early, over the fresh budget, the pool keeps none",
         {.mostlyShown = false, .pixels = kCard, .newLayerPixelsSpent = kNewLayerPixelsPerFrame}, false, straight},
        {"not shown at all", {.mostlyShown = false, .someShown = false, .pixels = kCard}, {}, straight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const Choice got = ui::layer_policy::choose(c.facts, [&] {
            asked = true;
            return c.pool.value_or(false);
        });
        EXPECT_EQ(ui::layer_policy::name(got.paint), std::string(ui::layer_policy::name(c.choice.paint)));
        EXPECT_EQ(got.early, c.choice.early);
        // Asking the pool may give back the buffers of layers out of sight: only when its
        // answer decides.
        EXPECT_EQ(asked, c.pool.has_value());
    }
}

}  // namespace
