// The films and series page's own lists over a real preference store: Recent follows the
// watch history (each title once, at its newest place; titles gone from the list, in hidden
// categories or adult while locked are left out), Favourites follow the chosen order and not
// the order of marking, and an adult category asks for the PIN while the lock is on.
#include "core/catalog/next_up.h"
#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "ui/kit/poster_card.h"
#include "ui/screens/vod/vod_screen.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

// A film or a series: its id field, name, category and time added.
template <typename Item>
Item titled(catalog::Text Item::*idField, const char* id, const char* name, const char* cat, qint64 added) {
    Item item;
    item.*idField = QString::fromLatin1(id);
    item.name = QString::fromUtf8(name);
    item.categoryId = QString::fromLatin1(cat);
    item.added = added;
    return item;
}
VodItem film(const char* id, const char* name, const char* cat, qint64 added) { return titled(&VodItem::streamId, id, name, cat, added); }
SeriesItem show(const char* id, const char* name, const char* cat, qint64 added) { return titled(&SeriesItem::seriesId, id, name, cat, added); }

// Films and series, each kind with an adult category, a hidden one ("3", "13") and two plain ones.
std::shared_ptr<Catalog> catalogue() {
    auto c = std::make_shared<Catalog>();
    c->vodCats = {{"9", "XXX Adult"}, {"1", "Ação"}, {"2", "Drama"}, {"3", "Comédia"}, {"8", "Adultos +18"}};
    c->vod = {film("1", "Heat (1995)", "1", 300), film("2", "Alien", "1", 100), film("3", "Zodiac", "1", 200),
              film("4", "Amour", "2", 50), film("5", "Hot", "9", 10), film("6", "Riso", "3", 20), film("7", "Quente", "8", 5)};
    c->seriesCats = {{"19", "XXX Adult"}, {"11", "Drama"}, {"13", "Comédia"}};
    c->series = {show("10", "Dark", "11", 500), show("11", "Lost", "11", 400), show("12", "Hot", "19", 300),
                 show("13", "Riso", "13", 200)};
    return c;
}

WatchEntry watched(const char* kind, const char* id, const char* seriesId = "") {
    return WatchEntry{.kind = QString::fromLatin1(kind), .id = QString::fromLatin1(id), .seriesId = QString::fromLatin1(seriesId),
                      .title = QStringLiteral("T"), .subtitle = "", .img = "", .posMs = 60'000, .durMs = 600'000, .ts = 0};
}

class VodLists : public ::testing::Test {
protected:
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    void SetUp() override {
        ASSERT_TRUE(app->prefs->setHiddenCategories(QStringLiteral("movie"), {QStringLiteral("3")}));
        ASSERT_TRUE(app->prefs->setHiddenCategories(QStringLiteral("series"), {QStringLiteral("13")}));
    }
    void open(const QString& kind) {
        app->session->catalog = catalogue();
        app->session->phase = Phase::home;
        app->show();
        ui::Element* root = app->t->element(ui::Finder::byType<KrvApp>());
        ASSERT_NE(root, nullptr);
        async::start(nav::openVod(*root, kind), QStringLiteral("test"));
        app->t->pumpAndSettle();
    }
    void tap(const QString& key) {
        app->t->tap(AppRootPage::key(key));
        app->t->pumpAndSettle();
    }
    // The history as a store holds it, newest first: an older program kept every episode of a
    // series, so one series may stand in it several times.
    void storeHistory(const std::vector<WatchEntry>& entries) {
        Store raw(app->dir.filePath(QStringLiteral("prefs.sqlite")));
        ASSERT_TRUE(raw.setText(QStringLiteral("watch_history@") + app->prefs->listScope,
                                QString::fromUtf8(json::dump(next_up::historyToJson(entries)))));
        ASSERT_EQ(app->prefs->history().size(), entries.size());
    }
    // The ids of the grid's posters, in order, and their favourite marks.
    QStringList posters(std::vector<bool>* favourites = nullptr) const {
        QStringList ids;
        ui::Element* grid = app->find(QStringLiteral("vod-grid"));
        if (!grid) return ids;
        grid->visitDescendants([&](ui::Element& e) {
            if (const PosterCard* card = ui::propsOf<PosterCard>(e.view().get())) {
                ids << card->key.describe().mid(9).chopped(2);
                if (favourites) favourites->push_back(card->favourite);
            }
            return true;
        });
        return ids;
    }
};

