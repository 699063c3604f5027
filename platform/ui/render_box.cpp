#include "platform/ui/render_box.h"

#include "platform/ui/device_pixels.h"
#include "platform/ui/image_pool.h"
#include "platform/ui/layer_policy.h"
#include "platform/ui/memory_budget.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ui {

bool HitTestResult::contains(const RenderBox* box) const {
    return std::any_of(_path.begin(), _path.end(), [box](const HitTestEntry& e) { return e.box == box; });
}

std::vector<RenderBox::Layer*>& RenderBox::layers() {
    static std::vector<Layer*> all;
    // The layers out of sight keep to their budget once a frame (PaintContext::bufferKept).
    static const memory_budget::Account hidden(&MemoryBudget::hiddenLayers, [] {
        qint64 bytes = 0;
        for (const Layer* l : hiddenLayers()) bytes += l->image.sizeInBytes();
        return bytes;
    });
    return all;
}

std::vector<RenderBox::Layer*> RenderBox::hiddenLayers() {
    std::vector<Layer*> out;
    for (Layer* l : layers())
        if (!l->image.isNull() && !l->image.paintingActive() && l->owner->visibleInPage(l->owner->paintBounds()).isEmpty()) out.push_back(l);
    return out;
}

RenderBox::Layer::Layer(RenderBox* owner) : owner(owner), slot(layers().size()) { layers().push_back(this); }

RenderBox::Layer::~Layer() {
    auto& all = layers();
    all[slot] = all.back();
    all[slot]->slot = slot;
    all.pop_back();
}

RenderBox::RenderBox() = default;

RenderBox::~RenderBox() {
    forgetChanged();
    if (_changed)
        for (RenderBox* b : *_changed) {
            b->_changedRoot = nullptr;
            b->_changedSlot = -1;
        }
    if (_layer) image_pool::give(std::move(_layer->image));
    if (_parent) {
        _parent->_children.remove(this);
        _parent->markNeedsLayout();
    }
    for (RenderBox* c : children())
        if (c->_parent == this) c->_parent = nullptr;
}

void RenderBox::setChildren(std::span<RenderBox* const> children) {
    const auto current = this->children();
    if (std::equal(children.begin(), children.end(), current.begin(), current.end())) return;
    for (RenderBox* c : current)
        if (c->_parent == this && std::find(children.begin(), children.end(), c) == children.end()) {
            c->_parent = nullptr;
            c->_madeBoundary = false;
        }
    _children.assign(children);
    for (RenderBox* c : this->children()) {
        if (c->_parent != this) {
            c->_parent = this;
            // A box that joins a new parent lays out and paints afresh there.
            c->_needsLayout = true;
            c->_needsPaint = true;
            if (c->_layer) c->_layer->dirty = true;
        }
    }
    onChildrenChanged();
    markNeedsLayout();
}

RenderBox* RenderBox::root() {
    RenderBox* b = this;
    while (b->_parent) b = b->_parent;
    return b;
}

void RenderBox::layout(const BoxConstraints& c) {
    if (!_needsLayout && c == _constraints) return;
    _constraints = c;
    const QSizeF before = _size;
    // The boxes of a page built afresh were last touched when they were made: ask for the
    // children (and theirs) before the layout below reads them one after another.
    for (RenderBox* k : children()) {
        __builtin_prefetch(k);
        __builtin_prefetch(reinterpret_cast<const char*>(k) + 64);
        for (RenderBox* g : k->children()) __builtin_prefetch(g);
    }
    performLayout();
    _needsLayout = false;
    _boundsValid = false;
    ++_layoutCount;
    // What moved inside marks itself (and a boundary's layer) when it moves: a box whose size
    // stays the same changes no painting by being laid out again.
    if (_size != before) {
        if (_paintCount == 0 && !_layer && _parent && _parent->_layoutCount == 0 && _parent->_needsLayout) {
            // A new box inside the first layout of a new parent: the parent marks itself and
            // everything above when its own layout ends (its size goes from none to one), so the
            // walk up from here would only be repeated by it. A page built afresh saves one walk
            // to the root per box. (A box painted before also reports where it was.)
            _needsPaint = true;
        } else {
            markLayerDirty();
        }
    }
}

void RenderBox::setOffset(QPointF offset) {
    if (offset == _offset) return;
    _offset = offset;
    // A parent in its first layout marks itself when that ends.
    if (_parent && !(_parent->_layoutCount == 0 && _parent->_needsLayout)) _parent->markLayerDirty();
}

void RenderBox::performLayout() {
    RenderBox* c = child();
    if (c) {
        c->layout(constraints());
        c->setOffset({});
        setSize(c->size());
    } else {
        setSize(constraints().smallest());
    }
}

