// The pieces of the details pages: other versions and similar titles over a catalogue set by
// hand (at most six versions, none of them among the similar titles, hidden and adult
// categories, recomputed only when an input changes), the cast line, the small text rules and
// the line navigator on a small page made here.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "ui/kit/strings.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/details/details.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using namespace details::detail;

namespace {

// Checks the parts of the details pages one by one: the related lists, the cast line, the text
// helpers and the line navigator. The list tests call Related::update with a hand-made catalogue
// and the session of an AppRootPage, then compare ids and the computation counter. The navigator
// tests push a small page whose Focus hands keys to a LineNav, press arrows and read which control
// has the focus. The language is a global setting, so tests that read texts set it first.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

// Key and year are taken from the name, so the name alone decides here what is a version: "Ocean
// 4K (2009)" is one of "Ocean (2009)", "Ocean (1990)" is not.
VodItem film(const QString& id, const QString& name, const QString& cat, qint64 added) {
    VodItem v;
    v.streamId = id;
    v.name = name;
    v.categoryId = cat;
    v.added = added;
    v.titleKey = titles::titleKey(name);
    v.year = titles::titleYear(name);
    return v;
}

QStringList idsOf(const std::vector<VodItem>& items) {
    QStringList out;
    for (const VodItem& v : items) out << v.streamId;
    return out;
}

class DetailRows : public ::testing::Test {
protected:
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();
    std::vector<Category> cats{{"1", "Drama"}, {"2", "Kids"}, {"9", "XXX Adult"}};
    // From id 1 to id 8 added falls from 100 to 30, so newest first is also the order of the ids.
    // Lake, added at 500, is newer than all of them, and ids 12 and 13 are the same film in the
    // other two categories.
    std::vector<VodItem> items{
        film("1", "Ocean (2009)", "1", 100),     film("2", "Ocean 4K (2009)", "1", 90),  film("3", "Ocean HDR (2009)", "1", 80),
        film("4", "Ocean FHD (2009)", "1", 70),  film("5", "Ocean HD (2009)", "1", 60),  film("6", "Ocean LEG (2009)", "1", 50),
        film("7", "Ocean DUB (2009)", "1", 40),  film("8", "Ocean 3D (2009)", "1", 30),  film("10", "River (2001)", "1", 20),
        film("11", "Lake (2002)", "1", 500),     film("12", "Ocean IMAX (2009)", "2", 10), film("13", "Ocean DUAL (2009)", "9", 10),
        film("14", "Ocean (1990)", "1", 10),
    };
};

TEST_F(DetailRows, SixVersionsAtMostAndNoneOfTheOthersAmongTheSimilarTitles) {
    Related<VodItem> r;
    r.update(*app->session, "movie", items[0], items, cats, related::movieFields);
    // Added 90, 80, 70, 60, 50 and 40; id 8 with 30 is the seventh match and falls past the limit.
    // The item itself is not listed.
    EXPECT_EQ(idsOf(r.versions), (QStringList{"2", "3", "4", "5", "6", "7"}));
    // The seventh and later versions are kept out of the similar titles too; a title of another
    // year is no version; the newest come first.
    EXPECT_EQ(idsOf(r.similar), (QStringList{"11", "10", "14"}));
}

TEST_F(DetailRows, HiddenAndAdultCategoriesOfTheVersionsFollowTheItemsOwnCategory) {
    ASSERT_TRUE(app->prefs->setHiddenCategories("movie", {"2"}));
    // By index: 0 is in the plain category, 1 and 2 in the hidden one, 3 and 4 in the adult one,
    // and all five are versions of one another.
    const std::vector<VodItem> few{items[0], items[10], film("15", "Ocean NACIONAL (2009)", "2", 5), items[11],
                                   film("16", "Ocean ATMOS (2009)", "9", 5)};
    // The first value is an index into few, not an id; the expected values are ids.
    const std::vector<std::pair<std::size_t, QStringList>> cases = {
        {0, {}},            // a plain item: neither the hidden nor the adult versions
        {1, {"1", "15"}},   // an item of the hidden category sees its own category
        {3, {"1", "16"}},   // an adult item sees the adult versions, not the hidden ones
    };
    // A new Related for each case, so that no list kept from the case before can answer.
    for (const auto& [own, expected] : cases) {
        Related<VodItem> r;
        r.update(*app->session, "movie", few[own], few, cats, related::movieFields);
        EXPECT_EQ(idsOf(r.versions), expected) << few[own].name.toString().toStdString();
    }
}

TEST_F(DetailRows, TheListsAreMadeAgainOnlyWhenAnInputChanges) {
    Related<VodItem> r;
    r.update(*app->session, "movie", items[0], items, cats, related::movieFields);
    r.update(*app->session, "movie", items[0], items, cats, related::movieFields);
    EXPECT_EQ(r.computations, 1);
    // The order is an input too: the item and the list are the same as before, yet the similar
    // titles have to be sorted again.
    app->prefs->setCatalogOrder("movie", CatalogOrder::alphabetical);
    r.update(*app->session, "movie", items[0], items, cats, related::movieFields);
    EXPECT_EQ(r.computations, 2);
    EXPECT_EQ(idsOf(r.similar), (QStringList{"11", "14", "10"}));  // Lake, Ocean (1990), River
    // This hides the category of the item itself; only the counter is checked for it.
    ASSERT_TRUE(app->prefs->setHiddenCategories("movie", {"1"}));
    r.update(*app->session, "movie", items[0], items, cats, related::movieFields);
    EXPECT_EQ(r.computations, 3);
    std::vector<VodItem> copy = items;  // a new list: compared by identity
    r.update(*app->session, "movie", items[0], copy, cats, related::movieFields);
    EXPECT_EQ(r.computations, 4);
}

TEST_F(DetailRows, TheCastLineHasTheDirectorFirstOnceAndUpToTenMore) {
    Strings::lang().setValue(QStringLiteral("en"));
    app->show();
    // castLine needs a build context of a mounted tree, and the root element of the shown app
    // serves as one.
    ui::Element* root = app->t->element(ui::Finder::byType<KrvApp>());
    ASSERT_NE(root, nullptr);
    // A cast of separators and blanks holds no name, so there is no line at all rather than an
    // empty one.
    EXPECT_FALSE(castLine(*root, "", " , ").has_value());
    // Thirteen names, the first of them also the director, so both the removal of the duplicate
    // and the limit come into play.
    QStringList cast{"Ann Lee"};
    for (int i = 1; i <= 12; ++i) cast << QStringLiteral("Actor %1").arg(i);
    const std::optional<ui::ViewPtr> line = castLine(*root, "Ann Lee, Bo Wu", cast.join(", "));
    ASSERT_TRUE(line.has_value());
    const ButtonLine* b = ui::propsOf<ButtonLine>(line->get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->label, "Cast");
    // One director and Actor 1 to Actor 10. Ann Lee is not repeated from the cast, the second
    // director gets no button, and Actor 11 and Actor 12 are cut.
    ASSERT_EQ(b->buttons.size(), 11u);
    const V2Button* first = ui::propsOf<V2Button>(b->buttons[0].get());
    EXPECT_EQ(first->label, "Ann Lee");
    EXPECT_EQ(first->value, std::optional<QString>("Director"));
    EXPECT_EQ(first->height, 56);
    EXPECT_EQ(ui::propsOf<V2Button>(b->buttons[1].get())->label, "Actor 1");
    EXPECT_FALSE(ui::propsOf<V2Button>(b->buttons[1].get())->value.has_value());
    EXPECT_EQ(ui::propsOf<V2Button>(b->buttons[10].get())->label, "Actor 10");
}

TEST(DetailTexts, DurationsAndVersionLabels) {
    Strings::lang().setValue(QStringLiteral("en"));
    // Zero gives an empty text, not "0 min".
    EXPECT_EQ(duration(0), "");
    EXPECT_EQ(duration(45), "45 min");
    // 105 is 1 x 60 + 45; under an hour the hours are left out, as in the line above.
    EXPECT_EQ(duration(105), "1h 45min");
    EXPECT_EQ(versionText({}), "Standard");
    // The labels are joined in the order of the tags. Building the expected text from versionLabel
    // keeps the test apart from their wording.
    EXPECT_EQ(versionText({"4k", "dub"}), content::versionLabel("4k") + " · " + content::versionLabel("dub"));
    Strings::lang().setValue(QStringLiteral("pt"));
    EXPECT_EQ(versionText({}), "Normal");
}

// A page of three lines: a (three buttons 200 wide, 100 apart), b (nothing to focus) and c
// (two buttons whose centres lie 50 either side of a's middle one).
struct LinesPage {
    std::unique_ptr<ui::StateBase> createState() const;
};

// The page under the navigator: it owns the scroll controller and the LineNav, and its root Focus
// passes the keys on.
class LinesPageState final : public ui::State<LinesPage> {
public:
    ui::ScrollController scroll;
    // LineNav is given the scroll controller, so it is declared after it: built later and
    // destroyed earlier.
    std::unique_ptr<LineNav> nav = std::make_unique<LineNav>(scroll);

