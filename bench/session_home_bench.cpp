// From AppSession::start to phase home for a list of 100,000 titles already in the disk cache,
// against the sample panel and the sample provider on 127.0.0.1: device answer, login, cache
// read, the refresh on opening (all six parts downloaded, parsed and written back to the
// cache), the 350 ms pause. KORVANE_BENCH_SHORT=1 uses 2,000 titles, KORVANE_BENCH_TITLES
// another count; KORVANE_BENCH_COMPRESS=1 lets the sample servers compress their answers.
#include "app/app_session.h"
#include "platform/store/store.h"
#include "tools/sample-panel/sample_panel.h"
#include "tools/sample-provider/sample_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

bool pumpUntil(const std::function<bool()>& pred, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_SessionHomeFromCache(benchmark::State& state) {
    const bool shortRun = qEnvironmentVariableIsSet("KORVANE_BENCH_SHORT");
    int titles = shortRun ? 2000 : 100000;
    if (const int n = qEnvironmentVariableIntValue("KORVANE_BENCH_TITLES"); n > 0) titles = n;
    sample_provider::Options po;
    po.shape.live = titles / 5;
    po.shape.vod = titles * 3 / 5;
    po.shape.series = titles / 5;
    po.shape.categories = 20;
    const bool compress = qEnvironmentVariableIsSet("KORVANE_BENCH_COMPRESS");
    po.compress = compress;
    sample_provider::Server provider(po);
    if (!provider.start()) {
        state.SkipWithError("provider");
        return;
    }
    sample_panel::Options o;
    o.provider = QString::fromStdString(provider.baseUrl());
    o.user = "user";
    o.pass = "pass";
    o.compress = compress;
    sample_panel::SamplePanel panel(o);
    if (!panel.start()) {
        state.SkipWithError("panel");
        return;
    }
    qputenv("KORVANE_PANEL_BASES", panel.base().toUtf8());
    QTemporaryDir dir;
    auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite")));
    AppLog log;
    // A first run writes the cache.
    {
        auto s = AppSession::create(dir.filePath("lists"), log, PlatformInfo::current(), prefs);
        async::start(s->start());
        if (!pumpUntil([&] { return s->phase == Phase::home && s->catalog && s->catalog->pending.empty(); }, 300000)) {
            std::fprintf(stderr, "first open: %s, %d log events\n", qPrintable(phaseName(s->phase)),
                         int(log.events().size()));
            for (const AppLogEvent& e : log.events()) std::fprintf(stderr, "  %s @ %s\n", qPrintable(e.msg), qPrintable(e.where));
            state.SkipWithError("first open");
            return;
        }
        pumpUntil([] { return false; }, 1500);  // the cache write
    }
    // A refresh that failed is logged; the figure only counts when every refresh succeeded.
    auto refreshFailures = [&log] {
        qint64 n = 0;
        for (const AppLogEvent& e : log.events())
            if (e.msg.contains(QLatin1String("refresh on open failed"))) n += e.count;
        return n;
    };
    const qint64 failedBefore = refreshFailures();
    const int filmRequestsBefore = provider.requests("get_vod_streams");
    for (auto _ : state) {
        auto s = AppSession::create(dir.filePath("lists"), log, PlatformInfo::current(), prefs);
        QElapsedTimer t;
        t.start();
        if (qEnvironmentVariableIsSet("KORVANE_BENCH_TRACE"))
            s->addListener([&t, raw = s.get()] {
                QStringList keys;
                for (const auto& [k, v] : raw->steps) keys << k + "=" + v;
                std::fprintf(stderr, "%6lld ms %s %s\n", (long long)t.elapsed(), qPrintable(phaseName(raw->phase)),
                             qPrintable(keys.join(' ')));
            });
        async::start(s->start());
        if (!pumpUntil([&] { return s->phase == Phase::home; }, 300000)) {
            state.SkipWithError("home");
            return;
        }
        state.SetIterationTime(t.elapsed() / 1000.0);
        if (refreshFailures() != failedBefore) {
            state.SkipWithError("refresh on open failed");
            return;
        }
        if (s->catalog) state.counters["titles"] = double(s->catalog->vod.size() + s->catalog->series.size() + s->catalog->live.size());
    }
    state.counters["refreshes"] = double(provider.requests("get_vod_streams") - filmRequestsBefore);
}
BENCHMARK(BM_SessionHomeFromCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
