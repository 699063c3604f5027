#include "platform/ui/render_box.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ui {

bool HitTestResult::contains(const RenderBox* box) const {
    return std::any_of(_path.begin(), _path.end(), [box](const HitTestEntry& e) { return e.box == box; });
}

RenderBox::RenderBox() = default;

RenderBox::~RenderBox() {
    if (_parent) {
        auto& siblings = _parent->_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        _parent->markNeedsLayout();
    }
    for (RenderBox* c : _children)
        if (c->_parent == this) c->_parent = nullptr;
}

void RenderBox::setChildren(std::vector<RenderBox*> children) {
    if (children == _children) return;
    for (RenderBox* c : _children)
        if (c->_parent == this && std::find(children.begin(), children.end(), c) == children.end())
            c->_parent = nullptr;
    _children = std::move(children);
    for (RenderBox* c : _children) {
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
    performLayout();
    _needsLayout = false;
    ++_layoutCount;
    if (_size != before || isRepaintBoundary()) markLayerDirty();
}

void RenderBox::setOffset(QPointF offset) {
    if (offset == _offset) return;
    _offset = offset;
    if (_parent) _parent->markLayerDirty();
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
    while (b && !b->_needsLayout) {
        b->_needsLayout = true;
        b->_needsPaint = true;
        if (b->_layer) b->_layer->dirty = true;
        b = b->_parent;
    }
    notifyRoot();
}

void RenderBox::markNeedsPaint() {
    _needsPaint = true;
    markLayerDirty();
}

void RenderBox::markLayerDirty() {
    for (RenderBox* b = this; b; b = b->_parent) {
        b->_needsPaint = true;
        if (b->_layer) b->_layer->dirty = true;
    }
    notifyRoot();
}

void RenderBox::notifyRoot() {
    RenderBox* r = root();
    if (r->_onDirty) r->_onDirty();
}

std::optional<double> RenderBox::baseline() const { return firstChildBaseline(); }

std::optional<double> RenderBox::firstChildBaseline() const {
    for (RenderBox* c : _children)
        if (auto b = c->baseline()) return *b + c->offset().y();
    return std::nullopt;
}

std::optional<double> RenderBox::highestChildBaseline() const {
    std::optional<double> best;
    for (RenderBox* c : _children)
        if (auto b = c->baseline()) {
            const double v = *b + c->offset().y();
            if (!best || v < *best) best = v;
        }
    return best;
}

void RenderBox::paint(PaintContext& context, QPointF offset) {
    for (RenderBox* c : _children) context.paintChild(*c, offset + c->offset());
}

void PaintContext::paintChild(RenderBox& child, QPointF offset) {
    if (!child.isRepaintBoundary()) {
        child.paint(*this, offset);
        ++child._paintCount;
        child._needsPaint = false;
        return;
    }
    // Cached layer at the painter's current scale.
    const QTransform t = _painter.worldTransform();
    const double scale = std::max(1e-3, std::hypot(t.m11(), t.m12()) * _painter.device()->devicePixelRatioF());
    const Insets over = child.paintOverflow();
    const QRectF bounds = over.inflate(QRectF(QPointF(), child.size()));
    if (!child._layer) child._layer = std::make_unique<RenderBox::Layer>();
    auto& layer = *child._layer;
    if (layer.dirty || layer.scale != scale || layer.image.isNull()) {
        const QSize px(std::max(1, int(std::ceil(bounds.width() * scale))),
                       std::max(1, int(std::ceil(bounds.height() * scale))));
        if (layer.image.size() != px) layer.image = QImage(px, QImage::Format_ARGB32_Premultiplied);
        layer.image.fill(Qt::transparent);
        QPainter p(&layer.image);
        p.setRenderHints(_painter.renderHints());
        p.scale(scale, scale);
        p.translate(-bounds.topLeft());
        PaintContext inner(p);
        child.paint(inner, QPointF());
        ++child._paintCount;
        layer.scale = scale;
        layer.dirty = false;
    }
    child._needsPaint = false;
    _painter.save();
    _painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    _painter.drawImage(QRectF(offset + bounds.topLeft(), bounds.size()), layer.image);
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
    for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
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

QRectF RenderBox::rectInPage() const { return transformTo(nullptr).mapRect(QRectF(QPointF(), _size)); }

QPointF RenderBox::toLocal(QPointF pagePoint) const { return transformTo(nullptr).inverted().map(pagePoint); }

std::vector<RenderBox*> RenderBox::enclosingScrollViews() const {
    std::vector<RenderBox*> out;
    for (RenderBox* b = _parent; b; b = b->_parent)
        if (b->isScrollViewport()) out.push_back(b);
    return out;
}

}  // namespace ui
