#pragma once
// The render tree: boxes that take constraints from their parent, choose a size, place their
// children at offsets, paint and answer hit tests. Render boxes are owned by their elements;
// a parent box holds its children by pointer, in paint order.
#include "platform/ui/geometry.h"
#include "platform/ui/node_pool.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace ui {

class Element;
class RenderBox;
class RenderFlexible;
class RenderPositioned;

struct HitTestEntry {
    RenderBox* box;
    QPointF local;  // the position in the box's own coordinates
};

// The boxes under a point, innermost first.
class HitTestResult {
public:
    void add(RenderBox* box, QPointF local) { _path.push_back({box, local}); }
    const std::vector<HitTestEntry>& path() const { return _path; }
    bool contains(const RenderBox* box) const;

private:
    std::vector<HitTestEntry> _path;
};

// Painting into a QPainter in logical units. Boxes paint their children through paintChild,
// which skips a child whose paint bounds miss the part of the device still to be painted (the
// cull) and lets repaint boundaries draw a cached layer instead (layer_policy.h says when). A box that clips its children
// narrows the cull for them (narrowCull, then restoreCull).
class PaintContext {
public:
    explicit PaintContext(QPainter& painter);
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;
    QPainter& painter() { return _painter; }
    void paintChild(RenderBox& child, QPointF offset);
    // Painting only refreshes this rectangle of the device (pixels): what lies wholly outside
    // it is not painted.
    void setDeviceCull(const QRectF& pixels) { _cull = pixels; }
    // Whether a rectangle in the painter's current coordinates reaches the cull.
    bool visible(const QRectF& rect) const;
    // Narrows the cull to a rectangle in the painter's current coordinates (the box clips its
    // children to it) and answers the cull before, for restoreCull.
    std::optional<QRectF> narrowCull(const QRectF& rect);
    void restoreCull(const std::optional<QRectF>& cull) { _cull = cull; }
    // Takes pixels of fresh memory (a new cached image) off this frame's budget for new
    // layers (layer_policy::kNewLayerPixelsPerFrame): false, taking none, when they no longer
    // fit in it.
    bool takeFreshPixels(qint64 pixels);

private:
    QRectF toDevice(const QRectF& rect) const;
    QPainter& _painter;
    double _dpr = 1;
    std::optional<QRectF> _cull;
    // What this paint has spent of its frame's budgets so far (shared with the contexts of the
    // layers painted in it).
    struct Spent {
        qint64 newLayerPixels = 0;    // of the layers made in fresh memory
        qint64 earlyLayerPixels = 0;  // of the layers made early
        bool hiddenWeighed = false;   // the buffers of the layers out of sight were weighed
    };
    Spent _ownSpent;
    Spent* _spent = &_ownSpent;
    bool bufferKept(QSize size);
};

// The children of a box. Most boxes have one (padding, sizes, decorations, clips): it is
// held in place, with no heap block; more go into a vector.
class BoxChildren {
public:
    std::span<RenderBox* const> all() const {
        return _many.empty() ? std::span<RenderBox* const>(&_one, _one ? 1 : 0) : std::span<RenderBox* const>(_many);
    }
    void assign(std::span<RenderBox* const> boxes) {
        if (boxes.size() <= 1) {
            _many.clear();
            _one = boxes.empty() ? nullptr : boxes.front();
        } else {
            _one = nullptr;
            _many.assign(boxes.begin(), boxes.end());
        }
    }
    void remove(RenderBox* box) {
        if (_one == box) _one = nullptr;
        std::erase(_many, box);
    }

private:
    RenderBox* _one = nullptr;
    std::vector<RenderBox*> _many;
};

class RenderBox {
public:
    KORVANE_UI_POOLED
    RenderBox();
    virtual ~RenderBox();
    RenderBox(const RenderBox&) = delete;
    RenderBox& operator=(const RenderBox&) = delete;

    // ---- tree
    RenderBox* parent() const { return _parent; }
    std::span<RenderBox* const> children() const { return _children.all(); }
    RenderBox* child() const {
        const auto all = _children.all();
        return all.empty() ? nullptr : all.front();
    }
    // Replaces the children (called by the owning element after reconciling).
    void setChildren(std::span<RenderBox* const> children);
    // The element that owns the box (for hit-test and focus lookups).
    Element* element() const { return _element; }
    void setElement(Element* e) { _element = e; }
    RenderBox* root();

    // ---- layout
    // Lays the box out; a box that is clean and gets the constraints it had keeps its size.
    void layout(const BoxConstraints& constraints);
    const BoxConstraints& constraints() const { return _constraints; }
    QSizeF size() const { return _size; }
    // Where the box sits in its parent's coordinates (set by the parent during its layout).
    QPointF offset() const { return _offset; }
    void setOffset(QPointF offset);
    bool needsLayout() const { return _needsLayout; }
    void markNeedsLayout();
    void markNeedsPaint();
    bool needsPaint() const { return _needsPaint; }
    int layoutCount() const { return _layoutCount; }
    // Distance from the top to the alphabetic baseline of the first line, after layout.
    virtual std::optional<double> baseline() const;

