// Live grouping of a whole live list: the session rebuilds it on the UI thread whenever the
// catalogue or the quality tags change. Target: 50,000 streams with 30 tags under 100 ms on
// one core, linear in the number of streams.
#include "core/catalog/live_groups.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

QStringList qualityTags() {
    QStringList tags{"FHD",     "HD",       "SD",      "4K",       "UHD",     "FULL HD", "H265",    "HEVC",
                     "ALT",     "HD ALT",   "FHD ALT", "HD²",      "HD³",     "FHD²",    "4K HDR",  "HDR",
                     "UHD 4K",  "HD 60FPS", "FHD 60FPS", "SD ALT", "LEG",     "DUB",     "HD LEG",  "HD DUB",
                     "FHD LEG", "FHD DUB",  "720P",    "1080P",    "2160P",   "HQ"};
    return LiveGroups::sortByLength(tags);
}

// A provider-like list: channels in several qualities and sources, some in two categories,
// some untagged, logos on most.
std::vector<LiveStream> liveList(int n) {
    static const char* const suffixes[] = {" HD",  " FHD", " SD",    " 4K",     " HD 2",  " FHD ALT", " HD²",
                                           "",     " H265", " HD LEG", " UHD 4K", " HEVC", " [BR]",   " HD 60FPS"};
    const int nSuffixes = int(sizeof suffixes / sizeof *suffixes);
    std::vector<LiveStream> out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        LiveStream s;
        const int channel = i / 5;
        s.streamId = QString::number(100000 + i);
        s.name = QStringLiteral("Canal %1 Esportes").arg(channel) + QLatin1String(suffixes[(i * 7 + channel) % nSuffixes]);
        s.categoryId = QString::number((channel % 240) + (i % 11 == 0 ? 1000 : 0));
        s.streamIcon = i % 3 == 0 ? QString() : QStringLiteral("http://logos.example/%1.png").arg(channel);
        s.tvArchive = i % 13 == 0;
        out.push_back(std::move(s));
    }
    return out;
}

void BM_LiveBuild(benchmark::State& state) {
    const auto streams = liveList(int(state.range(0)));
    const QStringList tags = qualityTags();
    // The session rebuilds the channels whenever the list or the tags change, into a heap that
    // earlier builds have grown. Build once untimed, so that every size is timed the same way:
    // otherwise a size whose first build alone fills the minimum time (200,000 streams) is timed
    // on that one build, page faults of memory fresh from the system included, and the others
    // on rebuilds.
    {
        LiveBuild first = LiveGroups::build(streams, tags, true);
        benchmark::DoNotOptimize(first.byStreamId.size());
    }
    for (auto _ : state) {
        LiveBuild build = LiveGroups::build(streams, tags, true);
        benchmark::DoNotOptimize(build.byStreamId.size());
        // Dropping the previous build is not part of building one.
        state.PauseTiming();
        { LiveBuild dropped = std::move(build); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// The sizes depend on the short mode that CI runs.
[[maybe_unused]] const auto* const registered = [] {
    auto* b = benchmark::RegisterBenchmark("LiveBuild/streams", BM_LiveBuild)->Unit(benchmark::kMillisecond);
    if (qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT")) {
        b->Arg(2000)->Iterations(1);
    } else {
        b->Arg(10000)->Arg(50000)->Arg(200000)->Complexity(benchmark::oN);
    }
    return b;
}();

}  // namespace
