#pragma once
// Recycled pixel buffers for the images the toolkit paints into every frame (cached layers,
// the tester's page, fade layers). A freshly allocated buffer of a few hundred kilobytes
// costs a page fault per 4 KiB the first time it is touched, which is far more than painting
// it: buffers given back are kept (up to a byte limit) and handed out again for the same size.
#include <QImage>

namespace ui::image_pool {

// A buffer of that size in Format_ARGB32_Premultiplied, device pixel ratio 1; its pixels are
// undefined (fill it).
QImage take(QSize size);
// The same, every pixel transparent. A new buffer comes zeroed from the system's allocator,
// which for large blocks maps fresh pages without writing them: clearing it with a fill would
// touch (and fault in) every page, the ones painting never reaches too.
QImage takeClear(QSize size);
// Whether a buffer of that size is kept.
bool holds(QSize size);
// Gives a buffer back for reuse; one shared with another QImage is only released.
void give(QImage&& image);
// The byte limit of the buffers kept (default 32 MiB) and what is kept now.
void setMaxBytes(qint64 bytes);
qint64 keptBytes();
void clear();

}  // namespace ui::image_pool
