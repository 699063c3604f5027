// A preview video over the home screen at 1920 x 1080: a video view of 640 x 360 in the hero
// shows a real stream (libmpv's software renderer, 30 frames a second). Each new video frame
// rebuilds the view and repaints its box; reported: the worst UI-thread frame over the frames
// shown (target under 3 ms), and the part of the page repainted.
#include "bench/ui_frame_timing.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/video_view.h"
#include "support/test_support.h"
#include "tools/ui-demo/demo_page.h"


using namespace std::chrono_literals;

namespace {

void videoFrame(benchmark::State& state) {
    demo::preloadArtwork(10, 40);
    auto player = std::make_shared<MediaPlayer>();
    testing_support::await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    auto output = VideoOutput::create(player);
    testing_support::await(player->open(MediaSource{QStringLiteral("av://lavfi:testsrc=size=640x360:rate=30"), {}, {}}));
    ui::Tester t({1920, 1080});
    t.setRoot(ui::DesignCanvas{.child = ui::Stack{.fit = ui::StackFit::expand, .children = {
        demo::HomePage{},
        ui::Positioned{.top = 200, .right = 96, .width = 640, .height = 360,
                       .child = VideoView{.player = player, .controller = output, .fit = ui::BoxFit::cover}}}}});
    t.pumpAndSettle();
    // Past the first frames of the video (its first picture lays the view out).
    for (int i = 0; i < 5; ++i) {
        const quint64 next = output->frameCount() + 1;
        testing_support::pumpUntil([&] { return output->frameCount() >= next; }, 5s);
        t.pump(16ms);
    }
    ui_bench::FrameStats stats;
    double damaged = 0;
    for (auto _ : state) {
        const quint64 next = output->frameCount() + 1;
        if (!testing_support::pumpUntil([&] { return output->frameCount() >= next; }, 5s)) {
            state.SkipWithError("no video frames");
            break;
        }
        stats.add(ui_bench::timedFrame(t));
        damaged = std::max(damaged, double(t.lastDamage().width()) * t.lastDamage().height() / (1920.0 * 1080));
    }
    stats.report(state);
    state.counters["page_repainted"] = damaged;
    testing_support::await(player->dispose());
}
BENCHMARK(videoFrame)->Unit(benchmark::kMillisecond)->Iterations(ui_bench::shortMode() ? 3 : 90);

}  // namespace
