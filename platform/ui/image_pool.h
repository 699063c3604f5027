#pragma once
// Recycled pixel buffers for the images the toolkit paints into every frame (cached layers,
// the tester's page, fade layers). A freshly allocated buffer of a few hundred kilobytes
// costs a page fault per 4 KiB the first time it is touched, which is far more than painting
// it: buffers given back are kept (up to a byte limit) and handed out again for the same size.
// A size made fresh again and again (the layers of a page's cards) is kept in stock: a thread
// of the pool's own makes its buffers ahead of need, so a row of new cards coming into view
// takes them from the pool instead of the UI thread faulting in fresh memory.
#include <QImage>

namespace ui::image_pool {

// A buffer of that size in Format_ARGB32_Premultiplied, device pixel ratio 1; its pixels are
// undefined (fill it). A large new buffer comes with its pages mapped in one call.
QImage take(QSize size);
// The same, every pixel transparent. A new buffer comes zeroed from the system (no fill
// writes it a second time).
QImage takeClear(QSize size);
// Whether a buffer of that size is kept (the stock made so far counts).
bool holds(QSize size);
// Gives a buffer back for reuse; one shared with another QImage is only released.
void give(QImage&& image);
// The byte limit of the buffers kept (MemoryBudget::imagePool, which this sets) and what is
// kept now.
void setMaxBytes(qint64 bytes);
qint64 keptBytes();
// Keeps the buffers of the stock made so far. They join the pool only then, at the start of
// a frame's paint, so that a frame sees the same pool from start to end.
void collectStock();
// Waits for the buffers of the stock still being made and keeps them.
void awaitStock();
// Drops what is kept and what is known of the sizes asked for.
void clear();

}  // namespace ui::image_pool
