// Time from open to the first rendered frame of a local 1080p HLS stream (served on
// 127.0.0.1), through the software renderer.
#include "media/media_fixture.h"

#include "platform/media/media_player.h"
#include "platform/media/mpv_backend.h"
#include "platform/media/video_output.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

// One player and one output serve the whole run. Each iteration opens the stream, pumps the event
// loop until the output has counted a new frame, and hands the measured wall time to the benchmark
// itself, so stopping the player stays out of the result.
void BM_OpenToFirstFrame(benchmark::State& state) {
    const QString dir = media_fixture::mediaDir();
    if (dir.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the media");
        return;
    }
    media_fixture::MediaServer server;
    auto player = std::make_shared<MediaPlayer>();
    testing_support::await(player->mpv()->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    auto output = VideoOutput::create(player);
    const MediaSource source{server.url(QStringLiteral("hd/index.m3u8")), {}, {}};
    for (auto _ : state) {
        // Read before the open, so that frames counted in earlier iterations cannot end the wait.
        const quint64 before = output->frameCount();
        const auto t0 = std::chrono::steady_clock::now();
        testing_support::await(player->open(source));
        const bool shown = testing_support::pumpUntil([&] { return output->frameCount() > before; }, std::chrono::seconds(20));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!shown) {
            state.SkipWithError("no frame");
            break;
        }
        state.SetIterationTime(s);
        state.PauseTiming();
        testing_support::await(player->stop());
        // The predicate never holds, so this pumps events for the full 50 ms between the stop and
        // the next open.
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        state.ResumeTiming();
    }
    testing_support::await(player->dispose());
}
// The minimum counts the manual times: at 2.0 s, opens of 100 ms take about 20 iterations.
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT") ? 0.001 : 2.0);

}  // namespace
