#pragma once
// The main of the media benchmarks: a Qt application (libmpv's events are drained on its
// event loop) and LC_NUMERIC "C", as libmpv needs.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>

#define KORVANE_MEDIA_BENCH_MAIN()                                                              \
    int main(int argc, char** argv) {                                                           \
        QTemporaryDir data;                                                                     \
        if (qEnvironmentVariableIsEmpty("KORVANE_DATA_DIR")) qputenv("KORVANE_DATA_DIR", data.path().toUtf8()); \
        QCoreApplication app(argc, argv);                                                       \
        std::setlocale(LC_NUMERIC, "C");                                                        \
        benchmark::Initialize(&argc, argv);                                                     \
        benchmark::RunSpecifiedBenchmarks();                                                    \
        benchmark::Shutdown();                                                                  \
        return 0;                                                                               \
    }
