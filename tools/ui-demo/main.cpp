// The toolkit's demo page: ui-demo [out.png] [width height] renders it through the design
// canvas to a PNG; ui-demo --window [width height] opens it in a window. With --frame-log,
// the window writes what each of its frames cost (the frame's work, painting and the flush to
// the display: wall and UI thread time) to standard error, and the worst and mean of those
// after the first key when it closes; --seconds N closes it after N seconds.
#include "platform/ui/tester.h"
#include "platform/ui/window_host.h"
#include "tools/ui-demo/demo_page.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// Page faults the UI thread took so far: a frame that touches fresh memory pays for each page.
long threadFaults() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt + ru.ru_majflt;
}

double nowMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Times the window's update requests, in which a frame is built, painted and flushed.
class FrameLog final : public QObject {
public:
    ~FrameLog() override {
        if (_frames)
            std::fprintf(stderr, "frames %d, worst %.2f ms (UI thread %.2f ms), mean %.2f ms (UI thread %.2f ms)\n", _frames,
                         _worstWall, _worstCpu, _wall / _frames, _cpu / _frames);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && !_keyed) {
            _keyed = true;  // the page's first frames are not the walk's
            _frames = 0;
            _wall = _cpu = _worstWall = _worstCpu = 0;
        }
        if (e->type() != QEvent::UpdateRequest) return false;
        const double wall = nowMs(CLOCK_MONOTONIC), cpu = nowMs(CLOCK_THREAD_CPUTIME_ID);
        const long faults = threadFaults();
        watched->event(e);
        const double w = nowMs(CLOCK_MONOTONIC) - wall, c = nowMs(CLOCK_THREAD_CPUTIME_ID) - cpu;
        std::fprintf(stderr, "frame %d: %.2f ms (UI thread %.2f ms, %ld page faults)\n", _frames, w, c, threadFaults() - faults);
        ++_frames;
        _wall += w;
        _cpu += c;
        _worstWall = std::max(_worstWall, w);
        _worstCpu = std::max(_worstCpu, c);
        return true;
    }

private:
    bool _keyed = false;
    int _frames = 0;
    double _wall = 0, _cpu = 0, _worstWall = 0, _worstCpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
    bool window = false, frameLog = false;
    int seconds = 0;
    QStringList rest;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--window") window = true;
        else if (arg == "--frame-log") frameLog = true;
        else if (arg == "--seconds" && i + 1 < argc) seconds = QByteArray(argv[++i]).toInt();
        else rest.push_back(QString::fromLocal8Bit(arg));
    }
    if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    demo::preloadArtwork(10, 40);
    ui::ViewPtr page = ui::DesignCanvas{.child = demo::HomePage{}};
    if (window) {
        const QSize size = rest.size() >= 2 ? QSize(rest[0].toInt(), rest[1].toInt()) : QSize(1280, 720);
        ui::WindowHost host(size.isEmpty() ? QSize(1280, 720) : size);
        host.setTitle(QStringLiteral("Korvane toolkit demo"));
        FrameLog log;
        if (frameLog) host.installEventFilter(&log);
        host.setRoot(page);
        if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QGuiApplication::quit);
        const int code = app.exec();
        host.removeEventFilter(&log);
        return code;
    }
    const QString out = !rest.isEmpty() ? rest[0] : QStringLiteral("ui-demo.png");
    const QSizeF size = rest.size() >= 3 ? QSizeF(rest[1].toDouble(), rest[2].toDouble()) : QSizeF(1920, 1080);
    ui::Tester tester(size);
    tester.setRoot(page);
    if (!tester.savePng(out)) {
        std::fprintf(stderr, "ui-demo: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
