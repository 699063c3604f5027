// The one main of every benchmark program: an offscreen Qt application with a data folder of
// its own (the sessions and players write their preferences and logs there), LC_NUMERIC
// "C", which libmpv needs, and the program's own allocator settings, so that a frame meets
// the heap a user's does. A program that painted pages ends with a line of what the caches of
// pixels hold against their budgets.
#include "platform/embed/embed.h"
#include "platform/ui/memory_budget.h"
#include "support/program_env.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    embed::tuneAllocator();
    testing_support::ProgramEnv env;
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // On stderr, beside the benchmarks' own notes: stdout may be the benchmark's JSON.
    if (const ui::memory_budget::Report memory = ui::memory_budget::report(); memory.bytes > 0)
        std::fprintf(stderr, "memory budget: %s\n", qPrintable(memory.text()));
    // Some benchmarks keep a world of servers and sessions up until the end on purpose; it is
    // not torn down, so the program leaves without running destructors.
    env.data.remove();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