    void dispose() override { nav->dispose(); }

    // Fixed places make the distances known. The centres are 200, 500 and 800 in line a, and 350
    // and 650 in line c, so a1 is 150 from both buttons of c.
    static ui::ViewPtr button(const QString& key, double left) {
        return ui::Positioned{.left = left, .top = 0, .width = 200, .height = 60,
                              .child = V2Button{.key = ui::Key(key), .label = key, .onTap = [] {}, .height = 60}};
    }
    // Lines of 400 add up to 1200, which leaves the page something to scroll; the end of the test
    // needs that.
    static ui::ViewPtr row(ui::Views buttons) { return ui::SizedBox{.height = 400, .child = ui::Stack{.children = std::move(buttons)}}; }

    ui::ViewPtr build(ui::BuildContext&) override {
        // This list gives the order from top to bottom, and its names are those passed to
        // nav->line below.
        nav->lines = {"a", "b", "c"};
        // The node takes no focus and is skipped in traversal; it is there to hand the keys
        // pressed on the buttons below it to the navigator.
        return ui::Focus{.canRequestFocus = false,
                         .skipTraversal = true,
                         .onKey = [this](ui::FocusNode& n, const ui::KeyEvent& e) { return nav->onKey(n, e); },
                         .child = ui::ScrollView{.controller = &scroll,
                                                 .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                     .children = {nav->line("a", row({button("a0", 100), button("a1", 400), button("a2", 700)})),
                                                                                  nav->line("b", ui::SizedBox{.height = 400}),
                                                                                  nav->line("c", row({button("c0", 250), button("c1", 550)}))}}}};
    }
};