    // ---- paint
    // Paints the box with its top left at offset in the painter's coordinates.
    virtual void paint(PaintContext& context, QPointF offset);
    // A boundary paints into its own cached layer, redrawn only when something in it changed.
    // A layer is made when the subtree is painted a second time unchanged: the first paint
    // (and the first after a change) goes straight onto the device, where it would be copied
    // to anyway, unless the painter fades or turns it.
    // Boundaries sit where pages change on their own: views ask for one (RepaintBoundary,
    // the video view), scroll viewports that clip are one, and a lazy list makes each item one.
    virtual bool isRepaintBoundary() const { return _madeBoundary; }
    // A parent makes its child a boundary (or no longer).
    void setMadeBoundary(bool v);
    // Whether the boundary holds a cached picture of its subtree now.
    bool hasCachedLayer() const { return _layer && !_layer->image.isNull(); }
    // How far the box's own painting may reach beyond its box (shadows, glyphs).
    virtual Insets paintOverflow() const { return {}; }
    // Where painting the box and its subtree may touch, in the box's coordinates, after layout:
    // its box grown by its overflow and its children's bounds (cut to the box when it clips
    // them). Kept until something in the subtree changes.
    const QRectF& paintBounds() const;
    int paintCount() const { return _paintCount; }
    // True when painting covers the whole box with opaque pixels (so nothing under it needs
    // clearing first). Boxes that know say so; the default is false.
    virtual bool paintsOpaque() const { return false; }
    // What painting this tree again would change, in page units, after layout (call it on the
    // root): the union of the old and new rectangles of the cached layers that are dirty, or
    // nullopt when a box outside every layer changed (the whole page must be painted).
    std::optional<QRectF> paintDamage() const;
    // Forgets the changes paintDamage reports (after the page was painted).
    void clearDamage();

    // ---- hit testing
    // Adds this box and the boxes under it at position (local coordinates) to the result;
    // true when something was hit. Children are tested in reverse paint order.
    virtual bool hitTest(HitTestResult& result, QPointF position);
    virtual bool hitTestSelf(QPointF position) const;
    virtual bool hitTestChildren(HitTestResult& result, QPointF position);

    // ---- geometry
    // Maps a child's coordinates into this box's (the child's offset, and any transform).
    virtual QTransform childTransform(const RenderBox& child) const;
    // Maps this box's coordinates into the ancestor's (the page root when null).
    QTransform transformTo(const RenderBox* ancestor = nullptr) const;
    QRectF rectInPage() const;
    // Where a rectangle of this box's coordinates can show on the page: mapped to the root and
    // cut by each ancestor that clips its children.
    QRectF visibleInPage(const QRectF& rect) const;
    QPointF toLocal(QPointF pagePoint) const;
    // Scroll viewports say so (the second half of the toolkit adds them).
    virtual bool isScrollViewport() const { return false; }
    // Whether the box clips its children's painting to its own box (clips, scroll viewports);
    // focus traversal asks it too (what is clipped away is no candidate).
    virtual bool clipsChildren() const { return false; }
    // The enclosing scroll viewports, nearest first.
    std::vector<RenderBox*> enclosingScrollViews() const;
    template <typename T>
    T* findAncestor() const {
        for (RenderBox* b = _parent; b; b = b->_parent)
            if (auto* t = dynamic_cast<T*>(b)) return t;
        return nullptr;
    }
    // A flexible child of a row or column says so (without a dynamic cast).
    virtual const RenderFlexible* asFlexible() const { return nullptr; }
    // A positioned child of a stack says so (likewise).
    virtual RenderPositioned* asPositioned() { return nullptr; }
    // The text a box shows, for finders and readers of the page.
    virtual QString text() const { return {}; }
    // Called on the root when layout or paint is needed.
    void setOnDirty(std::function<void()> fn) { _onDirty = std::move(fn); }

protected:
    // Chooses the size (setSize) for constraints(), laying out and placing children.
    // The default sizes to the child (loosely constrained by the same constraints) or to the
    // smallest size when there is none.
    virtual void performLayout();
    void setSize(QSizeF size) { _size = constraints().constrain(size); }
    void setSizeUnconstrained(QSizeF size) { _size = size; }
    // The first child's baseline moved by its offset.
    std::optional<double> firstChildBaseline() const;
    // The smallest baseline of any child (for rows and stacks).
    std::optional<double> highestChildBaseline() const;
    virtual void onChildrenChanged() {}
    // Property setters for boxes: a changed value marks layout or paint.
    template <typename T>
    void setLayoutValue(T& field, const T& value) {
        if (field == value) return;
        field = value;
        markNeedsLayout();
    }
    template <typename T>
    void setPaintValue(T& field, const T& value) {
        if (field == value) return;
        field = value;
        markNeedsPaint();
    }

private:
    friend class PaintContext;
    // This box's painting changed: it and its ancestors need paint, the layers holding it are
    // dirty.
    void markLayerDirty();
    // Boxes whose painting changed since the page was last painted are listed on the root
    // they were under (for paintDamage).
    void noteChanged(RenderBox* root);
    void forgetChanged();

    RenderBox* _parent = nullptr;
    BoxChildren _children;
    Element* _element = nullptr;
    BoxConstraints _constraints{-1, -1, -1, -1};
    QSizeF _size;
    QPointF _offset;
    bool _needsLayout = true;
    bool _needsPaint = true;
    bool _madeBoundary = false;
    mutable bool _boundsValid = false;
    int _layoutCount = 0;
    int _paintCount = 0;
    struct Layer {
        explicit Layer(RenderBox* owner);
        ~Layer();
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;
        RenderBox* owner;
        std::size_t slot;  // in the list of every layer
        QImage image;
        double scale = 0;
        bool dirty = true;
        std::optional<QRectF> pageRect;  // where it was last drawn, in page units
    };
    static std::vector<Layer*>& layers();  // every layer, for PaintContext::bufferKept
    // The layers with pixels whose boxes cannot be seen now (scrolled out of their viewports).
    static std::vector<Layer*> hiddenLayers();
    std::unique_ptr<Layer> _layer;
    mutable QRectF _paintBounds;
    std::function<void()> _onDirty;
    RenderBox* _changedRoot = nullptr;  // whose list holds this box
    int _changedSlot = -1;
    std::unique_ptr<std::vector<RenderBox*>> _changed;  // on a root: the changed boxes
};

}  // namespace ui
