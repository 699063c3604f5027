// The films and series page over a real session with a catalogue set by hand: the first
// selection, the 350 ms focus timer (adult categories arm nothing; activating one asks for
// the PIN unless unlocked), the order dialog and its stored choice, the search over every
// title, the filter, the empty and failed states, and the grid's columns.
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/sample_provider_fixture.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/strings.h"
#include "ui/kit/v2_search.h"
#include "ui/screens/vod/vod_screen.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

VodItem film(const QString& id, const QString& name, const QString& cat, qint64 added, const QString& cast = {}) {
    VodItem v;
    v.streamId = id;
    v.name = name;
    v.categoryId = cat;
    v.added = added;
    v.cast = cast;
    return v;
}

std::shared_ptr<Catalog> films() {
    auto c = std::make_shared<Catalog>();
    c->vodCats = {{"9", "XXX Adult"}, {"1", "Ação"}, {"2", "Drama"}};
    c->vod = {film("1", "Heat (1995)", "1", 300, "Al Pacino, Robert De Niro"), film("2", "Alien", "1", 100),
              film("3", "Zodiac", "1", 200), film("4", "Amour", "2", 50), film("5", "Hot", "9", 10)};
    return c;
}

class Vod : public ::testing::Test {
protected:
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    void open(std::shared_ptr<Catalog> catalog = films()) {
        app->session->catalog = std::move(catalog);
        app->session->phase = Phase::home;
        app->show();
        ui::Element* root = app->t->element(ui::Finder::byType<KrvApp>());
        ASSERT_NE(root, nullptr);
        async::start(nav::openVod(*root, QStringLiteral("movie")), QStringLiteral("test"));
        app->t->pumpAndSettle();
    }
    // The posters of the grid in order.
    QStringList posters() const {
        QStringList out;
        ui::Element* grid = app->find(QStringLiteral("vod-grid"));
        if (!grid) return out;
        grid->visitDescendants([&out](ui::Element& d) {
            const QString k = d.view() ? d.view()->key().describe() : QString();
            if (k.startsWith(QLatin1String("['poster-")) && (out.isEmpty() || out.last() != k.mid(9, k.size() - 11)))
                out << k.mid(9, k.size() - 11);
            return true;
        });
        return out;
    }
    V2Search search(const QString& key) const {
        return *ui::propsOf<V2Search>(app->find(key)->view().get());
    }
};

TEST(VodGrid, ColumnsFollowTheWidthWithinTwoToEight) {
    const std::vector<std::pair<double, int>> cases = {{1248, 5}, {480, 2}, {2400, 8}, {1000, 4}, {0, 2}, {5000, 8}};
    for (auto [w, n] : cases) EXPECT_EQ(vod_screen::detail::gridColumns(w), n) << w;
}

TEST_F(Vod, WithoutHistoryTheFirstNonAdultCategoryIsSelectedAndFocused) {
    open();
    EXPECT_EQ(app->text("vod-heading"), "Ação");
    EXPECT_EQ(app->text("vod-count"), "3 títulos");
    EXPECT_EQ(posters(), (QStringList{"1", "3", "2"}));  // newest added first
    EXPECT_EQ(app->focused(), "entry-1");
}

TEST_F(Vod, FocusSelectsAfter350MsAndAnAdultCategoryWaitsForThePin) {
    open();
    app->press(ui::LogicalKey::arrowDown);
    EXPECT_EQ(app->focused(), "entry-2");
    app->t->pump(300ms);
    EXPECT_EQ(app->text("vod-heading"), "Ação");
    app->t->pump(60ms);
    EXPECT_EQ(app->text("vod-heading"), "Drama");
    EXPECT_EQ(app->text("vod-count"), "1 título");

    // The adult entry above the category: focus arms nothing.
    app->press(ui::LogicalKey::arrowUp);
    app->press(ui::LogicalKey::arrowUp);
    EXPECT_EQ(app->focused(), "entry-9");
    app->t->pump(1s);
    EXPECT_EQ(app->text("vod-heading"), "Drama");
    // Once the session is unlocked, activating it opens it without a question.
    app->session->adultUnlocked = true;
    app->press(ui::LogicalKey::select);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("vod-heading"), "XXX Adult");
    EXPECT_EQ(posters(), QStringList{"5"});
}

