/*
 * Runs a page without a window and lets a caller find elements, send input and read pixels. Input
 * goes to the host and is followed by a pump, which advances the manual clock and runs a requested
 * frame, so its effects are in place when the call returns. Frames reach the presenter set in the
 * constructor, which paints into one kept image, whole or just the damaged part. Finders are
 * predicates tried on the elements under the root, so results reflect the tree as it is at the
 * call.
 */
#include "platform/ui/tester.h"

#include "platform/ui/image_pool.h"

#include <QPainter>

namespace ui {

Finder Finder::byKey(const Key& key) {
    return Finder([key](const Element& e) { return e.view() && e.view()->key() == key; }, QStringLiteral("key ") + key.describe());
}

Finder Finder::byText(const QString& text) {
    return Finder(
        [text](const Element& e) {
            // Other kinds of element can answer renderBox() too; the cast keeps them from matching
            // the same text again.
            auto* r = dynamic_cast<const RenderElement*>(&e);
            return r && r->renderBox() && r->renderBox()->text() == text;
        },
        QStringLiteral("text ") + text);
}

Finder Finder::byTextContaining(const QString& part) {
    return Finder(
        [part](const Element& e) {
            auto* r = dynamic_cast<const RenderElement*>(&e);
            // An empty part matches any render element that has a box.
            return r && r->renderBox() && r->renderBox()->text().contains(part);
        },
        QStringLiteral("text containing ") + part);
}

Tester::Tester(QSizeF size, double devicePixelRatio) : _dpr(devicePixelRatio) {
    // The clock testers installed, while any of them lives (UI thread only).
    static std::weak_ptr<ManualClockScope> testersClock;
    // Null when the current clock is not a manual one. A manual clock installed by other code is
    // used but not owned.
    _clock = dynamic_cast<ManualClock*>(&Clock::current());
    if (std::shared_ptr<ManualClockScope> shared = testersClock.lock(); shared && _clock == &shared->clock) {
        _ownClock = std::move(shared);
    } else if (!_clock) {
        _ownClock = std::make_shared<ManualClockScope>();
        // Held weakly here, so the scope ends with the last tester that shares it.
        testersClock = _ownClock;
        _clock = &_ownClock->clock;
    }
    MediaInfo media;
    media.size = size;
    media.devicePixelRatio = devicePixelRatio;
    _host = std::make_unique<ViewHost>(media);
    _host->buildOwner().checkWritesDuringBuild(true);
    // The callback keeps this, so the host must not outlive the tester.
    _host->setPresenter([this] {
        const QSize px((_host->size() * _dpr).toSize().expandedTo(QSize(1, 1)));
        // The last frame stays where nothing changed: only the damage is cleared and painted.
        std::optional<QRectF> damage = _host->damage();
        // A new buffer holds no earlier frame to build on, so dropping the damage forces a full
        // paint.
        if (_image.size() != px) {
            image_pool::give(std::move(_image));
            _image = image_pool::take(px);
            damage.reset();
        }
        QPainter p(&_image);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (damage) {
            // Rounds outwards to whole pixels: at ratio 1, damage from 10.5 to 20.5 covers pixels
            // 10 up to 21. Parts outside the image are cut off.
            const QRect pixels = QRectF(damage->topLeft() * _dpr, damage->size() * _dpr).toAlignedRect() & _image.rect();
            ++_partialFrames;
            if (pixels.isEmpty()) {
                p.end();
                // Nothing is painted on this path, so the damage is cleared by hand; _lastDamage
                // keeps its earlier value.
                _host->rootBox()->clearDamage();
                return;
            }
            // Source mode replaces the pixels; drawing transparent over them would leave the old
            // ones.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(pixels, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.scale(_dpr, _dpr);
            // The rounded pixels go back to page units, so all that was cleared is painted again,
            // not just the exact damage.
            _host->paint(p, QRectF(QPointF(pixels.topLeft()) / _dpr, QSizeF(pixels.size()) / _dpr));
            _lastDamage = pixels;
            return;
        }
        // An opaque page covers every pixel: nothing to clear first.
        const QSizeF covered = _host->size() * _dpr;
        // A page 100.5 pixels wide gets an image of 101, whose last column it covers in part, so
        // old contents there must be cleared even under an opaque page.
        if (!_host->paintsOpaque() || covered != QSizeF(px)) _image.fill(Qt::transparent);
        p.scale(_dpr, _dpr);
        _host->paint(p);
        _lastDamage = _image.rect();
    });
}

Tester::~Tester() {
    // The host goes first, while the image its presenter paints into and the clock are still
    // there.
    _host.reset();
    image_pool::give(std::move(_image));
    _ownClock.reset();
}

void Tester::setRoot(ViewPtr view) {
    _host->setRoot(std::move(view));
    pump();
}

void Tester::setSize(QSizeF size) {
    _host->setSize(size);
    pump();
}

void Tester::pump(std::chrono::milliseconds d) {
    _clock->advance(d);
    // Advancing by zero may leave a requested frame waiting, so it is run here without any time
    // passing.
    if (_host->scheduler().frameRequested()) _host->scheduler().runFrame();
    // A pump stands for the time between two frames of a window, in which the pool's thread
    // makes the buffers a frame ordered (a fraction of a millisecond each): they are in for
    // the next frame here too, however busy this machine is.
    image_pool::awaitStock();
}

bool Tester::pumpAndSettle(std::chrono::milliseconds limit) {
    const auto step = _host->scheduler().interval();
    // The limit is inclusive: with steps of 16 ms and a limit of 100 ms, spent runs from 0 to 96,
    // seven rounds. A limit of 0 still gives one.
    for (auto spent = std::chrono::milliseconds(0); spent <= limit; spent += step) {
        pump();
        if (!_host->scheduler().frameRequested()) return true;
        pump(step);
    }
    // The last step may have settled the page after the check inside the loop.
    return !_host->scheduler().frameRequested();
}

std::vector<Element*> Tester::elements(const Finder& f) const {
    std::vector<Element*> out;
    if (Element* root = _host->rootElement())
        root->visitDescendants([&](Element& e) {
            if (f.matches(e)) out.push_back(&e);
            return true;
        });
    return out;
}

Element* Tester::element(const Finder& f) const {
    Element* found = nullptr;
    if (Element* root = _host->rootElement())
        root->visitDescendants([&](Element& e) {
            // Guards the first match against visits that still come after it.
            if (found) return false;
            if (f.matches(e)) found = &e;
            return !found;
        });
    return found;
}

RenderBox* Tester::box(const Finder& f) const {
    Element* e = element(f);
    return e ? e->renderBox() : nullptr;
}

QRectF Tester::rect(const Finder& f) const {
    RenderBox* b = box(f);
    return b ? b->rectInPage() : QRectF();
}

QStringList Tester::texts(const Finder& f) const {
    QStringList out;
    Element* e = element(f);
    if (!e) return out;
    // A std::function, because the lambda calls itself. A box's own text comes before that of its
    // children.
    std::function<void(RenderBox*)> walk = [&](RenderBox* b) {
        if (!b) return;
        if (!b->text().isEmpty()) out << b->text();
        for (RenderBox* c : b->children()) walk(c);
    };
    walk(e->renderBox());
    return out;
}

bool Tester::sendKey(const KeyEvent& event) {
    const bool handled = _host->sendKey(event);
    pump();
    return handled;
}
bool Tester::keyDown(LogicalKey key, KeyModifiers m, const QString& text) { return sendKey(KeyEvent::down(key, m, text)); }
bool Tester::keyRepeat(LogicalKey key, KeyModifiers m, const QString& text) { return sendKey(KeyEvent::repeat(key, m, text)); }
bool Tester::keyUp(LogicalKey key, KeyModifiers m) { return sendKey(KeyEvent::up(key, m)); }
bool Tester::press(LogicalKey key, KeyModifiers m, const QString& text) {
    const bool handled = keyDown(key, m, text);
    // The up is sent even when nothing handled the down, so the key does not stay pressed.
    keyUp(key, m);
    return handled;
}

void Tester::sendPointer(const PointerEvent& event) {
    _host->sendPointer(event);
    pump();
}

void Tester::tap(QPointF p, PointerKind kind) {
    // Down and up must carry the same id to count as one pointer.
    const int id = kind == PointerKind::touch ? 1 : 0;
    sendPointer(PointerEvent::make(PointerPhase::down, p, kind, id));
    auto up = PointerEvent::make(PointerPhase::up, p, kind, id);
    up.buttons = Qt::NoButton;
    sendPointer(up);
}
// When nothing is found the rectangle is empty and its centre is (0, 0), so the tap lands there.
void Tester::tap(const Finder& f, PointerKind kind) { tap(rect(f).center(), kind); }

void Tester::hover(QPointF p, PointerKind kind) { sendPointer(PointerEvent::make(PointerPhase::hover, p, kind)); }
void Tester::hover(const Finder& f, PointerKind kind) { hover(rect(f).center(), kind); }

void Tester::drag(QPointF from, QPointF to, PointerKind kind, int steps) {
    const int id = kind == PointerKind::touch ? 1 : 0;
    sendPointer(PointerEvent::make(PointerPhase::down, from, kind, id));
    // At least one move is sent, and the last one lands on the end point: 0 to 100 in 5 steps
    // visits 20, 40, 60, 80 and 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        sendPointer(PointerEvent::make(PointerPhase::move, from + (to - from) * (double(i) / steps), kind, id));
    auto up = PointerEvent::make(PointerPhase::up, to, kind, id);
    up.buttons = Qt::NoButton;
    sendPointer(up);
}

void Tester::wheel(QPointF p, QPointF delta) {
    auto e = PointerEvent::make(PointerPhase::wheel, p, PointerKind::mouse);
    e.scrollDelta = delta;
    sendPointer(e);
}

void Tester::sendLifecycle(AppLifecycleState state) {
    // The lifecycle is shared by the process, so the state set here outlasts this tester.
    Lifecycle::instance().setState(state);
    pump();
}

QImage Tester::image() {
    pump();
    // No frame has been painted yet, so the host renders one directly.
    if (_image.isNull()) _image = _host->render(_dpr);
    return _image;
}

QColor Tester::colorAt(QPointF p) {
    const QImage img = image();
    // Rounds to the nearest pixel: at ratio 2, x = 10.4 reads pixel 21. A point on the far edge
    // can fall outside and gives an invalid colour.
    const QPoint px((p * _dpr).toPoint());
    if (!img.rect().contains(px)) return {};
    return img.pixelColor(px);
}

bool Tester::savePng(const QString& path) { return image().save(path, "PNG"); }

}  // namespace ui
