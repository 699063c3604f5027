#pragma once
// A grid of a fixed number of columns; every cell has the same size: the column width by
// the row height (given, or the width divided by the aspect ratio).
#include "platform/ui/view.h"

namespace ui {

class RenderGrid : public RenderBox {
public:
    void setColumns(int v) { setLayoutValue(_columns, std::max(1, v)); }
    void setSpacing(double v) { setLayoutValue(_spacing, v); }
    void setRunSpacing(double v) { setLayoutValue(_runSpacing, v); }
    void setAspectRatio(double v) { setLayoutValue(_aspect, v > 0 ? v : 1.0); }
    void setRowHeight(std::optional<double> v) { setLayoutValue(_rowHeight, v); }

protected:
    void performLayout() override;

private:
    int _columns = 1;
    double _spacing = 0, _runSpacing = 0, _aspect = 1;
    std::optional<double> _rowHeight;
};

struct Grid {
    Key key;
    int columns = 1;
    double spacing = 0;     // between columns
    double runSpacing = 0;  // between rows
    double aspectRatio = 1; // cell width / height, when no row height is given
    std::optional<double> rowHeight;
    Views children;
    using Box = RenderGrid;
    void update(RenderGrid& b) const {
        b.setColumns(columns);
        b.setSpacing(spacing);
        b.setRunSpacing(runSpacing);
        b.setAspectRatio(aspectRatio);
        b.setRowHeight(rowHeight);
    }
};

}  // namespace ui