// Defined only here because the conversion to StateBase needs the complete state class.
std::unique_ptr<ui::StateBase> LinesPage::createState() const { return std::make_unique<LinesPageState>(); }

// One walk over the page: each step starts from the control where the step before left the focus,
// so the order of the table matters.
TEST(LineNavigation, ArrowsMoveWithinAndBetweenLinesSkippingEmptyOnesAndRememberTheLastControl) {
    AppRootPage app;
    app.show();
    app.push([](ui::BuildContext&) -> ui::ViewPtr { return LinesPage{}; });
    ui::Element* label = app.t->element(ui::Finder::byText("a0"));
    ASSERT_NE(label, nullptr);
    label->nearestFocusNode()->requestFocus();
    app.t->pump();
    struct Step {
        ui::LogicalKey key;
        const char* focused;
        const char* why;
    } const steps[] = {
        {ui::LogicalKey::arrowLeft, "a0", "the start of the line: handled, nothing moves"},
        {ui::LogicalKey::arrowRight, "a1", "the nearest to the right"},
        {ui::LogicalKey::arrowDown, "c0", "the empty line is skipped; equal distances: the earlier wins"},
        {ui::LogicalKey::arrowDown, "c0", "the last line: handled, nothing moves"},
        {ui::LogicalKey::arrowRight, "c1", "along the line"},
        {ui::LogicalKey::arrowUp, "a1", "back to the control last left in the line"},
        {ui::LogicalKey::arrowRight, "a2", "along the line"},
        {ui::LogicalKey::arrowRight, "a2", "the end of the line"},
        {ui::LogicalKey::arrowDown, "c1", "the control last left in that line"},
        {ui::LogicalKey::arrowUp, "a2", "the control last left in that line"},
        {ui::LogicalKey::arrowUp, "a2", "the first line"},
    };
    for (const Step& s : steps) {
        // A press counts as handled even where nothing moves, so an arrow at the end of a line is
        // not left to anything else.
        EXPECT_TRUE(app.press(s.key)) << s.why;
        app.t->pump(20ms);
        EXPECT_EQ(app.focused(), s.focused) << s.why;
    }
    // Every move into the first line upwards shows the top of the page.
    LinesPageState* st = app.t->state<LinesPageState>(ui::Finder::byType<LinesPage>());
    ASSERT_NE(st, nullptr);
    // The walk ended on a2 in the first line; down skips b and lands in c, which has to be
    // scrolled into view.
    app.press(ui::LogicalKey::arrowDown);
    // 400 ms leaves the scrolling time to finish before the offset is read.
    app.t->pump(400ms);
    EXPECT_GT(st->scroll.offset(), 0);
    app.press(ui::LogicalKey::arrowUp);
    app.t->pump(400ms);
    EXPECT_EQ(st->scroll.offset(), 0);
}

// A page of a button over the cast line and the similar titles, whose people and titles the
// test changes while the focus is elsewhere.
struct ChangingLinesPage {
    std::unique_ptr<ui::StateBase> createState() const;
};

// Builds its lines from cast and similar on every build, so the test can change either of them
// through setState and get new controls in the same LineNav.
class ChangingLinesPageState final : public ui::State<ChangingLinesPage> {
public:
    ui::ScrollController scroll;
    std::unique_ptr<LineNav> nav = std::make_unique<LineNav>(scroll);
    QString cast = QStringLiteral("Ann Lee, Bo Wu, Cy Dee");
    QStringList similar = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

