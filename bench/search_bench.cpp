// One search over the open list, as the search page runs it on every rebuild after the
// typing delay: 60,000 channels, 60,000 films and 30,000 series, walked up to the caps (30
// channels, 40 films, 40 series), over the folded forms the page makes once per list. Target: under 10 ms (aim 5 ms) for a text found nowhere,
// which walks everything, and for a person's name that matches by cast.
#include "core/catalog/live_groups.h"
#include "core/catalog/titles.h"
#include "ui/screens/search/search_screen.h"

#include <benchmark/benchmark.h>

namespace {

struct Lists {
    Catalog catalog;
    LiveBuild live;
    search_screen::detail::SearchIndex index;
    Lists() {
        for (int c = 0; c < 200; ++c) {
            catalog.liveCats.push_back({QString::number(c), QStringLiteral("Categoria %1").arg(c)});
            catalog.vodCats.push_back({QString::number(c), QStringLiteral("Filmes %1").arg(c)});
            catalog.seriesCats.push_back({QString::number(c), QStringLiteral("Séries %1").arg(c)});
        }
        catalog.vodCats.push_back({QStringLiteral("999"), QStringLiteral("XXX Adultos")});
        for (int i = 0; i < 60000; ++i) {
            LiveStream s;
            s.streamId = QString::number(i);
            s.name = QStringLiteral("Canal %1 Notícias").arg(i) + (i % 3 ? QStringLiteral(" HD") : QStringLiteral(" FHD"));
            s.categoryId = QString::number(i % 200);
            catalog.live.push_back(s);
            VodItem v;
            v.streamId = QString::number(i);
            v.name = QStringLiteral("Filme Número %1 (20%2)").arg(i).arg(i % 25, 2, 10, QLatin1Char('0'));
            v.categoryId = i % 97 == 0 ? QStringLiteral("999") : QString::number(i % 200);
            v.cast = QStringLiteral("Ator %1, Atriz %2, Coadjuvante %3").arg(i % 500).arg(i % 700).arg(i % 900);
            v.director = QStringLiteral("Diretor %1").arg(i % 300);
            catalog.vod.push_back(v);
            if (i < 30000) {
                SeriesItem s2;
                s2.seriesId = QString::number(i);
                s2.name = QStringLiteral("Série Número %1").arg(i);
                s2.categoryId = QString::number(i % 200);
                s2.cast = v.cast;
                catalog.series.push_back(s2);
            }
        }
        QStringList tags{QStringLiteral("FHD"), QStringLiteral("HD")};
        live = LiveGroups::build(catalog.live, LiveGroups::sortByLength(tags), true);
        index = search_screen::detail::SearchIndex::build(catalog, &live);
    }
};

const Lists& lists() {
    static const Lists l;
    return l;
}

void searchFor(benchmark::State& state, const char* text) {
    const Lists& l = lists();
    const QString folded = titles::foldText(QString::fromUtf8(text));
    search_screen::detail::SearchFilter filter;
    filter.hiddenMovie = {QStringLiteral("7")};
    for (auto _ : state) {
        auto r = search_screen::detail::findResults(l.catalog, &l.live, l.index, filter, PersonCredits(), folded);
        benchmark::DoNotOptimize(r.films.size());
    }
}

void BM_SearchNothingFound(benchmark::State& state) { searchFor(state, "zzqx"); }
void BM_SearchPersonByCast(benchmark::State& state) { searchFor(state, "Coadjuvante 899"); }
void BM_SearchCommonWord(benchmark::State& state) { searchFor(state, "numero"); }

}  // namespace

BENCHMARK(BM_SearchNothingFound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPersonByCast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCommonWord)->Unit(benchmark::kMillisecond);
