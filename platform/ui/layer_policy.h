#pragma once
// How a repaint boundary is painted: straight onto the device, by reusing the picture its
// layer holds, or by making the layer (painting the subtree into it) and copying that.
//
// The facts, for one boundary in one paint:
//   copiesOneToOne: the painter is axis-aligned at one scale on both axes, opaque and blending
//     normally, so a layer would be copied 1:1 onto the device's pixel grid;
//   keepsLayer: a scroll viewport holds boundaries of its own (its items) and changes as it
//     scrolls: it is a boundary for its damage and keeps no layer;
//   changed: something in the subtree changed since the layer was painted, or the scale did;
//   unitScale: one device pixel per unit;
//   hasPicture: the layer holds a picture;
//   mostlyShown: half of its area or more reaches the part of the device being painted (the
//     cull), someShown: any of it does;
//   pixels: the layer's size in device pixels; ownBufferFits: its buffer has that size already;
//   what this frame has spent of the two budgets below.
//
// The rule, the first that applies:
//  1. Through a fade, a turn or another blend: the layer, made when changed or without a
//     picture, else reused (painted straight, each part would fade or turn on its own).
//  2. A boundary that keeps no layer: straight.
//  3. Changed: straight at unit scale (the device is where the layer would be copied to
//     anyway), shown in part, or when a new layer is not affordable; else made. At other
//     scales, Qt's clipped fills under rounded clips were seen to leave wrong pixels now and
//     then when painted straight, which the same painting into a layer never shows.
//  4. Unchanged with a picture: reused.
//  5. Unchanged without a picture, mostly shown: made when affordable, else straight.
//  6. Unchanged without a picture, shown in part: made early (a layer holds the whole
//     subtree, though only part of it shows through a damaged rectangle or a viewport) when
//     some of it shows, the early budget has room for it and it is affordable; it counts
//     against the early budget. Else straight, the first time and after while the early
//     budget is spent.
// Affordable: it fits in what is left of the frame's budget for new layers; or it is the
// frame's first new layer and no larger than the largest; or its own buffer has the size; or
// the image pool keeps a buffer of the size. The pool is asked last and only when the answer
// decides: asking may give back the buffers of layers out of sight. A layer in a buffer given
// back (its own, a layer's out of sight) costs its painting alone, as painting straight would.
#include <QtGlobal>
#include <functional>

namespace ui::layer_policy {

// A new layer's buffer, until buffers come back to be reused, is fresh memory: a page fault
// for every 4 KiB the first time it is painted, some 10 us each, more than painting it.
// A frame makes new layers in fresh memory up to about 500 KB (a card of a row; eight at
// once cost a frame 30 ms, two 3 ms), so a page shown for the second time does not make all
// of them at once; a larger boundary is made alone in its frame, up to one of 8 MB, never one
// bigger: a window-sized layer would fault in thousands of pages at once.
inline constexpr qint64 kNewLayerPixelsPerFrame = 125'000;
inline constexpr qint64 kLargestNewLayerPixels = 2'000'000;
// A boundary shown only in part (through a viewport, or a damaged rectangle) has its layer
// made early, up to this many pixels of them a frame (two cards), else it is painted
// straight: the cards of a row scrolling into view are shown mostly whole all in the same
// frame, which made all their layers at once.
inline constexpr qint64 kEarlyLayerPixelsPerFrame = 250'000;

struct Facts {
    bool copiesOneToOne = true;
    bool keepsLayer = true;
    bool changed = false;
    bool unitScale = true;
    bool hasPicture = false;
    bool mostlyShown = true;
    bool someShown = true;
    qint64 pixels = 0;
    bool ownBufferFits = false;
    qint64 newLayerPixelsSpent = 0;    // this frame, of the layers made in fresh memory
    qint64 earlyLayerPixelsSpent = 0;  // this frame, of the layers made early
};

enum class Paint { straight, reuse, make };
const char* name(Paint p);

struct Choice {
    Paint paint = Paint::straight;
    bool early = false;  // made early: the layer's pixels count against the early budget
    bool operator==(const Choice&) const = default;
};

// The rule above. poolKeepsBuffer answers whether the image pool keeps a buffer of the
// layer's size.
Choice choose(const Facts& facts, const std::function<bool()>& poolKeepsBuffer);

}  // namespace ui::layer_policy
