#include "platform/ui/lazy_list.h"

#include "platform/ui/scroll_attach.h"
#include "platform/ui/state.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ui {

namespace {

class LazyListElement final : public RenderElement {
protected:
    void onMount() override {
        RenderElement::onMount();
        box().buildRange = [this](int first, int last) -> const std::vector<int>& { return build(first, last); };
    }
    void onUpdate(const ViewPtr&) override {
        static_cast<const RenderView&>(*view()).updateRenderBox(box(), *this);
        _stale = true;
        box().markItemsStale();
    }
    void performRebuild() override {
        _stale = true;
        box().markItemsStale();
    }

private:
    RenderLazyList& box() const { return static_cast<RenderLazyList&>(*renderBox()); }

    const std::vector<int>& build(int first, int last) {
        if (!mounted()) return _indices;
        const auto* props = propsOf<LazyListViewport>(view().get());
        if (!props || !props->itemBuilder) return _indices;
        const bool stale = std::exchange(_stale, false);
        // Re-index keyed items that moved (the list was rebuilt).
        if (stale && props->findIndexByKey)
            for (std::size_t i = 0; i < _children.size(); ++i) {
                const Key& k = _children[i]->view()->key();
                if (!k.isNull()) _indices[i] = props->findIndexByKey(k);
            }
        std::unordered_map<int, std::size_t> byIndex;
        std::unordered_map<Key, std::size_t, KeyHash> byKey;
        for (std::size_t i = 0; i < _children.size(); ++i) {
            byIndex.emplace(_indices[i], i);
            const Key& k = _children[i]->view()->key();
            if (!k.isNull()) byKey.emplace(k, i);
        }
        std::vector<std::unique_ptr<Element>> next;
        std::vector<int> nextIndices;
        std::vector<bool> used(_children.size(), false);
        _updatingChildren = true;
        for (int i = first; i <= last; ++i) {
            auto it = byIndex.find(i);
            std::unique_ptr<Element> slot;
            if (!stale && it != byIndex.end() && !used[it->second]) {
                // Built and unchanged: kept as it is.
                used[it->second] = true;
                next.push_back(std::move(_children[it->second]));
                nextIndices.push_back(i);
                continue;
            }
            ViewPtr v = props->itemBuilder(*this, i);
            if (!v) continue;
            std::size_t from = SIZE_MAX;
            if (!v->key().isNull()) {
                if (auto k = byKey.find(v->key()); k != byKey.end() && !used[k->second]) from = k->second;
            } else if (it != byIndex.end() && !used[it->second] && _children[it->second]->view()->key().isNull()) {
                from = it->second;
            }
            if (from != SIZE_MAX) {
                used[from] = true;
                slot = std::move(_children[from]);
            }
            updateChild(slot, v);
            countBuild();
            next.push_back(std::move(slot));
            nextIndices.push_back(i);
        }
        for (std::size_t i = 0; i < _children.size(); ++i)
            if (!used[i] && _children[i]) updateChild(_children[i], ViewPtr());
        _children = std::move(next);
        _indices = std::move(nextIndices);
        _updatingChildren = false;
        collectChildBoxes();
        return _indices;
    }

    std::vector<int> _indices;
    bool _stale = true;
};

}  // namespace

Element* LazyListViewport::makeElement() { return new LazyListElement(); }

double RenderLazyList::rowExtent(int row) const {
    if (_fixedRow > 0) return _fixedRow;
    if (row < int(_measured.size()) && _measured[std::size_t(row)] >= 0) return _measured[std::size_t(row)];
    double sum = 0;
    int n = 0;
    for (double m : _measured)
        if (m >= 0) sum += m, ++n;
    return n ? sum / n : 100;
}

void RenderLazyList::computeStarts() {
    const int cols = std::max(1, _p.columns);
    const int rows = (_p.itemCount + cols - 1) / cols;
    const double lead = axis() == Axis::vertical ? _p.padding.top : _p.padding.left;
    const double trail = axis() == Axis::vertical ? _p.padding.bottom : _p.padding.right;
    _starts.resize(std::size_t(rows));
    if (_fixedRow > 0) {
        for (int r = 0; r < rows; ++r) _starts[std::size_t(r)] = lead + r * (_fixedRow + _p.spacing);
    } else {
        double avg = rowExtent(INT32_MAX);
        double at = lead;
        for (int r = 0; r < rows; ++r) {
            _starts[std::size_t(r)] = at;
            const double m = _measured[std::size_t(r)];
            at += (m >= 0 ? m : avg) + _p.spacing;
        }
    }
    _content = rows ? _starts.back() + rowExtent(rows - 1) + trail : lead + trail;
}

int RenderLazyList::indexOf(const RenderBox& box) const {
    const RenderBox* item = &box;
    while (item && item->parent() != this) item = item->parent();
    if (!item) return -1;
    const auto kids = children();
    for (std::size_t k = 0; k < kids.size() && k < _indices.size(); ++k)
        if (kids[k] == item) return _indices[k];
    return -1;
}

RenderBox* RenderLazyList::itemAt(int index) const {
    const auto kids = children();
    for (std::size_t k = 0; k < kids.size() && k < _indices.size(); ++k)
        if (_indices[k] == index) return kids[k];
    return nullptr;
}

void RenderLazyList::buildItem(int index) {
    if (index < 0 || index >= _p.itemCount) return;
    if (index >= _built.first && index <= _built.second && !needsLayout()) return;
    _keep = index;
    markNeedsLayout();
    // With the constraints it had, the list keeps its size: only its items change.
    layout(constraints());
}

