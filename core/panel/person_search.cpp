#include "core/panel/person_search.h"

#include "core/panel/panel_client.h"
#include "core/catalog/titles.h"
#include "platform/async/async.h"
#include "platform/clock/clock.h"

#include <QRegularExpression>
#include <cstdlib>

namespace {

const QString kMovie = QStringLiteral("movie");
const QString kSeries = QStringLiteral("series");

// Written forms of one person's name and the full name they stand for.
const std::map<QString, QString>& aliases() {
    static const std::map<QString, QString> table = {
        {QStringLiteral("keanu"), QStringLiteral("keanu reeves")},
        {QStringLiteral("keanureeves"), QStringLiteral("keanu reeves")},
        {QStringLiteral("keanu reves"), QStringLiteral("keanu reeves")},
    };
    return table;
}

QString noBlanks(QString s) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return s.remove(blanks);
}

void addPicks(PersonCredits& c, const QString& kind, const std::vector<TmdbPick>& picks) {
    for (const TmdbPick& p : picks) {
        c.ids[kind].insert(QString::number(p.id));
        const QString a = titles::titleKey(p.title);
        const QString b = titles::titleKey(p.originalTitle);
        if (!a.isEmpty()) c.keys[kind][a].push_back(p.year);
        if (!b.isEmpty() && b != a) c.keys[kind][b].push_back(p.year);
    }
}

}  // namespace

PersonCredits::PersonCredits(const TmdbFeatured& answer) {
    addPicks(*this, kMovie, answer.movies);
    addPicks(*this, kSeries, answer.series);
}

bool PersonCredits::matches(QStringView kind, QStringView tmdbId, QStringView name, int year, QStringView key) const {
    const auto idsIt = ids.find(kind);
    if (idsIt == ids.end() || idsIt->second.empty()) return false;
    if (!tmdbId.isEmpty()) return idsIt->second.count(tmdbId) > 0;
    if (year <= 0) return false;
    const auto kindKeys = keys.find(kind);
    if (kindKeys == keys.end()) return false;
    const QString named = key.isEmpty() ? titles::titleKey(name.toString()) : QString();
    const auto years = kindKeys->second.find(key.isEmpty() ? QStringView(named) : key);
    if (years == kindKeys->second.end()) return false;
    for (qint64 y : years->second)
        if (y > 0 && std::llabs(y - year) <= 1) return true;
    return false;
}

struct PersonSearch::Flight {
    bool done = false;
    PersonCredits result;
    std::vector<async::Promise<PersonCredits>> waiters;
};

PersonSearch::PersonSearch(std::shared_ptr<PanelClient> p) : panel(std::move(p)) {}

QCoro::Task<PersonCredits> PersonSearch::search(QString text, QString lang) {
    const QString q = person_search::personQuery(text);
    if (q.size() < 3 || q.size() > 80) co_return PersonCredits();
    const QString key = lang + QLatin1Char(':') + q;
    const qint64 now = Clock::current().nowMs();
    if (auto it = cache.find(key); it != cache.end() && now - it->second.at < freshMs) co_return it->second.credits;
    if (auto it = inFlight.find(key); it != inFlight.end()) {
        async::Promise<PersonCredits> mine;
        it->second->waiters.push_back(mine);
        co_return co_await mine;
    }
    auto flight = std::make_shared<Flight>();
    inFlight[key] = flight;
    PersonCredits result;
    try {
        result = co_await _load(q, lang, key);
    } catch (...) {
        result = PersonCredits();
    }
    if (auto it = inFlight.find(key); it != inFlight.end() && it->second == flight) inFlight.erase(it);
    const auto waiters = std::move(flight->waiters);
    for (const auto& w : waiters) w.set(result);
    co_return result;
}

QCoro::Task<PersonCredits> PersonSearch::_load(QString query, QString lang, QString key) {
    PanelOptions o;
    o.extra = Json::object({{"query", query.toStdString()}, {"lang", lang.toStdString()}});
    o.v2only = true;
    o.timeout = std::chrono::seconds(9);
    std::shared_ptr<PanelClient> client = panel;
    const PanelResponse r = co_await client->post(QStringLiteral("/person_search"), o);
    if (r.transport || r.unsupported) co_return PersonCredits();
    const std::optional<Json> data = r.data();
    if (!data) co_return PersonCredits();
    PersonCredits credits(TmdbFeatured::fromJson(*data));
    const Json* available = json::member(*data, "available");
    if (available && available->is_boolean() && available->get<bool>()) {
        // A full cache gives up its first-stored entry before every store, a replacement
        // included; a replaced entry keeps its place.
        if (cache.size() > static_cast<std::size_t>(maxEntries - 1) && !order.empty()) {
            cache.erase(order.front());
            order.erase(order.begin());
        }
        if (cache.find(key) == cache.end()) order.push_back(key);
        cache[key] = Entry{Clock::current().nowMs(), credits};
    }
    co_return credits;
}

namespace person_search {

QString personQuery(const QString& text) {
    const QString folded = titles::foldText(text);
    const auto& table = aliases();
    if (auto it = table.find(folded); it != table.end()) return it->second;
    return folded;
}

bool matchesCatalogText(const QString& text, const QString& name, const QString& cast, const QString& director) {
    const QString t = titles::foldText(text);
    if (titles::foldText(name).contains(t)) return true;
    const QString p = personText(text);
    if (p.size() < 3) return false;
    return peopleText(cast, director).contains(p);
}

QString personText(const QString& text) { return noBlanks(personQuery(text)); }

QString peopleText(const QString& cast, const QString& director) {
    return noBlanks(titles::foldText(cast + QLatin1Char(',') + director));
}

}  // namespace person_search
