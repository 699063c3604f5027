// korvane-shots [--out DIR] [--size WxH]... [--list] [scene...]: renders each chosen scene
// (all without a name) in Portuguese and English at 1920 x 1080 and 1280 x 720 (or at the
// sizes given: 560x600 gives the narrow canvas of 1120 x 1200) into DIR (build/screenshots by
// default) as <scene>-<lang>-<width>x<height>.png.
#include "platform/ui/navigator.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/route.h"
#include "platform/ui/tester.h"
#include "tools/screenshots/scenes.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/shell/session_scope.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The page inside what the application root puts around every page.
ui::ViewPtr surroundings(const shots::Scene& scene, ui::BuildContext** pageContext) {
    ui::ViewPtr navigator = ui::Navigator{
        .key = TvKeys::rootNavigator(),
        .initialRoute = [&scene, pageContext] {
            // The route calls this when it builds the page, so the caller's pointer stays null
            // until then. The scene is captured by reference and must outlive the tester.
            return std::make_shared<ui::PageRoute>([&scene, pageContext](ui::BuildContext& c) {
                *pageContext = &c;
                return scene.page();
            });
        },
    };
    // The session goes outside the navigator, so every route pushed later finds it too, not just
    // the first page.
    if (scene.session) navigator = SessionScope{.session = scene.session(), .child = std::move(navigator)};
    return AfterFrameScope{.child = KrvEnv{.tv = false, .child = KrvCanvas{.child = std::move(navigator)}}};
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is made, so this has to come first. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TvKeys::install(false);
    QString out = QStringLiteral(KORVANE_SHOTS_DIR);
    QStringList chosen;
    std::vector<QSize> sizes;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // An option that comes last, without its value, fails this test and ends up among the
        // scene names.
        if (args[i] == QLatin1String("--out") && i + 1 < args.size()) out = args[++i];
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size()) {
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            // Text that is not a number becomes 0, and a size with a zero side counts as empty. So
            // 560x is refused, as is 1x2x3 for its three parts.
            const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
            if (size.isEmpty()) {
                std::fprintf(stderr, "korvane-shots: a size reads WxH, such as 560x600\n");
                return 1;
            }
            sizes.push_back(size);
        } else if (args[i] == QLatin1String("--list")) {
            for (const auto& s : shots::scenes()) std::printf("%s\n", qPrintable(s.name));
            return 0;
        } else chosen << args[i];
    }
    // A single size on the command line replaces both defaults.
    if (sizes.empty()) sizes = {QSize(1920, 1080), QSize(1280, 720)};
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "korvane-shots: cannot make %s\n", qPrintable(out));
        return 1;
    }
    int written = 0;
    for (const shots::Scene& scene : shots::scenes()) {
        if (!chosen.isEmpty() && !chosen.contains(scene.name)) continue;
        for (const QString& lang : {QStringLiteral("pt"), QStringLiteral("en")}) {
            for (const QSize size : sizes) {
                // Language and key mode are global, so they are set again for each picture before
                // its page is built.
                Strings::lang().setValue(lang);
                TvKeys::resetForTests();
                TvKeys::modoControle().setValue(true);  // focus drawn as a remote user sees it
                // A new tester for each picture drops the routes and focus of the last one. The
                // sessions and stores that scenes keep in statics live on.
                ui::Tester t{QSizeF(size)};
                t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
                t.host().focusManager().defaultActions().merge(TvKeys::actions());
                ui::BuildContext* page = nullptr;
                t.setRoot(surroundings(scene, &page));
                // The page must be built and at rest before the act, which needs the context
                // recorded during that build.
                t.pumpAndSettle(3s);
                if (scene.act && page) {
                    scene.act(t, *page);
                    t.pumpAndSettle(3s);
                }
                // The scene cards in Portuguese at 1280 by 720 becomes cards-pt-1280x720.png in
                // the chosen folder.
                const QString file = QStringLiteral("%1/%2-%3-%4x%5.png").arg(out, scene.name, lang).arg(size.width()).arg(size.height());
                // The first picture that cannot be saved ends the whole run, and those already
                // written stay.
                if (!t.savePng(file)) {
                    std::fprintf(stderr, "korvane-shots: cannot write %s\n", qPrintable(file));
                    return 1;
                }
                std::printf("%s\n", qPrintable(file));
                ++written;
            }
        }
    }
    // An unknown name is reported only when nothing at all was written. Beside a valid name it is
    // passed over.
    if (written == 0) {
        std::fprintf(stderr, "korvane-shots: no scene of that name (--list names them)\n");
        return 1;
    }
    return 0;
}