double RenderLazyList::itemOffset(int index) const {
    const int row = index / std::max(1, _p.columns);
    return row >= 0 && row < int(_starts.size()) ? _starts[std::size_t(row)] : 0;
}

void RenderLazyList::performLayout() {
    const BoxConstraints& c = constraints();
    setSize(c.biggest());
    const bool v = axis() == Axis::vertical;
    const int cols = std::max(1, _p.columns);
    const int rows = (_p.itemCount + cols - 1) / cols;
    const double crossLead = v ? _p.padding.left : _p.padding.top;
    const double crossAvail = std::max(0.0, cross(size()) - (v ? _p.padding.horizontal() : _p.padding.vertical()));
    const double cell = std::max(0.0, (crossAvail - (cols - 1) * _p.crossSpacing) / cols);
    _fixedRow = _p.itemExtent > 0 ? _p.itemExtent : (cols > 1 && _p.childAspectRatio > 0 ? cell / _p.childAspectRatio : 0);
    if (_fixedRow <= 0 && int(_measured.size()) != rows) _measured.assign(std::size_t(rows), -1);
    const double viewport = main(size());
    for (int pass = 0; pass < 2; ++pass) {
        computeStarts();
        if (ScrollController* ctl = controller()) ctl->applyDimensions(viewport, 0, _content - viewport);
        const double offset = scrollOffset();
        const double lo = offset - _p.cacheExtent, hi = offset + viewport + _p.cacheExtent;
        int firstRow = 0, lastRow = -1;
        if (rows > 0) {
            auto it = std::upper_bound(_starts.begin(), _starts.end(), lo);
            firstRow = std::max(0, int(it - _starts.begin()) - 1);
            while (firstRow < rows && _starts[std::size_t(firstRow)] + rowExtent(firstRow) < lo) ++firstRow;
            lastRow = firstRow;
            while (lastRow + 1 < rows && _starts[std::size_t(lastRow + 1)] < hi) ++lastRow;
        }
        int first = firstRow * cols, last = std::min(_p.itemCount - 1, (lastRow + 1) * cols - 1);
        if (_keep >= _p.itemCount || (_keep >= first && _keep <= last)) _keep = -1;  // gone, or reached
        if (_keep >= 0 && _keep < first) first = _keep / cols * cols;
        if (_keep > last) last = std::min(_p.itemCount - 1, (_keep / cols + 1) * cols - 1);
        static const std::vector<int> none;
        const std::vector<int>& indices = buildRange ? buildRange(first, last) : none;
        _built = {first, last};
        _indices = indices;
        bool remeasured = false;
        const auto& kids = children();
        for (std::size_t k = 0; k < kids.size() && k < indices.size(); ++k) {
            RenderBox* ch = kids[k];
            const int index = indices[k], row = index / cols, col = index % cols;
            BoxConstraints cc;
            if (_fixedRow > 0)
                cc = v ? BoxConstraints::tightFor(cell, _fixedRow) : BoxConstraints::tightFor(_fixedRow, cell);
            else
                cc = v ? BoxConstraints{cell, cell, 0, kInfinity} : BoxConstraints{0, kInfinity, cell, cell};
            // Each item paints into a layer of its own: a change in one repaints only it.
            ch->setMadeBoundary(true);
            ch->layout(cc);
            if (_fixedRow <= 0) {
                const double m = main(ch->size());
                double& slot = _measured[std::size_t(row)];
                if (slot != m) slot = m, remeasured = true;
            }
            const double mainAt = _starts[std::size_t(row)];
            const double crossAt = crossLead + col * (cell + _p.crossSpacing);
            ch->setOffset(v ? QPointF(crossAt, mainAt) : QPointF(mainAt, crossAt));
        }
        if (!remeasured) break;
    }
    // Place the children again after a remeasure (starts moved).
    if (_fixedRow <= 0) {
        computeStarts();
        if (ScrollController* ctl = controller()) ctl->applyDimensions(viewport, 0, _content - viewport);
    }
}

namespace {
template <typename V>
class LazyState final : public State<V> {
public:
    void onCreate() override { _attach.update(this->view().controller, this->view().initialOffset, this->scheduler()); }
    void onUpdate(const V&) override { _attach.update(this->view().controller, this->view().initialOffset, this->scheduler()); }
    void dispose() override { _attach.release(); }
    ViewPtr build(BuildContext&) override {
        const V& v = this->view();
        RenderLazyList::Params p;
        p.itemCount = v.itemCount;
        p.itemExtent = v.itemExtent;
        p.spacing = v.spacing;
        p.padding = v.padding;
        p.cacheExtent = v.cacheExtent;
        if constexpr (requires { v.columns; }) {
            p.columns = v.columns;
            p.crossSpacing = v.crossSpacing;
            p.childAspectRatio = v.childAspectRatio;
        }
        return LazyListViewport{.axis = v.axis, .params = p, .itemBuilder = v.itemBuilder, .findIndexByKey = v.findIndexByKey,
                                .clip = v.clip, .controller = _attach.controller()};
    }

private:
    ScrollAttachment _attach;
};
}  // namespace

std::unique_ptr<StateBase> ListView::createState() const { return std::make_unique<LazyState<ListView>>(); }
std::unique_ptr<StateBase> GridView::createState() const { return std::make_unique<LazyState<GridView>>(); }

}  // namespace ui
