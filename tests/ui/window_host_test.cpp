// The window host on the offscreen platform: shown with the first frame, frames presented,
// resizes reach the page, keys reach the page's dispatch.
#include "platform/ui/design_canvas.h"
#include "platform/ui/window_host.h"
#include "platform/ui/ui.h"
#include "support/test_support.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

struct SizeProbe {
    ui::Key key;
    QSizeF* out;
    ui::ViewPtr build(ui::BuildContext& c) const {
        *out = ui::MediaScope::of(c).size;
        return ui::DecoratedBox{.decoration = {.color = QColor(Qt::red)}};
    }
};

TEST(WindowHost, ShownOnTheFirstFrameAndFollowsResizes) {
    QSizeF canvas;
    ui::WindowHost window(QSize(1280, 720));
    EXPECT_FALSE(window.isVisible());
    window.setRoot(ui::DesignCanvas{.child = SizeProbe{.out = &canvas}});
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window.isVisible() && window.presentedFrames() > 0; }));
    EXPECT_EQ(canvas, QSizeF(1920, 1080));
    const int before = window.presentedFrames();
    window.resize(2560, 1080);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return canvas == QSizeF(2560, 1080); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window.presentedFrames() > before; }));
    // A key that nothing on the page handles is left to Qt.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F13, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &key);
    EXPECT_FALSE(key.isAccepted());
}

}  // namespace
