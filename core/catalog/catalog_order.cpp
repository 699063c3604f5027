/*
 * Converts the list order to and from its stored name and to its label key; parse() and name()
 * must use the same three words, or a saved choice would come back as newest.
 */
#include "core/catalog/catalog_order.h"

CatalogOrder CatalogOrder::parse(const QString& name) {
    if (name == QLatin1String("oldest")) return oldest;
    if (name == QLatin1String("alphabetical")) return alphabetical;
    return newest;
}

QString CatalogOrder::name() const {
    switch (_value) {
    case newest: return QStringLiteral("newest");
    case oldest: return QStringLiteral("oldest");
    case alphabetical: return QStringLiteral("alphabetical");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("newest");
}

QString CatalogOrder::labelKey() const {
    switch (_value) {
    case newest: return QStringLiteral("fl_sort_newest");
    case oldest: return QStringLiteral("fl_sort_oldest");
    case alphabetical: return QStringLiteral("fl_sort_az");
    }
    return QStringLiteral("fl_sort_newest");
}
