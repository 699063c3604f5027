// The window host on the offscreen platform: shown with the first frame, frames presented,
// resizes reach the page, keys reach the page's dispatch.
#include "platform/ui/design_canvas.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/window_host.h"
#include "platform/ui/ui.h"
#include "support/test_support.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Drives a WindowHost through Qt events and watches the results from inside the page it shows. A
// probe view writes the media size into a variable of the test on each build, and a screen's state
// records the lifecycle notices it hears. Window changes may take effect later, so the tests
// mostly wait for a condition with pumpUntil instead of checking straight after the call. The
// lifecycle is one shared instance, which the second test sets back to resumed at its end.
struct SizeProbe {
    ui::Key key;
    QSizeF* out;
    ui::ViewPtr build(ui::BuildContext& c) const {
        *out = ui::MediaScope::of(c).size;
        return ui::DecoratedBox{.decoration = {.color = QColor(Qt::red)}};
    }
};

TEST(WindowHost, ShownOnTheFirstFrameAndFollowsResizes) {
    // Declared before the window, so it outlives the page that holds a pointer to it.
    QSizeF canvas;
    ui::WindowHost window(QSize(1280, 720));
    EXPECT_FALSE(window.isVisible());
    window.setRoot(ui::DesignCanvas{.child = SizeProbe{.out = &canvas}});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window.isVisible() && window.presentedFrames() > 0; }));
    // The 1280 by 720 window gives a canvas of 1920 by 1080, a factor of 1.5. After the resize to
    // 2560 by 1080 the factor is 1, so the canvas stays 1080 high and only its width grows.
    EXPECT_EQ(canvas, QSizeF(1920, 1080));
    // Taken ahead of the resize, so the later wait needs a frame presented after this point.
    const int before = window.presentedFrames();
    window.resize(2560, 1080);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return canvas == QSizeF(2560, 1080); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window.presentedFrames() > before; }));
    // A key that nothing on the page handles is left to Qt.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &key);
    // A Qt event starts out accepted, so false here means that the window explicitly passed it on.
    EXPECT_FALSE(key.isAccepted());
    // Closed, it stays closed when the page draws again (a video's next picture).
    window.close();
    ASSERT_FALSE(window.isVisible());
    window.setRoot(ui::DecoratedBox{.decoration = {.color = QColor(Qt::blue)}});
    // Runs a frame directly, so the closed window's page is sure to have been asked to draw before
    // the wait below.
    window.host().scheduler().runFrame();
    // The wait is meant to run out: the window has the full 300 milliseconds to reappear wrongly.
    EXPECT_FALSE(testing_support::pumpUntil([&] { return window.isVisible(); }, std::chrono::milliseconds(300)));
}

// A screen that notes the lifecycle notices it hears.
struct Screen {
    ui::Key key;
    // Points into the test, so the vector has to outlive the screen's state.
    std::vector<std::string>* heard = nullptr;
    std::unique_ptr<ui::StateBase> createState() const;
};
class ScreenState final : public ui::State<Screen> {
public:
    void onCreate() override {
        // The callback captures this state, so it has to be removed in dispose. Left registered,
        // it would run on a destroyed object at the next notice.
        _id = ui::Lifecycle::instance().addObserver([this](ui::AppLifecycleState s) { view().heard->push_back(ui::name(s)); });
    }
    void dispose() override { ui::Lifecycle::instance().removeObserver(_id); }
    ui::ViewPtr build(ui::BuildContext&) override { return ui::DecoratedBox{.decoration = {.color = QColor(Qt::blue)}}; }

private:
    ui::ListenerId _id = 0;
};
std::unique_ptr<ui::StateBase> Screen::createState() const { return std::make_unique<ScreenState>(); }

// The window's state reaches a screen through the lifecycle; the system's back requests (the
// mouse's back button, a Back key the page leaves alone) close the top page.
TEST(WindowHost, WindowStatesAndSystemBackReachTheScreensThroughTheLifecycle) {
    std::vector<std::string> heard;
    ui::GlobalKey navKey;
    ui::WindowHost window(QSize(640, 360));
    window.setRoot(ui::keyed(navKey, ui::Navigator{.initialRoute = [&] {
        return std::make_shared<ui::PageRoute>([&](ui::BuildContext&) { return Screen{.heard = &heard}; });
    }}));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window.isVisible() && window.presentedFrames() > 0; }));
    auto last = [&] { return heard.empty() ? std::string("(none)") : heard.back(); };
    // Whether the window gets focus depends on the platform, so the expected name follows its
    // actual active state.
    auto shown = [&] { return window.isActive() ? std::string("resumed") : std::string("inactive"); };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<std::string()> expected;
    };
    // The steps run in order, and each relies on the state the previous one left. Minimising must
    // be reported as hidden, just like hiding.
    const std::vector<Step> steps{
        {"hidden", [&] { window.hide(); }, [] { return std::string("hidden"); }},
        {"shown again", [&] { window.show(); }, shown},
        {"minimised", [&] { window.showMinimized(); }, [] { return std::string("hidden"); }},
        {"restored", [&] { window.showNormal(); }, shown},
        {"the application suspended", [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationSuspended); }, [] { return std::string("paused"); }},
        {"the application active", [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); }, shown},
    };
    for (const Step& step : steps) {
        step.act();
        // Worked out after the action, because the active state that it may read can change with
        // it.
        const std::string want = step.expected();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return last() == want; }, std::chrono::seconds(3)))
            << step.what << ": heard " << last() << ", wanted " << want;
        // The shared state must agree with the last notice, so screens that ask and screens that
        // listen see the same thing.
        EXPECT_EQ(ui::name(ui::Lifecycle::instance().state()), want) << step.what;
    }

    auto& nav = *navKey.currentState<ui::NavigatorState>();
    for (int i = 0; i < 2; ++i) nav.push(std::make_shared<ui::PageRoute>([](ui::BuildContext&) { return ui::SizedBox::expand(); }));
    // The first route and the two pushed ones make three. Each back request below must take off
    // exactly one: 3 to 2 by mouse, then 2 to 1 by key.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return nav.routes().size() == 3u; }));
    QMouseEvent backButton(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &backButton);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return nav.routes().size() == 2u; }));
    QKeyEvent backKey(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &backKey);
    EXPECT_TRUE(backKey.isAccepted());
    EXPECT_TRUE(testing_support::pumpUntil([&] { return nav.routes().size() == 1u; }));
    // The first page is never closed: the request is left to the system.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &again);
    EXPECT_FALSE(again.isAccepted());
    EXPECT_EQ(nav.routes().size(), 1u);

    window.close();
    // Read without pumping, so the notice has to arrive during close, while the screen is still
    // listening.
    EXPECT_EQ(last(), "detached");
    ui::Lifecycle::instance().setState(ui::AppLifecycleState::resumed);
}

}  // namespace
