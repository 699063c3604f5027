#pragma once
// Related titles of a film or series: its other versions in the list (the same title with
// other quality or language tags), similar titles of its category, and the director and cast
// as names for a person search. Films and series are seen through RelatedFields, which the
// caller's field function extracts, so one algorithm serves both kinds.
#include "core/catalog/catalog.h"
#include "core/catalog/catalog_order.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <set>
#include <vector>

// The item's own texts: valid while the item lives, and free to make (a text's length lies
// with its characters, read only when it is compared), so a walk over 100,000 items touches
// only the texts it compares.
struct RelatedFields {
    qint64 added = 0;  // date key: larger is newer, 0 or less undated
    const catalog::Text& categoryId;
    const catalog::Text& id;    // stream id or series id
    const catalog::Text& key;   // the item's title key
    const catalog::Text& name;  // as the provider sends it
    int year = 0;               // 0 when none
};

struct CreditName {
    bool director = false;
    QString name;
    bool operator==(const CreditName&) const = default;
};

namespace related {

// The field functions are function objects rather than plain functions, so that a walk given
// one inlines it and reads only the fields it compares.
struct MovieFields {
    RelatedFields operator()(const VodItem& item) const {
        return RelatedFields{item.added, item.categoryId, item.streamId, item.titleKey, item.name, item.year};
    }
};
// added falls back to the last-modified value when below 1.
struct SeriesFields {
    RelatedFields operator()(const SeriesItem& item) const {
        return RelatedFields{item.added >= 1 ? item.added : item.lastModified, item.categoryId, item.seriesId,
                             item.titleKey, item.name, item.year};
    }
};
inline constexpr MovieFields movieFields{};
inline constexpr SeriesFields seriesFields{};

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
// Equal texts. The walks below compare short ids and keys of every item in a list, so the
// comparison is kept inline.
inline bool sameText(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    if (pa == pb) return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (pa[i] != pb[i]) return false;
    return true;
}
// A hint to load a text (its length and characters) ahead of its use. The walks below read one short text
// of every item of a long list; asking for the text of an item some places ahead keeps them
// from waiting on each one in turn.
inline void prefetch(const catalog::Text& text) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(text.storage());
#else
    (void)text;
#endif
}
inline constexpr std::size_t readAhead = 16;
// key equals word or begins with word and a blank.
inline bool keyMatches(QStringView key, QStringView word) {
    const qsizetype n = word.size();
    if (key.size() < n) return false;
    if (key.size() > n && key[n] != u' ') return false;
    for (qsizetype i = 0; i < n; ++i)
        if (key[i] != word[i]) return false;
    return true;
}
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
    const QString cKey = versionKey(c.name.view());
    if (cKey.isEmpty() || limit == 0) return out;
    const int y = detail::versionYear(c);
    const QStringView word = detail::prefilterWord(c.key);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const T& item = items[i];
        if (out.size() >= limit) break;
        if (i + detail::readAhead < items.size()) detail::prefetch(fields(items[i + detail::readAhead]).key);
        // The cheap key test first, reading no other field; the decision is the version key
        // and the year.
        if (!word.isEmpty() && !detail::keyMatches(fields(item).key, word)) continue;
        const RelatedFields r = fields(item);
        if (detail::sameText(r.id, c.id)) continue;
        if (!detail::mayStartFolded(r.name, cKey) || versionKey(r.name.view()) != cKey) continue;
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
    // The excluded ids in their set's order (the same as that of views), searched without a
    // copy of each candidate's id.
    const std::vector<QStringView> excludedIds(excluded.begin(), excluded.end());
    // The candidates are ordered through pointers; only the 20 returned are copied.
    std::vector<const T*> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const T& item = items[i];
        if (i + detail::readAhead < items.size()) detail::prefetch(fields(items[i + detail::readAhead]).categoryId);
        const RelatedFields r = fields(item);
        if (!detail::sameText(r.categoryId, c.categoryId) || detail::sameText(r.id, c.id)) continue;
        if (!excludedIds.empty() && std::binary_search(excludedIds.begin(), excludedIds.end(), r.id)) continue;
        kept.push_back(&item);
    }
    const std::vector<const T*> ordered = catalog_order::orderCatalog(
        kept, order, [&](const T* i) { return fields(*i).added; },
        [&](const T* i) { return fields(*i).name.toString(); });
    std::vector<T> out;
    const std::size_t n = std::min<std::size_t>(ordered.size(), 20);
    out.reserve(n);
    for (std::size_t k = 0; k < n; ++k) out.push_back(*ordered[k]);
    return out;
}

}  // namespace related
