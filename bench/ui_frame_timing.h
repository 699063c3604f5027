#pragma once
// Frame timing for the UI benchmarks: each frame's CPU time on the UI thread (the machine is
// shared: wall time would count other work), and the worst of them, which is what a user sees
// as a hitch.
#include "platform/ui/tester.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace ui_bench {

inline double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline bool shortMode() { return !qEnvironmentVariableIsEmpty("KORVANE_BENCH_SHORT"); }

// The frames of one scenario: the worst, the mean and how many.
struct FrameStats {
    double worst = 0, total = 0;
    int frames = 0;
    void add(double ms) {
        // KORVANE_BENCH_SLOW_MS=4 lists each frame over 4 ms by its place in the run, to tell a
        // first frame of new content from a slow steady one.
        static const double slow = qEnvironmentVariableIsEmpty("KORVANE_BENCH_SLOW_MS") ? -1 : qEnvironmentVariable("KORVANE_BENCH_SLOW_MS").toDouble();
        if (slow >= 0 && ms > slow) std::fprintf(stderr, "slow frame %d: %.2f ms\n", frames, ms);
        worst = std::max(worst, ms);
        total += ms;
        ++frames;
    }
    void report(benchmark::State& state) const {
        state.counters["worst_ms"] = worst;
        state.counters["mean_ms"] = frames ? total / frames : 0;
        state.counters["frames"] = frames;
    }
};

// Runs the frames due in the next 16 ms (timers, ticks and the frame itself), timed. Out of
// line, so that instruction counters can take exactly the frames
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='ui_bench::timedFrame*').
[[gnu::noinline]] inline double timedFrame(ui::Tester& t) {
    const double start = threadMs();
    t.pump(std::chrono::milliseconds(16));
    return threadMs() - start;
}

// Times every frame until nothing more is asked for (an animation ends), at most limit frames.
inline void timeUntilSettled(ui::Tester& t, FrameStats& stats, int limit = 120) {
    for (int i = 0; i < limit && (i == 0 || t.scheduler().frameRequested()); ++i) stats.add(timedFrame(t));
}

}  // namespace ui_bench
