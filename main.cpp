// The module's entry: the error log first, then the start-up inside the log's guarded zone.
// The window lives as long as the program; it appears with its first frame.
#include "core/panel/app_log.h"
#include "platform/async/async.h"
#include "platform/clock/timeline.h"
#include "platform/ui/window_host.h"
#include "ui/shell/app_start.h"

#include <QGuiApplication>
#include <memory>
#include <utility>

namespace {

struct Program {
    std::unique_ptr<ui::WindowHost> window;
    app_start::Started started;
};

Program& program() {
    static Program* p = new Program();  // never destroyed: the exit hooks may still reach it
    return *p;
}

void show(ui::ViewPtr root) {
    Program& p = program();
    if (!p.window) {
        p.window = std::make_unique<ui::WindowHost>(QSize(1280, 720));
        p.window->setTitle(QStringLiteral("Korvane"));
        p.window->setBackground(QColor(0xFF0A0C10));
        QObject::connect(p.window.get(), &QWindow::visibleChanged, p.window.get(), [](bool visible) {
            static bool once = false;
            if (visible && !std::exchange(once, true)) timeline::mark("window shown");
        });
    }
    p.window->setRoot(std::move(root));
}

QCoro::Task<void> startUp(AppLog& log) {
    app_start::Steps steps = app_start::Steps::real();
    steps.show = show;
    auto task = app_start::start(log, std::move(steps));
    program().started = co_await std::move(task);
}

int guarded() {
    async::start(startUp(AppLog::instance()), QStringLiteral("start"));
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int korvane_module_main(int argc, const char* const* argv) {
    // The module reads no arguments.
    (void)argc;
    (void)argv;
    return app_log::guardErrors(AppLog::instance(), guarded);
}