void RenderBox::markNeedsLayout() {
    RenderBox* b = this;
    for (; b && !b->_needsLayout; b = b->_parent) {
        b->_needsLayout = true;
        b->_needsPaint = true;
    }
    // A box not in a page yet is painted whole when it joins one.
    if (!_parent && !_onDirty) return;
    // What changes in its layout shows where this box paints; its ancestors repaint only if
    // their own sizes or their children's places change.
    markLayerDirty();
}

void RenderBox::markNeedsPaint() {
    // A box not in a page yet is painted whole when it joins one (a fresh box gets its
    // properties before its parent takes it): there is no root to tell.
    if (!_parent && !_onDirty) {
        _needsPaint = true;
        _boundsValid = false;
        if (_layer) _layer->dirty = true;
        return;
    }
    markLayerDirty();
}

void RenderBox::setMadeBoundary(bool v) {
    if (v == _madeBoundary) return;
    _madeBoundary = v;
    if (!v && _layer) {
        image_pool::give(std::move(_layer->image));
        _layer.reset();
    }
    markNeedsPaint();
}

const QRectF& RenderBox::paintBounds() const {
    if (_boundsValid) return _paintBounds;
    const QRectF box(QPointF(), _size);
    QRectF r = paintOverflow().inflate(box);
    // What a clipping box's children paint stays inside it: their bounds need no walk.
    if (!clipsChildren())
        for (RenderBox* c : children()) {
            const QRectF& inner = c->paintBounds();
            if (inner.isEmpty()) continue;
            const QTransform t = childTransform(*c);
            r = r.united(t.type() == QTransform::TxTranslate || t.type() == QTransform::TxNone ? inner.translated(t.dx(), t.dy())
                                                                                                  : t.mapRect(inner));
        }
    _paintBounds = r;
    _boundsValid = true;
    return _paintBounds;
}

void RenderBox::markLayerDirty() {
    RenderBox* top = this;
    for (RenderBox* b = this; b; b = b->_parent) {
        b->_needsPaint = true;
        b->_boundsValid = false;
        if (b->_layer) b->_layer->dirty = true;
        top = b;
    }
    noteChanged(top);
    if (top->_onDirty) top->_onDirty();
}

void RenderBox::noteChanged(RenderBox* root) {
    if (_changedRoot == root) return;
    forgetChanged();
    if (!root->_changed) root->_changed = std::make_unique<std::vector<RenderBox*>>();
    _changedRoot = root;
    _changedSlot = int(root->_changed->size());
    root->_changed->push_back(this);
}

void RenderBox::forgetChanged() {
    if (!_changedRoot) return;
    auto& list = *_changedRoot->_changed;
    RenderBox* last = list.back();
    list[std::size_t(_changedSlot)] = last;
    last->_changedSlot = _changedSlot;
    list.pop_back();
    _changedRoot = nullptr;
    _changedSlot = -1;
}

std::optional<QRectF> RenderBox::paintDamage() const {
    if (_paintCount == 0) return std::nullopt;
    if (!_changed) return QRectF();
    QRectF damage;
    for (RenderBox* b : *_changed) {
        if (b->root() != this) continue;
        // The nearest cached layer holds whatever the box paints; without one, the page.
        const RenderBox* layer = b;
        while (layer && !(layer->isRepaintBoundary() && layer->_parent)) layer = layer->_parent;
        if (!layer) return std::nullopt;
        damage = damage.united(layer->visibleInPage(layer->paintBounds()));
        if (layer->_layer && layer->_layer->pageRect) damage = damage.united(*layer->_layer->pageRect);
    }
    return damage;
}

void RenderBox::clearDamage() {
    if (!_changed) return;
    for (RenderBox* b : *_changed) {
        b->_changedRoot = nullptr;
        b->_changedSlot = -1;
    }
    _changed->clear();
}

std::optional<double> RenderBox::baseline() const { return firstChildBaseline(); }

std::optional<double> RenderBox::firstChildBaseline() const {
    for (RenderBox* c : children())
        if (auto b = c->baseline()) return *b + c->offset().y();
    return std::nullopt;
}

std::optional<double> RenderBox::highestChildBaseline() const {
    std::optional<double> best;
    for (RenderBox* c : children())
        if (auto b = c->baseline()) {
            const double v = *b + c->offset().y();
            if (!best || v < *best) best = v;
        }
    return best;
}

void RenderBox::paint(PaintContext& context, QPointF offset) {
    for (RenderBox* c : children()) context.paintChild(*c, offset + c->offset());
}

PaintContext::PaintContext(QPainter& painter) : _painter(painter), _dpr(painter.device()->devicePixelRatioF()) {}

