// Catalogue parsing and cache opening for a list of 100,000 titles (60,000 live channels,
// 25,000 films, 15,000 series) in the sample provider's shapes. KORVANE_BENCH_SHORT=1 runs a
// list of 2,000 titles.
#include "core/catalog/catalog.h"
#include "core/catalog/list_cache.h"
#include "sample_provider.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <simdjson.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool shortMode() { return std::getenv("KORVANE_BENCH_SHORT") != nullptr; }

const sample_provider::Catalogue& list() {
    static const sample_provider::Catalogue c = [] {
        sample_provider::CatalogueShape shape;
        const int scale = shortMode() ? 50 : 1;
        shape.live = 60000 / scale;
        shape.vod = 25000 / scale;
        shape.series = 15000 / scale;
        shape.categories = 40;
        shape.imageBase = "http://provider.example:8080";
        return sample_provider::generate(shape);
    }();
    return c;
}

const std::string& bodyOf(const QString& part) {
    const auto& c = list();
    if (part == "live") return c.live;
    if (part == "vod") return c.vod;
    if (part == "series") return c.series;
    if (part == "live_cats") return c.liveCats;
    if (part == "vod_cats") return c.vodCats;
    return c.seriesCats;
}

QString partOf(const benchmark::State& state) {
    static const QString parts[] = {"live", "vod", "series"};
    return parts[state.range(0)];
}

// The body as the HTTP client hands it over: grown chunk by chunk, so with room after its last
// byte (the parser then reads it in place).
QByteArray bytesOf(const QString& part) {
    const std::string& body = bodyOf(part);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(body.size()) + 64);
    bytes.append(body.data(), static_cast<qsizetype>(body.size()));
    return bytes;
}

// The part parse of the worker: decode, slim, cache bytes and records in one pass.
void BM_ParsePart(benchmark::State& state) {
    const QString part = partOf(state);
    const QByteArray bytes = bytesOf(part);
    std::size_t records = 0;
    for (auto _ : state) {
        auto result = list_cache::parsePart({bytes, part});
        records = std::visit([](const auto& v) { return v.size(); }, result->models);
        benchmark::DoNotOptimize(result);
        // Freeing the records belongs to whoever drops the catalogue later, not to the parse.
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel(part.toStdString());
}
BENCHMARK(BM_ParsePart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Qt's JSON parser on the same bytes: the document alone, no records.
void BM_QJsonDocument(benchmark::State& state) {
    const QString part = partOf(state);
    const QByteArray bytes = bytesOf(part);
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
    state.SetLabel(part.toStdString());
}
BENCHMARK(BM_QJsonDocument)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// simdjson on-demand, raw: every field of every object visited, every scalar read.
void BM_SimdjsonRaw(benchmark::State& state) {
    const QString part = partOf(state);
    const simdjson::padded_string padded(bodyOf(part));
    simdjson::ondemand::parser parser;
    for (auto _ : state) {
        std::size_t fields = 0;
        auto doc = parser.iterate(padded);
        for (auto element : doc.get_array()) {
            simdjson::ondemand::object obj;
            if (element.get_object().get(obj)) continue;
            for (auto field : obj) {
                std::string_view key = field.unescaped_key().value_unsafe();
                auto value = field.value().value_unsafe();
                switch (value.type().value_unsafe()) {
                case simdjson::ondemand::json_type::string: benchmark::DoNotOptimize(value.get_string().value_unsafe()); break;
                case simdjson::ondemand::json_type::number: benchmark::DoNotOptimize(value.get_double().value_unsafe()); break;
                default: break;
                }
                fields += key.size() > 0;
            }
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * padded.size());
    state.SetLabel(part.toStdString());
}
BENCHMARK(BM_SimdjsonRaw)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

long rssKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Peak memory of one part parse over the part's size, measured in a child process.
void BM_ParsePeakMemory(benchmark::State& state) {
    const QString part = partOf(state);
    const QByteArray bytes = bytesOf(part);
    double ratio = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            const long before = rssKb();
            {
                auto result = list_cache::parsePart({bytes, part});
                benchmark::DoNotOptimize(result);
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const double r = (static_cast<double>(usage.ru_maxrss) - before) * 1024.0 / bytes.size();
            if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1;
        close(fds[0]);
        waitpid(pid, nullptr, 0);
    }
    state.counters["peak_over_part"] = ratio;
    state.counters["part_MB"] = bytes.size() / 1e6;
    state.SetLabel(part.toStdString());
}
BENCHMARK(BM_ParsePeakMemory)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bytes malloc has handed out and not had back, mapped blocks included.
std::size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Heap the records of one part keep once parsed (the bytes and the parser given back), per
// record: what a catalogue costs the whole time the list is open. Measured in a child process,
// as malloc's bytes in use.
void BM_RecordsHeap(benchmark::State& state) {
    const QString part = partOf(state);
    bodyOf(part);  // the sample list is made before the measure
    double perRecord = 0, total = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            std::optional<list_cache::ParseResult> result;
            const std::size_t before = heapInUse();
            // Parsed on a thread of its own, whose parser goes with it, as the bytes do.
            std::thread([&] {
                result = list_cache::parsePart({bytesOf(part), part});
                result->cache = QByteArray();
            }).join();
            const double held = static_cast<double>(heapInUse()) - static_cast<double>(before);
            const double count = static_cast<double>(std::visit([](const auto& v) { return v.size(); }, result->models));
            const double out[2] = {held / count, held / 1e6};
            if (write(fds[1], out, sizeof out) != sizeof out) _exit(1);
            _exit(0);
        }
        close(fds[1]);
        double in[2] = {-1, -1};
        if (read(fds[0], in, sizeof in) != sizeof in) in[0] = in[1] = -1;
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        perRecord = in[0];
        total = in[1];
    }
    state.counters["bytes_per_record"] = perRecord;
    state.counters["heap_MB"] = total;
    state.SetLabel(part.toStdString());
}
BENCHMARK(BM_RecordsHeap)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening the list from the disk cache to a complete catalogue.
void BM_CacheOpen(benchmark::State& state) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/0123456789abcdef";
    std::map<QString, QByteArray> parts;
    for (const QString& part : catalog::partNames())
        parts[part] = list_cache::parsePart({QByteArray::fromStdString(bodyOf(part)), part})->cache;
    list_cache::writeCacheDir(dir, 1700000000000, parts);
    std::size_t titles = 0;
    for (auto _ : state) {
        auto read = list_cache::readCacheDir(dir);
        Catalog catalog;
        for (auto& [part, records] : read->models) catalog.set(part, std::move(records));
        titles = catalog.live.size() + catalog.vod.size() + catalog.series.size();
        benchmark::DoNotOptimize(catalog.live.data());
    }
    state.counters["titles"] = static_cast<double>(titles);
}
BENCHMARK(BM_CacheOpen)->Unit(benchmark::kMillisecond);

}  // namespace