TEST_F(VodLists, RecentListsEachTitleOnceInHistoryOrderAndOnlyWhatMayBeShown) {
    storeHistory({
        watched("episode", "e3", "10"),
        watched("movie", "3"),
        watched("episode", "x1", "12"),   // adult, locked
        watched("episode", "e1", "11"),
        watched("movie", "99"),           // no longer in the list
        watched("movie", "5"),            // adult, locked
        watched("episode", "e2", "10"),   // the same series again, older
        watched("movie", "6"),            // hidden category
        watched("episode", "r1", "13"),   // hidden category
        watched("movie", "1"),
        watched("episode", "g1", "999"),  // no longer in the list
        watched("movie", "3"),            // again, older
    });
    struct Case {
        const char* kind;
        QStringList shown;
        const char* count;
    };
    const Case cases[] = {
        {"movie", {"3", "1"}, "2 títulos"},
        {"series", {"10", "11"}, "2 séries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        open(QString::fromLatin1(c.kind));
        EXPECT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("Recentes")) << "a history with titles opens on Recent";
        EXPECT_EQ(posters(), c.shown);
        EXPECT_EQ(app->text(QStringLiteral("vod-count")), QString::fromUtf8(c.count));
        EXPECT_EQ(app->count(QStringLiteral("catalog-order")), 0) << "Recent has no order to choose";
        app->navigator().maybePop();
        app->t->pumpAndSettle();
    }
}

TEST_F(VodLists, FavouritesFollowTheChosenOrderNotTheOrderOfMarking) {
    for (const char* id : {"3", "1", "5", "6", "2"}) app->prefs->toggleFavorite(QStringLiteral("movie"), QString::fromLatin1(id));
    struct Case {
        CatalogOrder order;
        QStringList shown;
    };
    const Case cases[] = {
        {CatalogOrder::newest, {"1", "3", "2"}},
        {CatalogOrder::oldest, {"2", "3", "1"}},
        {CatalogOrder::alphabetical, {"2", "1", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.name().toStdString());
        app->prefs->setCatalogOrder(QStringLiteral("movie"), c.order);
        open(QStringLiteral("movie"));
        tap(QStringLiteral("entry-#fav"));
        EXPECT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("Favoritos"));
        std::vector<bool> marks;
        EXPECT_EQ(posters(&marks), c.shown) << "the adult and the hidden favourites are left out";
        EXPECT_EQ(marks, std::vector<bool>(c.shown.size(), true));
        EXPECT_EQ(app->text(QStringLiteral("vod-count")), QStringLiteral("3 títulos"));
        app->navigator().maybePop();
        app->t->pumpAndSettle();
    }
    // In a category only the marked titles carry the mark.
    open(QStringLiteral("movie"));
    tap(QStringLiteral("entry-2"));
    std::vector<bool> marks;
    EXPECT_EQ(posters(&marks), QStringList{"4"});
    EXPECT_EQ(marks, std::vector<bool>{false});
}

TEST_F(VodLists, AnAdultCategoryAsksForThePinWhileLockedAndOnceGivenOpensTheOthersToo) {
    ASSERT_TRUE(app->prefs->setParentalPin(QStringLiteral("1234")));
    storeHistory({watched("movie", "5"), watched("movie", "1")});
    open(QStringLiteral("movie"));
    ASSERT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("Recentes"));
    EXPECT_EQ(posters(), QStringList{"1"}) << "the adult title of the history is left out while locked";
    auto digits = [&](const char* typed) {
        for (const char* c = typed; *c; ++c) {
            app->t->keyDown(ui::LogicalKey::character, {}, QString(QLatin1Char(*c)));
            app->t->keyUp(ui::LogicalKey::character);
        }
        app->t->pumpAndSettle();
    };
    // A wrong PIN, then the question dismissed: the selection stays.
    tap(QStringLiteral("entry-9"));
    ASSERT_GT(app->count(QStringLiteral("pin-pad")), 0);
    digits("0000");
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("PIN incorreto."));
    app->t->pump(400ms);
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->count(QStringLiteral("pin-pad")), 0);
    EXPECT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("Recentes"));
    EXPECT_FALSE(app->session->adultUnlocked);

    // The right PIN opens it and keeps the session unlocked.
    tap(QStringLiteral("entry-9"));
    ASSERT_GT(app->count(QStringLiteral("pin-pad")), 0);
    digits("1234");
    EXPECT_EQ(app->count(QStringLiteral("pin-pad")), 0);
    EXPECT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("XXX Adult"));
    EXPECT_EQ(posters(), QStringList{"5"});
    EXPECT_TRUE(app->session->adultUnlocked);
    // Another adult category opens without a question; Recent now holds the adult title.
    tap(QStringLiteral("entry-8"));
    EXPECT_EQ(app->count(QStringLiteral("pin-pad")), 0);
    EXPECT_EQ(app->text(QStringLiteral("vod-heading")), QStringLiteral("Adultos +18"));
    EXPECT_EQ(posters(), QStringList{"7"});
    tap(QStringLiteral("entry-#recent"));
    EXPECT_EQ(posters(), (QStringList{"5", "1"}));
}

}  // namespace
