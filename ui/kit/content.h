#pragma once
// Content rules shared by the screens: which names count as adult, how a rating, a version tag
// and a time left read, how the panel's featured titles and home channels are matched to the
// catalogue, and where a row's focus goes when its items change. Pure functions, except the
// home-channel index that is kept per live build.
#include "core/catalog/catalog.h"
#include "core/catalog/live_groups.h"
#include "core/catalog/titles.h"
#include "core/panel/panel_data.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace content {

// Adult words (xxx, porn..., adult..., hentai, erotic..., ...) standing on their own, or a
// "+18" / "18+" anywhere. Case-insensitive.
bool isAdultText(const QString& text);
// Also true when the lower-cased name merely contains "xxx", "adult" or "porn".
bool isAdultName(const QString& name);
// The first category with that id decides by its name; an unknown id is not adult.
bool isAdultCategory(const std::vector<Category>& categories, const QString& categoryId);
// The ids isAdultCategory holds for, for callers that test many items against one list.
QSet<QString> adultCategoryIds(const std::vector<Category>& categories);

// A provider rating above 0 with one decimal ("7,5"; "7.5" in English), else "".
QString ratingText(const QString& rating);
// "4K", "Full HD", ... for the known tags, else the text of "fl_ver_" + tag.
QString versionLabel(const QString& tag);
// "45 min", "1h", "1h 05min": whole minutes (at least 1) of a time left in milliseconds.
QString formatLeft(qint64 ms);

// How the featured-title match reads an item.
template <typename T>
struct ItemFields {
    std::function<QString(const T&)> categoryId;
    std::function<QString(const T&)> name;
    std::function<QString(const T&)> tmdbId;    // "" when unknown
    std::function<QString(const T&)> titleKey;  // titles::titleKey of the name
    std::function<int(const T&)> year;          // 0 when unknown
};

inline constexpr std::size_t kMaxFeatured = 20;
inline constexpr std::size_t kMaxHomeChannels = 20;

// The catalogue items of the panel's picks, in the panel's order, at most 20: by TMDB id, else
// by the title keys of the pick's title and original title with a year at most 1 apart (a 0
// year always passes). Items of adult categories or with adult names are never picked. The
// result points into items.
template <typename T>
std::vector<const T*> featuredFromTmdb(const std::vector<TmdbPick>& picks, const std::vector<T>& items,
                                       const std::vector<Category>& categories, const ItemFields<T>& f) {
    std::vector<const T*> out;
    if (picks.empty() || items.empty()) return out;
    QSet<QString> adultCats;
    for (const Category& c : categories)
        if (isAdultName(c.categoryName)) adultCats.insert(c.categoryId);
    QHash<QString, const T*> byTmdb;
    QHash<QString, std::vector<const T*>> byKey;
    for (const T& item : items) {
        if (adultCats.contains(f.categoryId(item)) || isAdultText(f.name(item))) continue;
        const QString tmdb = f.tmdbId(item);
        if (!tmdb.isEmpty() && !byTmdb.contains(tmdb)) byTmdb.insert(tmdb, &item);
        const QString key = f.titleKey(item);
        if (!key.isEmpty()) byKey[key].push_back(&item);
    }
    QSet<const T*> taken;
    for (const TmdbPick& pick : picks) {
        if (out.size() >= kMaxFeatured) break;
        const QString pickTmdb = QString::number(pick.id);
        const T* found = byTmdb.value(pickTmdb, nullptr);
        if (found && taken.contains(found)) found = nullptr;
        if (!found) {
            QStringList keys;
            for (const QString& title : {pick.title, pick.originalTitle}) {
                const QString key = titles::titleKey(title);
                if (!key.isEmpty() && !keys.contains(key)) keys.push_back(key);
            }
            for (const QString& key : keys) {
                auto it = byKey.constFind(key);
                if (it == byKey.constEnd()) continue;
                for (const T* item : *it) {
                    const QString tmdb = f.tmdbId(*item);
                    if (!tmdb.isEmpty() && tmdb != pickTmdb) continue;
                    if (taken.contains(item)) continue;
                    const qint64 year = f.year(*item);
                    if (year != 0 && pick.year != 0 && std::abs(year - pick.year) > 1) continue;
                    found = item;
                    break;
                }
                if (found) break;
            }
        }
        if (!found) continue;
        taken.insert(found);
        out.push_back(found);
    }
    return out;
}

// The live channels of the panel's home channel names, in the panel's order, at most 20, each
// once; adult categories and channels never match. The key index is kept per build and made
// again when the category list or the tags change. The result points into the build.
std::vector<const LiveGroup*> homeLiveFromPanel(const QStringList& names, const std::shared_ptr<const LiveBuild>& build,
                                                const std::vector<Category>& categories, const QStringList& tags);
// The comparison key of a channel name: a leading "[BR]" or "BR:" / "BR|" dropped, folded,
// only a-z, 0-9 and single blanks left.
QString homeChannelKey(const QString& name);

// The index the focus takes in a row whose items changed: the focused item's new place when it
// is still there, else the old index clamped to the new row (0 for an empty row).
template <typename E>
int columnAfterChange(const std::vector<E>& oldItems, const std::vector<E>& newItems, int index) {
    if (newItems.empty()) return 0;
    if (index >= 0 && std::size_t(index) < oldItems.size()) {
        auto it = std::find(newItems.begin(), newItems.end(), oldItems[std::size_t(index)]);
        if (it != newItems.end()) return int(it - newItems.begin());
    }
    return std::clamp(index, 0, int(newItems.size()) - 1);
}

namespace detail {
// Entries of the home-channel index cache that are still alive (tests read it).
int homeIndexEntries();
// Index builds so far (tests read it).
int homeIndexBuilds();
}  // namespace detail

}  // namespace content
