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
#include <sys/resource.h>

namespace ui_bench {

inline double threadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Page faults the UI thread took so far: a frame that touches fresh memory pays the kernel for
// every new page, which shows as system time and not as painting.
inline long threadFaults() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_minflt + ru.ru_majflt;
}

inline bool shortMode() { return !qEnvironmentVariableIsEmpty("KORVANE_BENCH_SHORT"); }

// The page faults of the last timed frame, until the frame's time is added (-1: none).
inline long lastFrameFaults = -1;

// The frames of one scenario: the worst, the mean and how many.
struct FrameStats {
    double worst = 0, total = 0;
    int frames = 0;
    void add(double ms) {
        // KORVANE_BENCH_SLOW_MS=4 lists each frame over 4 ms by its place in the run, to tell a
        // first frame of new content from a slow steady one.
        static const double slow = qEnvironmentVariableIsEmpty("KORVANE_BENCH_SLOW_MS") ? -1 : qEnvironmentVariable("KORVANE_BENCH_SLOW_MS").toDouble();
        if (slow >= 0 && ms > slow) {
            if (lastFrameFaults >= 0) std::fprintf(stderr, "slow frame %d: %.2f ms, %ld page faults\n", frames, ms, lastFrameFaults);
            else std::fprintf(stderr, "slow frame %d: %.2f ms\n", frames, ms);
        }
        lastFrameFaults = -1;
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
    const long faults = threadFaults();
    t.pump(std::chrono::milliseconds(16));
    const double ms = threadMs() - start;
    lastFrameFaults = threadFaults() - faults;
    return ms;
}

// Times every frame until nothing more is asked for (an animation ends), at most limit frames.
inline void timeUntilSettled(ui::Tester& t, FrameStats& stats, int limit = 120) {
    for (int i = 0; i < limit && (i == 0 || t.scheduler().frameRequested()); ++i) stats.add(timedFrame(t));
}

}  // namespace ui_bench
