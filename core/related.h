#pragma once
// Related titles of a film or series: its other versions in the list (the same title with
// other quality or language tags), similar titles of its category, and the director and cast
// as names for a person search. Films and series are seen through RelatedFields, which the
// caller's field function extracts, so one algorithm serves both kinds.
#include "core/catalog.h"
#include "core/catalog_order.h"

#include <QString>
#include <cstddef>
#include <set>
#include <vector>

// Views into the item's own texts: valid while the item lives, and free to make, so a walk
// over 100,000 items touches only the texts it compares.
struct RelatedFields {
    qint64 added = 0;  // date key: larger is newer, 0 or less undated
    QStringView categoryId;
    QStringView id;    // stream id or series id
    QStringView key;   // the item's title key
    QStringView name;  // as the provider sends it
    int year = 0;      // 0 when none
};

struct CreditName {
    bool director = false;
    QString name;
    bool operator==(const CreditName&) const = default;
};

namespace related {

inline RelatedFields movieFields(const VodItem& item) {
    return RelatedFields{item.added, item.categoryId, item.streamId, item.titleKey, item.name, item.year};
}
// added falls back to the last-modified value when below 1.
inline RelatedFields seriesFields(const SeriesItem& item) {
    return RelatedFields{item.added >= 1 ? item.added : item.lastModified, item.categoryId, item.seriesId,
                         item.titleKey, item.name, item.year};
}

// Two names with the same version key are versions of one title: 'Ocean (2009)', 'Ocean 4K'
// and 'OCEAN [Dublado]' all have the key 'ocean'.
QString versionKey(const QString& name);
QString versionKey(QStringView name);

// The director (first name of the director text) and up to ten cast names, each name once
// (compared folded).
std::vector<CreditName> creditNames(const QString& director, const QString& cast);

namespace detail {
// The year in the name, else the item's year field; 0 when none.
int versionYear(const RelatedFields& f);
// The first word of a title key (the whole key without a blank).
QStringView prefilterWord(QStringView key);
// key equals word or begins with word and a blank.
bool keyMatches(QStringView key, QStringView word);
// False only when the folded name cannot begin with the folded text: a version key is the
// folded start of its name, so this spares the full version-key rules for most names.
bool mayStartFolded(QStringView name, QStringView folded);
}  // namespace detail

// The other items with the same version key and a compatible year (equal, or either unknown)
// whose category is allowed, in list order, at most limit of them. A title key prefilter on
// the first word keeps the walk cheap.
template <typename T, typename FieldsFn, typename AllowedFn>
std::vector<T> otherVersions(const std::vector<T>& items, FieldsFn fields, const T& current, AllowedFn allowed,
                             std::size_t limit) {
    std::vector<T> out;
    const RelatedFields c = fields(current);
    const QString cKey = versionKey(c.name);
    if (cKey.isEmpty() || limit == 0) return out;
    const int y = detail::versionYear(c);
    const QStringView word = detail::prefilterWord(c.key);
    for (const T& item : items) {
        if (out.size() >= limit) break;
        const RelatedFields r = fields(item);
        // The cheap key test first; the decision is the version key and the year.
        if (!word.isEmpty() && !detail::keyMatches(r.key, word)) continue;
        if (r.id == c.id) continue;
        if (!detail::mayStartFolded(r.name, cKey) || versionKey(r.name) != cKey) continue;
        const int z = detail::versionYear(r);
        if (!(y < 1 || z < 1 || y == z)) continue;
        if (allowed(r.categoryId.toString())) out.push_back(item);
    }
    return out;
}

// Up to 20 items of the current item's category, other than it and the excluded ids, in the
// given catalogue order.
template <typename T, typename FieldsFn>
std::vector<T> similarItems(const std::vector<T>& items, FieldsFn fields, const T& current,
                            const std::set<QString>& excluded, CatalogOrder order) {
    const RelatedFields c = fields(current);
    std::vector<T> kept;
    for (const T& item : items) {
        const RelatedFields r = fields(item);
        if (r.categoryId.size() != c.categoryId.size() || r.categoryId != c.categoryId || r.id == c.id) continue;
        if (!excluded.empty() && excluded.count(r.id.toString())) continue;
        kept.push_back(item);
    }
    std::vector<T> ordered = catalog_order::orderCatalog(
        kept, order, [&](const T& i) { return fields(i).added; },
        [&](const T& i) { return fields(i).name.toString(); });
    if (ordered.size() > 20) ordered.resize(20);
    return ordered;
}

}  // namespace related
