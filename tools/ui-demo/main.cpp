// The toolkit's demo page: ui-demo [out.png] [width height] renders it through the design
// canvas to a PNG; ui-demo --window opens it in a window.
#include "platform/ui/tester.h"
#include "platform/ui/window_host.h"
#include "tools/ui-demo/demo_page.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    bool window = false;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--window") window = true;
    if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    demo::preloadArtwork(10, 40);
    ui::ViewPtr page = ui::DesignCanvas{.child = demo::HomePage{}};
    if (window) {
        ui::WindowHost host(QSize(1280, 720));
        host.setTitle(QStringLiteral("Korvane toolkit demo"));
        host.setRoot(page);
        return app.exec();
    }
    const QStringList args = app.arguments();
    const QString out = args.size() > 1 ? args[1] : QStringLiteral("ui-demo.png");
    const QSizeF size = args.size() > 3 ? QSizeF(args[2].toDouble(), args[3].toDouble()) : QSizeF(1920, 1080);
    ui::Tester tester(size);
    tester.setRoot(page);
    if (!tester.savePng(out)) {
        std::fprintf(stderr, "ui-demo: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
