#include "core/catalog/related.h"

#include "core/catalog/titles.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

VodItem film(const char* id, const char* name, const char* cat = "1", qint64 added = 0, int year = 0) {
    VodItem v;
    v.streamId = QString::fromLatin1(id);
    v.name = QString::fromUtf8(name);
    v.categoryId = QString::fromLatin1(cat);
    v.added = added;
    v.year = year;
    v.titleKey = titles::titleKey(v.name);
    return v;
}

template <typename T>
QStringList ids(const std::vector<T>& items) {
    QStringList out;
    for (const auto& i : items) out << related::movieFields(i).id.toString();
    return out;
}

const auto allowAll = [](const QString&) { return true; };

}  // namespace

TEST(Related, VersionKeys) {
    EXPECT_EQ(related::versionKey("Ocean (2009)"), "ocean");
    EXPECT_EQ(related::versionKey("Ocean 4K"), "ocean");
    EXPECT_EQ(related::versionKey("OCEAN [Dublado]"), related::versionKey("Ocean"));
}

TEST(Related, OtherVersions) {
    const std::vector<VodItem> items{
        film("1", "Ocean (2009)"),   film("2", "Ocean - 2022"),   film("3", "Ocean 4K"),
        film("4", "OCEAN [Dublado]", "9"), film("5", "Ocean Deep"),    film("6", "Ocean 4K", "1", 0, 2022),
        film("7", "4K"),             film("8", "Ocean HD (2009)"),
    };
    EXPECT_EQ(ids(related::otherVersions(items, related::movieFields, items[0], allowAll, 100)),
              (QStringList{"3", "4", "8"}));
    EXPECT_EQ(ids(related::otherVersions(items, related::movieFields, items[1], allowAll, 100)),
              (QStringList{"3", "4", "6"}));
    // An item without a year matches both years.
    EXPECT_EQ(ids(related::otherVersions(items, related::movieFields, items[2], allowAll, 100)),
              (QStringList{"1", "2", "4", "6", "8"}));
    // The allowed predicate and the limit.
    const auto notNine = [](const QString& cat) { return cat != "9"; };
    EXPECT_EQ(ids(related::otherVersions(items, related::movieFields, items[2], notNine, 100)),
              (QStringList{"1", "2", "6", "8"}));
    EXPECT_EQ(ids(related::otherVersions(items, related::movieFields, items[2], allowAll, 2)), (QStringList{"1", "2"}));
    // A name made only of tags has no version key and no other versions.
    EXPECT_TRUE(related::otherVersions(items, related::movieFields, items[6], allowAll, 100).empty());
}

TEST(Related, SimilarItems) {
    std::vector<VodItem> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(film(QByteArray::number(i).constData(), ("Film " + QByteArray::number(i)).constData(), "1",
                             i % 5 == 0 ? 0 : 1000 + i));
    items.push_back(film("x", "Other category", "2", 5000));
    const auto newest =
        related::similarItems(items, related::movieFields, items[3], std::set<QString>{"4"}, CatalogOrder::newest);
    ASSERT_EQ(newest.size(), 20u);
    EXPECT_EQ(ids(newest).mid(0, 3), (QStringList{"29", "28", "27"}));
    EXPECT_FALSE(ids(newest).contains("3"));
    EXPECT_FALSE(ids(newest).contains("4"));
    EXPECT_FALSE(ids(newest).contains("x"));

    // Undated items come last for oldest too.
    std::vector<VodItem> few{film("a", "A", "1", 0), film("b", "B", "1", 20), film("c", "C", "1", 10), film("d", "D", "1", 30)};
    EXPECT_EQ(ids(related::similarItems(few, related::movieFields, few[3], {}, CatalogOrder::oldest)),
              (QStringList{"c", "b", "a"}));
    EXPECT_EQ(ids(related::similarItems(few, related::movieFields, few[0], {}, CatalogOrder::alphabetical)),
              (QStringList{"b", "c", "d"}));
}

TEST(Related, SeriesFieldsFallBackToLastModified) {
    SeriesItem s;
    s.seriesId = "s1";
    s.added = 0;
    s.lastModified = 77;
    EXPECT_EQ(related::seriesFields(s).added, 77);
    EXPECT_EQ(related::seriesFields(s).id.toString(), "s1");
    s.added = 5;
    EXPECT_EQ(related::seriesFields(s).added, 5);
}

TEST(Related, CreditNames) {
    auto text = [](const std::vector<CreditName>& cs) {
        QStringList out;
        for (const auto& c : cs) out << (c.director ? QStringLiteral("D:") : QStringLiteral("C:")) + c.name;
        return out;
    };
    EXPECT_EQ(text(related::creditNames("A, B", "a, C, , D")), (QStringList{"D:A", "C:C", "C:D"}));
    EXPECT_EQ(text(related::creditNames("", "José, jose, Ana")), (QStringList{"C:José", "C:Ana"}));
    QStringList fifteen;
    for (int i = 0; i < 15; ++i) fifteen << QStringLiteral("Actor %1").arg(i);
    const auto many = related::creditNames("Dir", fifteen.join(u','));
    EXPECT_EQ(many.size(), 11u);
    EXPECT_EQ(many.back().name, "Actor 9");
    EXPECT_TRUE(related::creditNames(" , ", "").empty());
}