TEST_F(Vod, AnotherOrderIsStoredAndReordersTheGrid) {
    open();
    app->t->tap(AppRootPage::key("catalog-order"));
    app->t->pumpAndSettle();
    ASSERT_GE(app->count("order-alphabetical"), 1);
    app->t->tap(AppRootPage::key("order-alphabetical"));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->prefs->catalogOrder("movie"), CatalogOrder::alphabetical);
    EXPECT_EQ(posters(), (QStringList{"2", "1", "3"}));
}

TEST_F(Vod, SearchAllFindsByCastAndAnEmptyTextReturnsToRecent) {
    open();
    search("vod-search").onSubmitted("  de niro ");
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("vod-heading"), "Resultados para “de niro”");
    EXPECT_EQ(posters(), QStringList{"1"});
    search("vod-search").onSubmitted("");
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("vod-heading"), "Recentes");
    EXPECT_EQ(app->text("vod-empty"), "Nada nesta categoria ainda.");
}

TEST_F(Vod, AFilterThatMatchesNothingNamesItselfAndAFailedPartOffersARetry) {
    open();
    V2Search filter = search("filter-1");
    filter.controller->setText("zzz");
    filter.onChanged("zzz");
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("vod-empty"), "Nada encontrado para “zzz”");

    auto failed = std::make_shared<Catalog>();
    failed->vodCats = {{"1", "Ação"}};
    failed->failed = {"vod"};
    app->navigator().maybePop();
    app->t->pumpAndSettle();
    open(failed);
    EXPECT_EQ(app->count("vod-failed"), 1);
    EXPECT_GE(app->count("vod-retry"), 1);
    EXPECT_EQ(app->count("vod-grid"), 0);
}

// The retry button goes with the notice when the part arrives: the focus it held stays in the
// page, on the selected entry, and the next key moves on from there.
TEST_F(Vod, ARetryThatSucceedsLeavesTheFocusOnTheSelectedEntry) {
    testing_support::SampleProviderFixture provider;
    ASSERT_TRUE(provider.started);
    app->session->client = std::make_shared<const XtreamClient>(provider.client());
    auto failed = std::make_shared<Catalog>();
    failed->failed = {"vod"};
    open(failed);
    ASSERT_EQ(app->focused(), "entry-#recent");
    app->press(ui::LogicalKey::arrowRight);
    app->t->pumpAndSettle();
    ASSERT_EQ(app->focused(), "vod-retry");
    app->press(ui::LogicalKey::enter);
    ASSERT_TRUE(app->drive([&] { return app->count("vod-failed") == 0 && !app->session->sync->partBusy("vod"); }));
    app->t->pumpAndSettle();
    EXPECT_FALSE(app->session->catalog->vod.empty());
    EXPECT_EQ(app->focused(), "entry-#recent");
    app->press(ui::LogicalKey::arrowDown);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->focused(), "entry-#fav");
}

TEST_F(Vod, ThePageReadsTheCatalogueRecordsAndFollowsAListReplacedWhole) {
    // A long list: the page holds no copy of its records (a copy of 80,000 films, with a
    // callback holding one more each, kept about 40 MB): past the cards built, every film's
    // text is the catalogue's alone.
    auto catalog = std::make_shared<Catalog>();
    catalog->vodCats = {{"1", "Ação"}};
    for (int i = 0; i < 3000; ++i)
        catalog->vod.push_back(film(QString::number(i + 1), QStringLiteral("Filme número %1").arg(i), "1", 10000 - i));
    open(catalog);
    EXPECT_EQ(app->text("vod-count"), "3.000 títulos") << "counts group their thousands as the boot screen's do";
    ASSERT_GE(posters().size(), 3);
    EXPECT_EQ(posters().first(), "1");
    int shared = 0;
    for (const VodItem& v : catalog->vod) {
        // Each name was made apart: the QString read here and the record are its only holders.
        QString name = v.name;
        shared += name.data_ptr().d_ptr()->ref_.loadRelaxed() > 2 ? 1 : 0;
    }
    EXPECT_LE(shared, 200) << "of " << catalog->vod.size();

    // The list replaced whole (a refresh): the next build orders the new records.
    std::vector<VodItem> next;
    for (int i = 0; i < 40; ++i) next.push_back(film(QStringLiteral("n%1").arg(i), QStringLiteral("Novo %1").arg(i), "1", 500 + i));
    catalog->set(QStringLiteral("vod"), std::move(next));
    app->session->notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("vod-count"), "40 títulos");
    ASSERT_FALSE(posters().isEmpty());
    EXPECT_EQ(posters().first(), "n39");
}

}  // namespace