    void dispose() override { nav->dispose(); }

    ui::ViewPtr build(ui::BuildContext& context) override {
        nav->lines = {"top", "cast", "similar"};
        std::vector<SimilarItem> items;
        for (const QString& id : similar) items.push_back({id, QString(), QStringLiteral("Title ") + id, [] {}});
        // castLine gives nothing for a cast without names and the result is used below without a
        // check, so cast must keep at least one name.
        std::optional<ui::ViewPtr> people = castLine(context, QString(), cast);
        return ui::Focus{
            .canRequestFocus = false,
            .skipTraversal = true,
            .onKey = [this](ui::FocusNode& n, const ui::KeyEvent& e) { return nav->onKey(n, e); },
            .child = ui::ScrollView{
                .controller = &scroll,
                .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                    .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                    .children = {nav->line("top", ui::Align{.alignment = ui::Alignment::centerLeft(),
                                                                            .child = V2Button{.key = ui::Key("top"), .label = "top",
                                                                                              .onTap = [] {}, .height = 60}}),
                                                 nav->line("cast", *people),
                                                 nav->line("similar", SimilarRow{.items = std::move(items)})}}}};
    }
};

std::unique_ptr<ui::StateBase> ChangingLinesPage::createState() const { return std::make_unique<ChangingLinesPageState>(); }

TEST(LineNavigation, APersonOrATitleLastLeftIsFoundAgainAfterTheLineChanged) {
    AppRootPage app;
    app.show();
    app.push([](ui::BuildContext&) -> ui::ViewPtr { return ChangingLinesPage{}; });
    auto* st = app.t->state<ChangingLinesPageState>(ui::Finder::byType<ChangingLinesPage>());
    ASSERT_NE(st, nullptr);
    ui::Element* top = app.t->element(ui::Finder::byText("top"));
    ASSERT_NE(top, nullptr);
    top->nearestFocusNode()->requestFocus();
    app.t->pump();
    // Whether the focused control shows the text (a person's name or a title).
    const auto focusedShows = [&](const char* text) {
        // Goes by the text shown and not by a place, so the check still holds after the control
        // has moved along its line.
        return app.t->texts(AppRootPage::key(app.focused())).contains(QString::fromUtf8(text));
    };
    const auto press = [&](ui::LogicalKey k, int times = 1) {
        for (int i = 0; i < times; ++i) {
            app.press(k);
            app.t->pump(400ms);
        }
    };
    // The cases run on one page, each starting from the lists the one before left. Counted from 0,
    // the control moves from place 1 to place 2 in each: Bo Wu in Ann, Bo, Cy becomes third in
    // Eve, Ann, Bo, Cy. A navigator that remembered only the place would land on a neighbour.
    const struct {
        int downs;         // from the top button: 1 to the cast, 2 to the similar titles
        const char* left;  // what had focus when the line was left
        std::function<void()> change;
    } cases[] = {
        {1, "Bo Wu", [&] { st->cast = QStringLiteral("Eve Ra, Ann Lee, Bo Wu, Cy Dee"); }},  // a person before them
        {1, "Ann Lee", [&] { st->cast = QStringLiteral("Cy Dee, Bo Wu, Ann Lee"); }},         // the order turned
        {2, "Title 2", [&] { st->similar = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}; }},
        {2, "Title 1", [&] { st->similar = {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        press(ui::LogicalKey::arrowDown, c.downs);
        // Goes to the start of the line from wherever the focus entered it; no line here has more
        // than four controls, and further presses at the start move nothing.
        press(ui::LogicalKey::arrowLeft, 4);
        // Then right until the wanted control has the focus, which makes it the one last left in
        // its line.
        for (int i = 0; i < 4 && !focusedShows(c.left); ++i) press(ui::LogicalKey::arrowRight);
        ASSERT_TRUE(focusedShows(c.left)) << app.focused().toStdString();
        press(ui::LogicalKey::arrowUp, c.downs);
        ASSERT_EQ(app.focused(), "top");
        // The lists change while the focus is on the top button, so the remembered control is
        // rebuilt without having the focus.
        st->setState([&] { c.change(); });
        app.t->pump(400ms);
        press(ui::LogicalKey::arrowDown, c.downs);
        EXPECT_TRUE(focusedShows(c.left)) << "the control last left in the line, wherever it stands now: " << app.focused().toStdString();
        // Back to the top button, where the next case starts counting its downs.
        press(ui::LogicalKey::arrowUp, c.downs);
    }
}

}  // namespace
