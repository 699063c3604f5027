// The application shell as a user meets it, at 1920 x 1080.
// startToWindow: the real korvane program started on a virtual display (Xvfb) until its
//   window is mapped, which the window host does with the root's first frame; the panel
//   points at a refused port, so no network wait is in it (target under 300 ms, aim 150).
//   The map is heard as it happens, from the X server's own notice.
// focusMove: a settings-like page of 200 kit faces (list rows, chips, buttons, tabs) in a
//   scroll view; arrow keys walk it. Reported: the worst of key-down plus every frame of the
//   move's face animation and reveal (target under 4 ms, aim 2).
// exitDialog, sheetSlide: every frame of the exit question's fade and of a right-hand sheet's
//   slide over that page (target under 8 ms each).
#include "bench/ui_frame_timing.h"
#include "platform/ui/ui.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/kit/top_tab.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_item.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <poll.h>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using ui_bench::shortMode;
using ui_bench::threadMs;

namespace {

// Two columns: a menu of 40 rows, and a panel of 32 groups (a title chip row, two rows, a
// button) — 200 focusable faces in all.
struct FacesPage {
    ui::ViewPtr build(ui::BuildContext&) const {
        ui::Views menu;
        for (int i = 0; i < 40; ++i)
            menu.push_back(V2Item{.label = QStringLiteral("Menu entry %1").arg(i), .icon = QStringLiteral("settings"),
                                  .selected = i == 3, .autofocus = i == 0});
        ui::Views panel;
        for (int g = 0; g < 32; ++g) {
            panel.push_back(ui::Row{.gap = 12,
                                    .children = {V2Item{.label = QStringLiteral("Chip %1").arg(g), .isInline = true},
                                                 V2Item{.label = QStringLiteral("Other"), .isInline = true}}});
            panel.push_back(V2Item{.label = QStringLiteral("Option with a rather long label %1").arg(g), .value = QStringLiteral("On")});
            panel.push_back(V2Button{.label = QStringLiteral("Apply"), .icon = QStringLiteral("check"), .onTap = [] {}});
        }
        ui::Views tabs;
        for (const char* name : {"Home", "Live", "Films", "Series"}) tabs.push_back(TopTab{.label = QString::fromLatin1(name), .onTap = [] {}});
        return ui::Container{
            .decoration = ui::BoxDecoration{.color = QColor(0xFF0A0C10)},
            .padding = ui::Insets::all(48),
            .child = ui::Column{.gap = 24,
                                .children = {ui::Row{.gap = 24, .children = tabs},
                                             ui::Expanded{.child = ui::Row{
                                                              .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                              .gap = 48,
                                                              .children = {ui::SizedBox{.width = 520, .child = ui::ScrollView{.child = ui::Column{.gap = 8, .children = menu}}},
                                                                           ui::Expanded{.child = ui::ScrollView{.child = ui::Column{.gap = 16, .children = panel}}}},
                                                          }}}},
        };
    }
};

struct Page {
    ui::Tester t{{1920, 1080}};
    ui::BuildContext* page = nullptr;
    Page() {
        TvKeys::install(false);  // the program's key handling, installed once
        TvKeys::resetForTests();
        TvKeys::modoControle().setValue(true);
        t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t.host().focusManager().defaultActions().merge(TvKeys::actions());
        t.setRoot(KrvEnv{.child = KrvCanvas{.child = ui::Navigator{
            .key = TvKeys::rootNavigator(),
            .initialRoute = [this] {
                return std::make_shared<ui::PageRoute>([this](ui::BuildContext& c) {
                    page = &c;
                    return ui::ViewPtr(FacesPage{});
                });
            },
        }}});
        t.pumpAndSettle();
    }
    // Every frame until the page settles.
    void frames(ui_bench::FrameStats& stats, double first = 0) {
        for (int i = 0; i < 240 && (i == 0 || t.scheduler().frameRequested()); ++i) {
            t.clock().advance(16ms);
            stats.add(ui_bench::timedFrame(t) + (i == 0 ? first : 0));
        }
    }
};

void focusMove(benchmark::State& state) {
    Page p;
    using K = ui::LogicalKey;
    const std::vector<K> walk = {K::arrowDown, K::arrowDown,  K::arrowDown, K::arrowRight, K::arrowDown, K::arrowDown,
                                 K::arrowDown, K::arrowRight, K::arrowLeft, K::arrowUp,    K::arrowUp,   K::arrowLeft,
                                 K::arrowUp,   K::arrowUp};
    ui_bench::FrameStats stats;
    std::size_t step = 0;
    for (auto _ : state) {
        const K key = walk[step++ % walk.size()];
        const double start = threadMs();
        p.t.host().sendKey(ui::KeyEvent::down(key));
        p.t.host().sendKey(ui::KeyEvent::up(key));
        p.frames(stats, threadMs() - start);
    }
    stats.report(state);
}
BENCHMARK(focusMove)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 4 : 56);

