#pragma once
// Person search: a person's film and series credits asked of the panel, matched against
// catalogue items, and the plain-text match the screens use beside it.
#include "core/panel/panel_data.h"

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>
#include <set>
#include <vector>

class PanelClient;

struct PersonCredits {
    // kind ("movie", "series") -> TMDB ids in decimal (looked up by views: a search matches
    // every title of the list, and a QString of each title's texts costs as much as the rest)
    std::map<QString, std::set<QString, std::less<>>, std::less<>> ids;
    // kind -> title key -> years of the picks with that key (0 where a pick has none)
    std::map<QString, std::map<QString, std::vector<qint64>, std::less<>>, std::less<>> keys;

    PersonCredits() = default;
    explicit PersonCredits(const TmdbFeatured& answer);

    bool empty() const { return ids.empty() && keys.empty(); }
    bool matches(QStringView kind, QStringView tmdbId, QStringView name, int year, QStringView key) const;
};

class PersonSearch {
public:
    explicit PersonSearch(std::shared_ptr<PanelClient> panel);

    // Never fails: a failure gives empty credits.
    QCoro::Task<PersonCredits> search(QString text, QString lang);

    static constexpr int maxEntries = 16;
    static constexpr qint64 freshMs = 600 * 1000;

    std::shared_ptr<PanelClient> panel;
    struct Entry {
        qint64 at = 0;  // ms since the epoch
        PersonCredits credits;
    };
    std::map<QString, Entry> cache;
    std::vector<QString> order;  // cache keys in the order first stored
    struct Flight;
    std::map<QString, std::shared_ptr<Flight>> inFlight;

    QCoro::Task<PersonCredits> _load(QString query, QString lang, QString key);
};

namespace person_search {
// The folded text, or the full name an alias stands for.
QString personQuery(const QString& text);
bool matchesCatalogText(const QString& text, const QString& name, const QString& cast, const QString& director);
// The two forms matchesCatalogText compares a text's person with, for callers that fold a
// whole list once and search it often: the searched person (no blanks) and a title's people.
// matchesCatalogText(t, name, cast, director) is foldText(name).contains(foldText(t)), or
// personText(t) has at least 3 characters and peopleText(cast, director) contains it.
QString personText(const QString& text);
QString peopleText(const QString& cast, const QString& director);
}  // namespace person_search
