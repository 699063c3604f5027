#pragma once
// The headless tester: a page built at a size without a window, on a manual clock.
//
//   ui::Tester t({1280, 720});
//   t.setRoot(MyPage{});                  // builds, lays out and paints the first frame
//   t.element(ui::Finder::byKey("ok"))    // find views by key, type or text
//   t.rect(ui::Finder::byKey("ok"))       // their rectangles in the page
//   t.pump(250ms);                        // every timer, tick and frame due in 250 ms
//   t.savePng("/tmp/page.png");
#include "platform/clock/clock.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/view_host.h"

#include <QColor>
#include <QImage>
#include <chrono>
#include <functional>
#include <memory>

namespace ui {

class Finder {
public:
    using Predicate = std::function<bool(const Element&)>;
    explicit Finder(Predicate pred, QString description = {}) : _pred(std::move(pred)), _description(std::move(description)) {}
    static Finder byKey(const Key& key);
    // Views made from the struct T (Card, Row, a state's view...).
    template <typename T>
    static Finder byType() {
        return Finder([](const Element& e) { return e.view() && e.view()->type() == typeid(T); }, QStringLiteral("type"));
    }
    // Elements whose render box shows exactly this text.
    static Finder byText(const QString& text);
    // Elements whose render box's text contains the part.
    static Finder byTextContaining(const QString& part);
    bool matches(const Element& e) const { return _pred(e); }
    const QString& description() const { return _description; }

private:
    Predicate _pred;
    QString _description;
};

class Tester {
public:
    // Installs a manual clock unless one is installed already. Testers share the clock one of
    // them installed and keep it alive between them, so a tester made before the last one goes
    // (`t = std::make_unique<Tester>()`) goes on with the same clock instead of a freed one.
    explicit Tester(QSizeF size = {1920, 1080}, double devicePixelRatio = 1);
    ~Tester();
    Tester(const Tester&) = delete;
    Tester& operator=(const Tester&) = delete;

    // Shows the view and runs a frame.
    void setRoot(ViewPtr view);
    void setSize(QSizeF size);
    // Advances the clock by d, running every timer, tick and frame due on the way, then runs
    // a requested frame at once.
    void pump(std::chrono::milliseconds d = std::chrono::milliseconds(0));
    // Pumps frame by frame until no frame is requested (a running animation ends), at most limit.
    // True when it settled.
    bool pumpAndSettle(std::chrono::milliseconds limit = std::chrono::seconds(10));

    ManualClock& clock() { return *_clock; }
    ViewHost& host() { return *_host; }
    FrameScheduler& scheduler() { return _host->scheduler(); }
    int frames() const { return _host ? const_cast<ViewHost&>(*_host).scheduler().frameCount() : 0; }

    std::vector<Element*> elements(const Finder& f) const;
    // The one element found (nullptr when none; the first when several).
    Element* element(const Finder& f) const;
    int count(const Finder& f) const { return int(elements(f).size()); }
    template <typename S>
    S* state(const Finder& f) const {
        Element* e = element(f);
        return e ? dynamic_cast<S*>(e->state()) : nullptr;
    }
    // Rectangle in the page of the first element found (empty when none).
    QRectF rect(const Finder& f) const;
    RenderBox* box(const Finder& f) const;
    // The text shown by the render boxes in the subtree of the element, in paint order.
    QStringList texts(const Finder& f) const;

    // ---- input (each sends, then runs a requested frame)
    // A key event; true when something handled it.
    bool sendKey(const KeyEvent& event);
    bool keyDown(LogicalKey key, KeyModifiers modifiers = {}, const QString& text = {});
    bool keyRepeat(LogicalKey key, KeyModifiers modifiers = {}, const QString& text = {});
    bool keyUp(LogicalKey key, KeyModifiers modifiers = {});
    // Down then up; answers whether the down was handled.
    bool press(LogicalKey key, KeyModifiers modifiers = {}, const QString& text = {});
    void sendPointer(const PointerEvent& event);
    // Down and up at a point (or the centre of what the finder finds).
    void tap(QPointF pagePoint, PointerKind kind = PointerKind::mouse);
    void tap(const Finder& f, PointerKind kind = PointerKind::mouse);
    // The pointer moves there with nothing pressed.
    void hover(QPointF pagePoint, PointerKind kind = PointerKind::mouse);
    void hover(const Finder& f, PointerKind kind = PointerKind::mouse);
    // Down at from, moves in steps to to, up there.
    void drag(QPointF from, QPointF to, PointerKind kind = PointerKind::touch, int steps = 5);
    void wheel(QPointF pagePoint, QPointF delta);
    // A lifecycle notice (as the window host would send from the window's state).
    void sendLifecycle(AppLifecycleState state);

    // The painted page (the image the frames painted into).
    QImage image();
    QImage render(double devicePixelRatio = 1) { return _host->render(devicePixelRatio); }
    QColor colorAt(QPointF pagePoint);
    bool savePng(const QString& path);
    // The pixels the last painted frame changed (frames repaint only what changed when the
    // page's structure and layout outside its cached layers stayed the same), and how many
    // frames were painted that way.
    QRect lastDamage() const { return _lastDamage; }
    int partialFrames() const { return _partialFrames; }

private:
    std::shared_ptr<ManualClockScope> _ownClock;
    ManualClock* _clock = nullptr;
    std::unique_ptr<ViewHost> _host;
    QImage _image;
    QRect _lastDamage;
    int _partialFrames = 0;
    double _dpr;
};

}  // namespace ui
