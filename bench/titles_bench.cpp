// Title folding, keys and the catalogue order over 100,000 titles (2,000 in short mode).
#include "core/catalog/catalog.h"
#include "core/catalog/catalog_order.h"
#include "core/catalog/list_cache.h"
#include "core/catalog/titles.h"
#include "sample_provider.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

// Built on the first call and kept for the whole run, so the three benchmarks measure the same
// titles. Each calls it before its timed loop, which keeps generating and parsing out of the
// figures.
const std::vector<VodItem>& films() {
    static const std::vector<VodItem> items = [] {
        sample_provider::CatalogueShape shape;
        // Any setting of the variable selects 2,000, even an empty one, because only its presence
        // is tested.
        shape.vod = std::getenv("KORVANE_BENCH_SHORT") ? 2000 : 100000;
        shape.live = 1;
        shape.series = 1;
        const auto c = sample_provider::generate(shape);
        return std::get<std::vector<VodItem>>(list_cache::parsePart({QByteArray::fromStdString(c.vod), "vod"})->models);
    }();
    return items;
}

void BM_FoldText(benchmark::State& state) {
    const auto& items = films();
    // DoNotOptimize makes the compiler keep each folded text; with the result unused it could drop
    // the work.
    for (auto _ : state)
        for (const VodItem& v : items) benchmark::DoNotOptimize(titles::foldText(v.name));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_FoldText)->Unit(benchmark::kMillisecond);

void BM_TitleKey(benchmark::State& state) {
    const auto& items = films();
    for (auto _ : state)
        for (const VodItem& v : items) benchmark::DoNotOptimize(titles::titleKey(v.name));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
}
BENCHMARK(BM_TitleKey)->Unit(benchmark::kMillisecond);

void BM_OrderCatalog(benchmark::State& state) {
    const auto& items = films();
    // DenseRange(0, 2) below registers one run for each of the values 0, 1 and 2.
    const CatalogOrder order = static_cast<CatalogOrder::Value>(state.range(0));
    for (auto _ : state) {
        // The shared list is const, so each pass sorts from the same starting order and not from
        // the last pass's result.
        auto sorted = catalog_order::orderCatalog(items, order, [](const VodItem& v) { return v.added; },
                                                  [](const VodItem& v) { return v.name; });
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
    state.SetLabel(order.name().toStdString());
}
BENCHMARK(BM_OrderCatalog)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