void exitDialog(benchmark::State& state) {
    Page p;
    ui_bench::FrameStats stats;
    for (auto _ : state) {
        auto asked = kit::askExitApp(*p.page);
        p.frames(stats);
        // Back closes it (its fade out is measured too).
        p.t.clock().advance(400ms);
        p.t.host().sendKey(ui::KeyEvent::down(ui::LogicalKey::escape));
        p.t.host().sendKey(ui::KeyEvent::up(ui::LogicalKey::escape));
        p.frames(stats);
    }
    stats.report(state);
}
BENCHMARK(exitDialog)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 2 : 24);

void sheetSlide(benchmark::State& state) {
    Page p;
    ui_bench::FrameStats stats;
    for (auto _ : state) {
        auto result = kit::showV2Sheet(*p.page, [](ui::BuildContext&, const kit::DialogClose&) -> ui::ViewPtr {
            ui::Views rows;
            for (int i = 0; i < 10; ++i) rows.push_back(V2Item{.label = QStringLiteral("Sheet row %1").arg(i), .autofocus = i == 0});
            return ui::Column{.gap = 8, .children = rows};
        });
        p.frames(stats);
        p.t.clock().advance(400ms);
        p.t.host().sendKey(ui::KeyEvent::down(ui::LogicalKey::escape));
        p.t.host().sendKey(ui::KeyEvent::up(ui::LogicalKey::escape));
        p.frames(stats);
    }
    stats.report(state);
}
BENCHMARK(sheetSlide)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 2 : 24);

// ---- the real program's start

const QString kBin = QStringLiteral(KORVANE_BINARY_DIR "/bin/korvane");

// Hears the X server's notice of each top-level window mapped on a display. Polling for the
// window instead (xdotool's --sync looks every 500 ms) would round every start up to a poll.
class MapWatch {
public:
    explicit MapWatch(const QString& display) : _c(xcb_connect(display.toLatin1().constData(), nullptr)) {
        if (xcb_connection_has_error(_c)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_c);
    }
    ~MapWatch() { xcb_disconnect(_c); }
    bool ok() const { return !xcb_connection_has_error(_c); }

    // Waits until a window with that name is mapped; false when none is within the time.
    bool waitFor(const QByteArray& name, std::chrono::milliseconds limit) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < limit.count()) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(_c)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t w = mapped ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
                std::free(e);
                if (mapped && nameOf(w) == name) return true;
            }
            pollfd fd{.fd = xcb_get_file_descriptor(_c), .events = POLLIN, .revents = 0};
            ::poll(&fd, 1, int(std::max<qint64>(1, limit.count() - t.elapsed())));
        }
        return false;
    }

private:
    QByteArray nameOf(xcb_window_t w) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            _c, xcb_get_property(_c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (!r) return {};
        const QByteArray out(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return out;
    }
    xcb_connection_t* _c;
};

void startToWindow(benchmark::State& state) {
    if (!QFileInfo::exists(kBin)) {
        state.SkipWithError("build the korvane program first");
        return;
    }
    QProcess xvfb;
    const std::optional<QString> display = testing_support::startVirtualDisplay(xvfb);
    const auto watch = display ? std::make_unique<MapWatch>(*display) : nullptr;
    if (!watch || !watch->ok()) {
        state.SkipWithError("no virtual display");
        return;
    }
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), *display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("KORVANE_DATA_DIR"), data.path());
    env.insert(QStringLiteral("KORVANE_PANEL_BASES"), QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()));
    double best = 0, worst = 0, total = 0;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        app.start(kBin, {});
        const bool shown = watch->waitFor("Korvane", 20s);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        app.kill();
        app.waitForFinished(5000);
        if (!shown) {
            state.SkipWithError("the window did not appear");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        best = best == 0 ? ms : std::min(best, ms);
        worst = std::max(worst, ms);
        total += ms;
    }
    // The fastest start is the one least disturbed by the rest of a shared machine.
    state.counters["best_ms"] = best;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = state.iterations() ? total / double(state.iterations()) : 0;
    xvfb.terminate();
    xvfb.waitForFinished(3000);
}
BENCHMARK(startToWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(shortMode() ? 1 : 10);

}  // namespace