QRectF PaintContext::toDevice(const QRectF& rect) const {
    const QTransform& t = _painter.worldTransform();
    const QRectF r = t.type() <= QTransform::TxTranslate ? rect.translated(t.dx(), t.dy()) : t.mapRect(rect);
    return _dpr == 1 ? r : QRectF(r.topLeft() * _dpr, r.size() * _dpr);
}

bool PaintContext::takeFreshPixels(qint64 pixels) {
    if (_spent->newLayerPixels + pixels > layer_policy::kNewLayerPixelsPerFrame) return false;
    _spent->newLayerPixels += pixels;
    return true;
}

// Whether the image pool keeps a buffer of that size for a new layer. Layers whose boxes
// cannot be seen now (scrolled out of their viewports) keep their buffers, so a row scrolled
// back shows its cards at once, unless the pool keeps none of the size, or they hold more than
// their budget (MemoryBudget::hiddenLayers, weighed once a frame): then they give them back
// to it, and the cards a scroll reveals take the buffers of those it hid. A box given back
// paints into a new layer when it shows again.
bool PaintContext::bufferKept(QSize size) {
    auto giveBack = [](const std::vector<RenderBox::Layer*>& layers) {
        for (RenderBox::Layer* l : layers) image_pool::give(std::move(l->image));
    };
    if (!_spent->hiddenWeighed) {
        _spent->hiddenWeighed = true;
        const std::vector<RenderBox::Layer*> out = RenderBox::hiddenLayers();
        qint64 bytes = 0;
        for (const RenderBox::Layer* l : out) bytes += l->image.sizeInBytes();
        if (bytes > memory_budget::budgets().hiddenLayers) giveBack(out);
    }
    if (image_pool::holds(size)) return true;
    giveBack(RenderBox::hiddenLayers());
    return image_pool::holds(size);
}

bool PaintContext::visible(const QRectF& rect) const { return !_cull || toDevice(rect).intersects(*_cull); }

std::optional<QRectF> PaintContext::narrowCull(const QRectF& rect) {
    std::optional<QRectF> before = _cull;
    const QRectF device = toDevice(rect);
    _cull = _cull ? _cull->intersected(device) : device;
    return before;
}

