// Related titles of one film among 100,000, as the film details screen asks for them: its
// other versions, then up to 20 similar titles of its category without those versions, and
// the credit names. Target: under 5 ms.
#include "core/catalog/related.h"
#include "core/catalog/titles.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a made-up film list and times the related-titles lookups for the film in its middle.
// Every field is derived from the film's index, so each run searches the same list. The benchmark
// chains three lookups, and the versions found by the first become the exclusions of the second.
std::vector<VodItem> films(int n) {
    static const char* const words[] = {"Ocean", "Night", "River", "Storm", "Garden", "Shadow", "Empire", "Silent",
                                        "Golden", "Winter", "Broken", "Hidden", "Last",   "First",  "Red",    "Lost",
                                        "City",   "Road",   "Dream",  "Fire",   "Stone",  "Glass",  "Wild",   "Iron"};
    static const char* const tags[] = {"", "", "", " 4K", " [Dublado]", " HD", " (Legendado)", " FHD", " DUAL"};
    const int nw = int(sizeof words / sizeof *words), nt = int(sizeof tags / sizeof *tags);
    std::vector<VodItem> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        VodItem v;
        v.streamId = QString::number(i + 1);
        // The index read as base-24 digits: 50,000 gives 8, 19 and 14, "Golden Fire Red". Triples
        // repeat after 13,824 films, so the full list holds several of each and the short one
        // none.
        const int a = i % nw, b = (i / nw) % nw, c = (i / (nw * nw)) % nw;
        QString name = QLatin1String(words[a]) + u' ' + QLatin1String(words[b]) + u' ' + QLatin1String(words[c]);
        name += QLatin1String(tags[(i / 7) % nt]);
        if (i % 4 == 0) name += QStringLiteral(" (%1)").arg(1980 + i % 45);
        v.name = name;
        v.categoryId = QString::number(i % 120);
        v.added = i % 9 == 0 ? 0 : 1'500'000'000 + i;
        // Uses the same formula as the year in the name, so where a film has both they agree; many
        // have one or neither.
        v.year = i % 3 == 0 ? 1980 + i % 45 : 0;
        v.titleKey = titles::titleKey(v.name);
        v.director = QStringLiteral("Ana Souza, João Lima");
        v.cast = QStringLiteral("Maria Silva, Pedro Costa, Ana Souza, Rita Reis, Luís Melo");
        out.push_back(std::move(v));
    }
    return out;
}

void BM_RelatedOfOneFilm(benchmark::State& state) {
    const auto items = films(int(state.range(0)));
    // The reference stays valid because the list is const.
    const VodItem& current = items[items.size() / 2];
    const auto allowed = [](const QString&) { return true; };
    std::size_t found = 0;
    for (auto _ : state) {
        auto versions = related::otherVersions(items, related::movieFields, current, allowed, 100000);
        std::set<QString> excluded;
        // Collected before the cut to six below, so versions beyond the sixth are still kept out
        // of the similar titles.
        for (const auto& v : versions) excluded.insert(v.streamId);
        if (versions.size() > 6) versions.resize(6);
        const auto similar = related::similarItems(items, related::movieFields, current, excluded, CatalogOrder::newest);
        const auto credits = related::creditNames(current.director, current.cast);
        found = versions.size() + similar.size() + credits.size();
        // Keeps the compiler from dropping lookups whose results are otherwise unused.
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// The size depends on the short mode that CI runs.
[[maybe_unused]] const auto* const registered = [] {
    auto* b = benchmark::RegisterBenchmark("Related/films", BM_RelatedOfOneFilm)->Unit(benchmark::kMillisecond);
    // Read when the program starts, so the size can be chosen without rebuilding.
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT"))
        b->Arg(5000)->Iterations(1);
    else
        b->Arg(100000);
    return b;
}();

}  // namespace
