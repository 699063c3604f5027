// The one main of every benchmark program: an offscreen Qt application unless a platform is
// named, a data folder of its own unless one is named (the sessions and players write their
// preferences and logs there), and LC_NUMERIC "C", which libmpv needs.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    if (qEnvironmentVariableIsEmpty("KORVANE_DATA_DIR")) qputenv("KORVANE_DATA_DIR", data.path().toUtf8());
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Some benchmarks keep a world of servers and sessions up until the end on purpose; it is
    // not torn down, so the program leaves without running destructors.
    data.remove();
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(0);
}
