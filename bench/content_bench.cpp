// Content rules at catalogue scale.
// homeLiveFirst: the home channels of 60 panel names matched over 60,000 live channels in 40
//   categories, the first call (the key index is built; target under 50 ms).
// homeLiveCached: the same call again, answered from the index kept for the build (target
//   under 1 ms).
// adultText: the adult-name rule over 100,000 film titles (ms for all of them).
#include "core/catalog/live_groups.h"
#include "ui/kit/content.h"

#include <benchmark/benchmark.h>

namespace {

bool shortMode() { return !qEnvironmentVariableIsEmpty("KORVANE_BENCH_SHORT"); }

struct Live {
    std::shared_ptr<const LiveBuild> build;
    std::vector<Category> cats;
    QStringList tags = {"FHD", "HD", "SD", "4K"};
    QStringList names;
};

Live makeLive(int channels) {
    Live l;
    const int categories = 40;
    for (int c = 0; c < categories; ++c)
        l.cats.push_back({QString::number(c), c == 7 ? QStringLiteral("Adultos") : QStringLiteral("Categoria %1").arg(c)});
    std::vector<LiveStream> streams;
    streams.reserve(std::size_t(channels));
    const char* quality[] = {" HD", " FHD", " SD", ""};
    for (int i = 0; i < channels; ++i) {
        LiveStream s;
        s.streamId = QString::number(i);
        s.name = QStringLiteral("BR: Canal %1%2").arg(i / 4).arg(QString::fromLatin1(quality[i % 4]));
        s.categoryId = QString::number((i / 4) % categories);
        streams.push_back(std::move(s));
    }
    l.build = std::make_shared<const LiveBuild>(LiveGroups::build(streams, l.tags, true));
    for (int i = 0; i < 60; ++i) l.names << QStringLiteral("[BR] Canal %1").arg(i * 211);
    return l;
}

void homeLiveFirst(benchmark::State& state) {
    const Live base = makeLive(60000);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh category list each round: the index is built again.
        std::vector<Category> cats = base.cats;
        state.ResumeTiming();
        benchmark::DoNotOptimize(content::homeLiveFromPanel(base.names, base.build, cats, base.tags));
    }
}
BENCHMARK(homeLiveFirst)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 10);

void homeLiveCached(benchmark::State& state) {
    const Live base = makeLive(60000);
    content::homeLiveFromPanel(base.names, base.build, base.cats, base.tags);
    for (auto _ : state) benchmark::DoNotOptimize(content::homeLiveFromPanel(base.names, base.build, base.cats, base.tags));
}
BENCHMARK(homeLiveCached)->Unit(benchmark::kMicrosecond)->Iterations(shortMode() ? 1 : 2000);

void adultText(benchmark::State& state) {
    QStringList titles;
    const char* words[] = {"O Último Voo", "Noite Adulta", "Filme +18", "Casa de Papel", "Erótica", "The Matrix", "Sexo e Saúde"};
    for (int i = 0; i < 100000; ++i) titles << QStringLiteral("%1 %2 (20%3)").arg(QString::fromUtf8(words[i % 7])).arg(i).arg(i % 25);
    for (auto _ : state) {
        int adult = 0;
        for (const QString& t : titles) adult += content::isAdultText(t);
        benchmark::DoNotOptimize(adult);
    }
}
BENCHMARK(adultText)->Unit(benchmark::kMillisecond)->Iterations(shortMode() ? 1 : 5);

}  // namespace