void PaintContext::paintChild(RenderBox& child, QPointF offset) {
    const QRectF bounds = child.paintBounds();
    const QRectF target = bounds.translated(offset);
    // Nothing of the child reaches the part of the device being painted.
    if (_cull && !toDevice(target).intersects(*_cull)) return;
    if (!child.isRepaintBoundary()) {
        child.paint(*this, offset);
        ++child._paintCount;
        child._needsPaint = false;
        return;
    }
    // Cached layer at the painter's current scale.
    const QTransform t = _painter.worldTransform();
    const double dpr = _dpr;
    const double scale = std::max(1e-3, std::hypot(t.m11(), t.m12()) * dpr);
    if (!child._layer) child._layer = std::make_unique<RenderBox::Layer>(&child);
    auto& layer = *child._layer;
    const QSize px(std::max(1, int(std::ceil(bounds.width() * scale))), std::max(1, int(std::ceil(bounds.height() * scale))));
    // Straight, the layer reused or the layer made, by the facts of this paint.
    const bool gridAligned = device_pixels::uniform(_painter).has_value();
    const QRectF onDevice = toDevice(target);
    const QRectF shown = _cull ? onDevice.intersected(*_cull) : onDevice;
    const qint64 pixels = qint64(px.width()) * px.height();
    const bool keepsLayer = !child.isScrollViewport();
    const bool fresh = layer.dirty || layer.scale != scale;
    const layer_policy::Choice choice = layer_policy::choose(
        {.copiesOneToOne = gridAligned && _painter.opacity() >= 1 && _painter.compositionMode() == QPainter::CompositionMode_SourceOver,
         .keepsLayer = keepsLayer,
         .changed = fresh,
         .unitScale = std::abs(scale - 1) < 1e-9,
         .hasPicture = !layer.image.isNull(),
         .mostlyShown = shown.width() * shown.height() >= 0.5 * onDevice.width() * onDevice.height(),
         .someShown = !shown.isEmpty(),
         .pixels = pixels,
         .ownBufferFits = layer.image.size() == px,
         .newLayerPixelsSpent = _spent->newLayerPixels,
         .earlyLayerPixelsSpent = _spent->earlyLayerPixels},
        [&] { return bufferKept(px); });
    if (choice.early) _spent->earlyLayerPixels += pixels;
    const QPointF at = t.map(target.topLeft()) * dpr;
    const QPointF snapped(std::round(at.x()), std::round(at.y()));
    layer.pageRect = child.visibleInPage(bounds);
    if (choice.paint == layer_policy::Paint::straight) {
        if (fresh || !keepsLayer) image_pool::give(std::move(layer.image));
        _painter.save();
        // The subtree sees the coordinates it would see in the layer, moved by whole device
        // pixels (text and clips fall on the same subpixels as there).
        _painter.setWorldTransform(QTransform::fromTranslate(-bounds.left(), -bounds.top()) * QTransform::fromScale(scale / dpr, scale / dpr) *
                                   QTransform::fromTranslate(snapped.x() / dpr, snapped.y() / dpr));
        _painter.setClipRect(QRectF(bounds.topLeft(), QSizeF(px.width() / scale, px.height() / scale)), Qt::IntersectClip);
        child.paint(*this, QPointF());
        _painter.restore();
        ++child._paintCount;
        child._needsPaint = false;
        layer.scale = scale;
        layer.dirty = false;
        return;
    }
    if (choice.paint == layer_policy::Paint::make) {
        // An opaque box that fills its layer to whole pixels leaves nothing to clear.
        const bool covered = child.paintsOpaque() && bounds == QRectF(QPointF(), child.size()) &&
                             std::abs(bounds.width() * scale - px.width()) < 1e-6 && std::abs(bounds.height() * scale - px.height()) < 1e-6;
        if (layer.image.size() != px) {
            image_pool::give(std::move(layer.image));
            if (!bufferKept(px)) _spent->newLayerPixels += pixels;
            layer.image = covered ? image_pool::take(px) : image_pool::takeClear(px);
        } else if (!covered) {
            layer.image.fill(Qt::transparent);
        }
        layer.image.setDevicePixelRatio(1);
        QPainter p(&layer.image);
        p.setRenderHints(_painter.renderHints());
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        PaintContext inner(p);
        inner.setDeviceCull(QRectF(QPointF(), QSizeF(px)));
        inner._spent = _spent;
        child.paint(inner, QPointF());
        ++child._paintCount;
        layer.scale = scale;
        layer.dirty = false;
    }
    child._needsPaint = false;
    _painter.save();
    if (gridAligned) {
        // A straight copy of the layer's pixels onto the device's pixel grid (no filtering).
        _painter.resetTransform();
        _painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        device_pixels::copyInBands(_painter, QPoint(int(snapped.x()), int(snapped.y())), layer.image);
    } else {
        _painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        _painter.drawImage(QRectF(target.topLeft(), QSizeF(layer.image.width() / scale, layer.image.height() / scale)),
                           layer.image);
    }
    _painter.restore();
}

bool RenderBox::hitTest(HitTestResult& result, QPointF position) {
    if (!QRectF(QPointF(), _size).contains(position)) return false;
    if (hitTestChildren(result, position) || hitTestSelf(position)) {
        result.add(this, position);
        return true;
    }
    return false;
}

bool RenderBox::hitTestSelf(QPointF) const { return false; }

bool RenderBox::hitTestChildren(HitTestResult& result, QPointF position) {
    const auto kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        RenderBox* c = *it;
        bool invertible = false;
        const QTransform inv = childTransform(*c).inverted(&invertible);
        if (!invertible) continue;
        if (c->hitTest(result, inv.map(position))) return true;
    }
    return false;
}

QTransform RenderBox::childTransform(const RenderBox& child) const {
    return QTransform::fromTranslate(child.offset().x(), child.offset().y());
}

QTransform RenderBox::transformTo(const RenderBox* ancestor) const {
    QTransform t;
    for (const RenderBox* b = this; b->_parent && b != ancestor; b = b->_parent) t = t * b->_parent->childTransform(*b);
    return t;
}

QRectF RenderBox::visibleInPage(const QRectF& rect) const {
    QRectF r = rect;
    for (const RenderBox* b = this; b->_parent; b = b->_parent) {
        const QTransform t = b->_parent->childTransform(*b);
        r = t.type() <= QTransform::TxTranslate ? r.translated(t.dx(), t.dy()) : t.mapRect(r);
        if (b->_parent->clipsChildren()) r = r.intersected(QRectF(QPointF(), b->_parent->_size));
    }
    return r;
}

QRectF RenderBox::rectInPage() const { return transformTo(nullptr).mapRect(QRectF(QPointF(), _size)); }

QPointF RenderBox::toLocal(QPointF pagePoint) const { return transformTo(nullptr).inverted().map(pagePoint); }

std::vector<RenderBox*> RenderBox::enclosingScrollViews() const {
    std::vector<RenderBox*> out;
    for (RenderBox* b = _parent; b; b = b->_parent)
        if (b->isScrollViewport()) out.push_back(b);
    return out;
}

}  // namespace ui
