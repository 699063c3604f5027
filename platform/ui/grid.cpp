#include "platform/ui/grid.h"

#include <cmath>

namespace ui {

void RenderGrid::performLayout() {
    const BoxConstraints& c = constraints();
    // Without a bounded width the cells are laid out as if one unit wide; grids belong in
    // bounded space.
    const double width = c.hasBoundedWidth() ? c.maxWidth : c.minWidth;
    const double cellW = std::max(0.0, (width - _spacing * (_columns - 1)) / _columns);
    const double cellH = _rowHeight ? *_rowHeight : cellW / _aspect;
    const auto& kids = children();
    const int rows = int((kids.size() + std::size_t(_columns) - 1) / std::size_t(_columns));
    for (std::size_t i = 0; i < kids.size(); ++i) {
        const int col = int(i % std::size_t(_columns)), row = int(i / std::size_t(_columns));
        kids[i]->layout(BoxConstraints::tight({cellW, cellH}));
        kids[i]->setOffset({col * (cellW + _spacing), row * (cellH + _runSpacing)});
    }
    setSize({width, rows ? rows * cellH + (rows - 1) * _runSpacing : 0});
}

}  // namespace ui
