#pragma once
// Lazy lists and grids: only the items inside the viewport plus a cache margin on each side
// are built; items leaving that range are removed (their states disposed), so memory stays flat
// however far the list scrolls. Items have a fixed extent along the axis (itemExtent), or are
// measured as they are built (the unmeasured ones count at the average of the measured ones).
// A grid lays items out in `columns` equal cells per row.
//
// Items keep their element (state and focus) while they stay built, also when they move to
// another index: a keyed item is found by its key among the built ones (findIndexByKey tells
// where a key went when the list is rebuilt). Items not built have no focus node, so they are
// no traversal candidates.
#include "platform/ui/scroll_viewport.h"
#include "platform/ui/view.h"

#include <functional>

namespace ui {

class RenderLazyList final : public ScrollViewportBox {
public:
    struct Params {
        int itemCount = 0;
        double itemExtent = 0;  // 0: measured
        int columns = 1;
        double spacing = 0;       // between rows (along the axis)
        double crossSpacing = 0;  // between columns
        double childAspectRatio = 0;  // grids without itemExtent: cross / main
        Insets padding;
        double cacheExtent = 250;
        bool operator==(const Params&) const = default;
    };
    void setParams(const Params& p) { setLayoutValue(_p, p); }
    const Params& params() const { return _p; }
    // Called during layout with the index range to build [first, last] (empty when first > last);
    // answers the built children's indices in child order.
    std::function<const std::vector<int>&(int first, int last)> buildRange;
    // The first and last index built (for tests).
    std::pair<int, int> builtRange() const { return _built; }
    // The index of the built item whose box is or holds the box, or -1.
    int indexOf(const RenderBox& box) const;
    // The built item's box at an index, or nullptr.
    RenderBox* itemAt(int index) const;
    // Builds the item at index now (with those between it and the built range) and keeps it
    // built until the scroll brings it into range: a focus move that runs ahead of the scroll
    // (keys pressed faster than the reveal) lands on it before it is seen.
    void buildItem(int index);
    double contentExtent() const { return _content; }
    // Where an item's leading edge lies in content coordinates (estimated when unmeasured).
    double itemOffset(int index) const;
    void markItemsStale() { markNeedsLayout(); }

protected:
    void performLayout() override;
    void offsetChanged() override { markNeedsLayout(); }

private:
    double rowExtent(int row) const;
    void computeStarts();
    Params _p;
    std::pair<int, int> _built{0, -1};
    std::vector<int> _indices;  // of the children, in child order
    int _keep = -1;             // an item kept built outside the range (buildItem)
    double _content = 0;
    std::vector<double> _measured;  // per row, < 0 unknown (measured lists only)
    std::vector<double> _starts;    // per row
    double _fixedRow = 0;
};

struct ListView {
    Key key;
    Axis axis = Axis::vertical;
    int itemCount = 0;
    std::function<ViewPtr(BuildContext&, int index)> itemBuilder;
    // For keyed items: the index where the item with this key now is, or -1 when gone.
    std::function<int(const Key&)> findIndexByKey;
    double itemExtent = 0;
    double spacing = 0;
    Insets padding;
    bool clip = true;
    double cacheExtent = 250;
    ScrollController* controller = nullptr;
    double initialOffset = 0;
    std::unique_ptr<StateBase> createState() const;
};

struct GridView {
    Key key;
    Axis axis = Axis::vertical;
    int columns = 2;
    int itemCount = 0;
    std::function<ViewPtr(BuildContext&, int index)> itemBuilder;
    std::function<int(const Key&)> findIndexByKey;
    double itemExtent = 0;         // the row's extent along the axis, or
    double childAspectRatio = 1;   // cell cross extent / main extent
    double spacing = 0;
    double crossSpacing = 0;
    Insets padding;
    bool clip = true;
    double cacheExtent = 250;
    ScrollController* controller = nullptr;
    double initialOffset = 0;
    std::unique_ptr<StateBase> createState() const;
};

// The render view both build: a lazy viewport whose element builds items during layout.
struct LazyListViewport {
    Key key;
    Axis axis = Axis::vertical;
    RenderLazyList::Params params;
    std::function<ViewPtr(BuildContext&, int index)> itemBuilder;
    std::function<int(const Key&)> findIndexByKey;
    bool clip = true;
    ScrollController* controller = nullptr;
    using Box = RenderLazyList;
    void update(RenderLazyList& b) const {
        b.setAxis(axis);
        b.setParams(params);
        b.setClip(clip);
        b.setController(controller);
    }
    static Element* makeElement();
};

}  // namespace ui