TEST_F(Vod, BelowTwelveHundredWideTheEntriesAreARowOfChipsAboveTheGrid) {
    for (const QSizeF window : {QSizeF(580, 1080), QSizeF(1920, 1080)}) {
        app = std::make_unique<AppRootPage>(window);
        open();
        const bool compact = window.width() < 1000;
        EXPECT_EQ(app->count("vod-chips") > 0, compact) << window.width();
        const QRectF recent = app->rect("entry-#recent"), first = app->rect("entry-1");
        if (compact) {
            EXPECT_NEAR(first.top(), recent.top(), 0.5);  // side by side
            EXPECT_GT(first.left(), recent.right());
            EXPECT_GT(app->rect("vod-grid").top(), recent.bottom());
        } else {
            EXPECT_GT(first.top(), recent.bottom());  // one under the other
            EXPECT_GT(app->rect("vod-grid").left(), recent.right());
        }
        EXPECT_EQ(app->focused(), "entry-1");
        EXPECT_EQ(posters(), (QStringList{"1", "3", "2"}));
    }
}

namespace {

TEST_F(Vod, TheFocusRingOfAFirstRowAndColumnPosterShowsWhole) {
    // Wide, and the narrow page of chips over the grid: the posters keep their places and
    // the grid's viewport holds the focused first poster's ring (4 of gap, 4 of white) and
    // its shadow's spread on the left, top and right.
    for (const QSizeF window : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(580, 1080)}) {
        SCOPED_TRACE(window.width());
        app = std::make_unique<AppRootPage>(window);
        open();
        const double scale = KrvCanvas::scaleFor(window);
        const QRectF entry = app->rect("entry-1");
        if (window.width() < 1000) {  // from the chips, past the filter, down into the grid and to its start
            app->press(ui::LogicalKey::arrowDown);
            app->press(ui::LogicalKey::arrowDown);
            for (int i = 0; i < 3; ++i) app->press(ui::LogicalKey::arrowLeft);
        } else {
            app->press(ui::LogicalKey::arrowRight);
        }
        app->t->pumpAndSettle();
        ASSERT_EQ(app->focused(), "poster-1");
        const QRectF poster = app->rect("poster-1"), grid = app->rect("vod-grid");
        const QRectF ring = QRectF(poster.topLeft(), QSizeF(224, 336) * scale).adjusted(-16 * scale, -16 * scale, 16 * scale, 0);
        EXPECT_TRUE(grid.adjusted(-0.01, -0.01, 0.01, 0.01).contains(ring)) << "grid " << grid.left() << "," << grid.top() << " ring " << ring.left() << "," << ring.top();
        if (window.width() >= 1000) {
            // The right side starts after the 544 wide column, the grid 32 below the 64 high
            // heading row that stands 44 from the top.
            EXPECT_NEAR(poster.left() / scale, 544, 0.5);
            EXPECT_NEAR(poster.top() / scale, 44 + 64 + 32, 0.5);
            EXPECT_GT(poster.left(), entry.right());
        }
    }
}

TEST_F(Vod, TheFilterShowsItsWholeHintBesideALongCategoryName) {
    for (const char* lang : {"pt", "en"}) {
        SCOPED_TRACE(lang);
        app = std::make_unique<AppRootPage>(QSizeF(1280, 720));
        Strings::lang().setValue(QString::fromLatin1(lang));
        auto c = films();
        c->vodCats = {{"1", "Films Drama Romance"}, {"2", "Drama"}};
        open(c);
        ASSERT_EQ(app->text("vod-heading"), "Films Drama Romance");
        const QString hint = kit::tr(QStringLiteral("search_in"), {{QStringLiteral("c"), QStringLiteral("Films Drama Romance")}});
        auto* shown = dynamic_cast<ui::RenderParagraph*>(app->t->box(ui::Finder::byText(hint)));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->didExceedMaxLines());
        EXPECT_EQ(shown->lineCount(), 1);
        // The field keeps at least its width of 330 and stands before the order button.
        const QRectF field = app->rect("filter-1"), order = app->rect("catalog-order");
        EXPECT_GE(field.width() / KrvCanvas::scaleFor(QSizeF(1280, 720)), 330 - 0.5);
        EXPECT_LT(field.right(), order.left());
        EXPECT_GT(field.left(), app->rect("vod-count").right());
    }
}

}  // namespace
