#pragma once
// The order of film and series lists (a setting stored by its name) and the ordering itself.
#include "core/catalog/titles.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

class CatalogOrder {
public:
    enum Value { newest, oldest, alphabetical };
    constexpr CatalogOrder(Value v = newest) : _value(v) {}
    constexpr operator Value() const { return _value; }
    constexpr Value value() const { return _value; }

    // The value whose name equals the text exactly; newest for anything else.
    static CatalogOrder parse(const QString& name);
    QString name() const;
    // The text key of the order's label in the browsing screens' order picker.
    QString labelKey() const;

private:
    Value _value;
};

namespace catalog_order {

// A new list of the items in the given order. newest/oldest: dated items (added >= 1) first,
// by added value; undated ones keep their order after them. alphabetical: folded names by
// character code. Ties keep the input order. Each name is folded once.
template <typename T, typename AddedFn, typename NameFn>
std::vector<T> orderCatalog(const std::vector<T>& items, CatalogOrder order, AddedFn added, NameFn name) {
    struct Entry {
        std::int64_t added;
        std::size_t index;
        QString name;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    const bool alpha = order == CatalogOrder::alphabetical;
    for (std::size_t i = 0; i < items.size(); ++i)
        entries.push_back(Entry{static_cast<std::int64_t>(added(items[i])), i,
                                alpha ? titles::foldText(name(items[i])) : QString()});
    if (alpha) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.name < b.name; });
    } else {
        const bool newestFirst = order == CatalogOrder::newest;
        std::stable_sort(entries.begin(), entries.end(), [newestFirst](const Entry& a, const Entry& b) {
            const bool da = a.added >= 1, db = b.added >= 1;
            if (da != db) return da;
            if (!da) return false;
            return newestFirst ? a.added > b.added : a.added < b.added;
        });
    }
    std::vector<T> out;
    out.reserve(items.size());
    for (const Entry& e : entries) out.push_back(items[e.index]);
    return out;
}

}  // namespace catalog_order
