/*
 * Turns changes to a page into frames and passes input on to it. setRoot and setMedia only store
 * the new state, raise _rootChanged and ask the scheduler for a frame; the work happens in
 * frameWork, which builds, lays out and, if something needs painting, calls the presenter.
 * Painting is a separate step that the presenter or render starts through paint, which also resets
 * the damage. Keys, pointer events and input-method traffic bypass the frame and go straight to
 * the focus manager, the pointer router and the text input bridge.
 */
#include "platform/ui/view_host.h"

#include "platform/ui/focus_manager.h"
#include "platform/ui/image_pool.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/text_input_bridge.h"

#include <QPainter>

namespace ui {

namespace {
// The root box fills the page exactly.
class RenderRoot final : public RenderBox {
public:
    void performLayout() override {
        for (RenderBox* c : children()) {
            c->layout(constraints());
            c->setOffset({});
        }
        setSize(constraints().biggest());
    }
    bool hitTestSelf(QPointF) const override { return true; }
    // One child must cover the whole box by itself and be opaque; several children that only cover
    // it together do not count.
    bool paintsOpaque() const override {
        return std::any_of(children().begin(), children().end(), [this](const RenderBox* c) {
            return c->offset() == QPointF() && c->size() == size() && c->paintsOpaque();
        });
    }
};

struct RootView {
    ViewPtr child;
    using Box = RenderRoot;
    void update(RenderRoot&) const {}
};
}  // namespace

const MediaInfo& MediaScope::of(BuildContext& context) {
    static const MediaInfo defaults;
    const MediaScope* s = context.dependOnScope<MediaScope>();
    // The fallback is static, so the returned reference stays valid when no MediaScope is above
    // the context.
    return s ? s->info : defaults;
}

ViewHost::ViewHost(MediaInfo media) : _media(media), _owner(std::make_unique<BuildOwner>(_scheduler)) {
    _scheduler.setFrameWork([this] { frameWork(); });
    _focus = std::make_unique<FocusManager>(*this);
    _pointer = std::make_unique<PointerRouter>(*this);
}

// The context must be below the HostScope that frameWork puts on top, since the lookup result is
// dereferenced directly.
ViewHost& ViewHost::of(BuildContext& context) { return *context.findScope<HostScope>()->host; }

ViewHost::~ViewHost() {
    // Detached first, so no frame can start on a tree that is being taken down. The focus manager,
    // pointer router and build owner are members and outlive this body, so they still exist while
    // the tree unmounts.
    _scheduler.setFrameWork({});
    if (_root) {
        _root->unmountTree();
        _root.reset();
    }
    _owner->finalizeTree();
}

void ViewHost::setRoot(ViewPtr view) {
    _view = std::move(view);
    _rootChanged = true;
    _scheduler.requestFrame();
}

void ViewHost::setMedia(const MediaInfo& media) {
    if (media == _media) return;
    _media = media;
    _rootChanged = true;
    _scheduler.requestFrame();
}

void ViewHost::setSize(QSizeF logicalSize) {
    MediaInfo m = _media;
    m.size = logicalSize;
    setMedia(m);
}

void ViewHost::frameWork() {
    _inWork = true;
    if (_rootChanged) {
        // Lowered before the build, so a setRoot or setMedia made during it raises the flag again
        // for the next frame.
        _rootChanged = false;
        ViewPtr top = RootView{.child = HostScope{.host = this, .child = MediaScope{.key = {}, .info = _media, .child = _view}}};
        if (!_root) {
            _root = top->createElement();
            _root->_owner = _owner.get();
            _root->mount(nullptr, top);
            _root->renderBox()->setOnDirty([this] {
                // While a frame is being worked on, a dirty mark needs no new request: the same
                // frame still builds, lays out and checks for paint.
                if (!_inWork) _scheduler.requestFrame();
            });
        } else {
            _root->update(top);
        }
    }
    _owner->buildScope();
    if (RenderBox* box = rootBox()) box->layout(BoxConstraints::tight(_media.size));
    // Layout builders build during layout; what they removed goes now.
    _owner->finalizeTree();
    const bool paintNeeded = needsPaint();
    // Lowered before presenting, so a box that becomes dirty while it is painted asks for another
    // frame.
    _inWork = false;
    if (paintNeeded && _present) _present();
}

bool ViewHost::needsPaint() const {
    RenderBox* box = rootBox();
    return box && box->needsPaint();
}

void ViewHost::paint(QPainter& painter, std::optional<QRectF> clip) {
    RenderBox* box = rootBox();
    if (!box) return;
    image_pool::collectStock();
    PaintContext ctx(painter);
    // Nothing outside the page (or the clip) is painted.
    ctx.narrowCull(QRectF(QPointF(), _media.size));
    if (clip) {
        // The save and restore keep the clip out of the caller's painter state.
        painter.save();
        painter.setClipRect(*clip, Qt::IntersectClip);
        ctx.narrowCull(*clip);
    }
    ctx.paintChild(*box, QPointF());
    if (clip) painter.restore();
    box->clearDamage();
}

bool ViewHost::paintsOpaque() const {
    RenderBox* box = rootBox();
    return box && box->paintsOpaque();
}

std::optional<QRectF> ViewHost::damage() const {
    RenderBox* box = rootBox();
    if (!box) return std::nullopt;
    return box->paintDamage();
}

QImage ViewHost::render(double devicePixelRatio) {
    // Rounded to whole pixels: a page of 101 x 51 at ratio 1.5 gives 152 x 77. An empty page still
    // gets a 1 x 1 image, because a painter cannot open on a null one.
    const QSize px((_media.size * devicePixelRatio).toSize());
    QImage image(px.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.scale(devicePixelRatio, devicePixelRatio);
    paint(p);
    return image;
}

HitTestResult ViewHost::hitTest(QPointF pagePoint) {
    HitTestResult r;
    if (RenderBox* box = rootBox()) box->hitTest(r, pagePoint);
    return r;
}

bool ViewHost::sendKey(const KeyEvent& event) {
    const bool handled = _focus->dispatchKey(event);
    // What a key changed shows in the next frame.
    return handled;
}

void ViewHost::sendPointer(const PointerEvent& event) { _pointer->dispatch(event); }

void ViewHost::setCursor(CursorShape shape) {
    // _cursor starts as basic, so a first request for basic is not reported to the listener.
    if (shape == _cursor) return;
    _cursor = shape;
    if (_cursorListener) _cursorListener(shape);
}

QVariant ViewHost::inputMethodQuery(Qt::InputMethodQuery query) const {
    return textinput::query(*_focus, query);
}

void ViewHost::sendInputMethod(const QInputMethodEvent& event) { textinput::deliver(*_focus, event); }

}  // namespace ui
