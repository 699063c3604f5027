// The live page's two columns over a real session: Left and Right between the category
// column and the channel rows (to the chosen category, to the playing channel, to the first
// row of a category still waiting for its focus debounce), the parental PIN asked when an
// adult category is chosen (dismissed, wrong, right; once unlocked its channels are listed
// and searched), and the category filter (folded, the recents and favourites only while it
// is empty).
#include "live_fixture.h"

#include "core/catalog/titles.h"
#include "platform/ui/focus_manager.h"
#include "ui/kit/content.h"
#include "ui/kit/v2_search.h"

using namespace live_testing;
using ui::LogicalKey;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class LiveColumns : public LiveFixture {
public:
    QString focused() {
        ui::FocusNode* f = t->host().focusManager().primaryFocus();
        return f ? f->debugLabel() : QString();
    }
    // Pumps a few frames: a jump asks for its focus after the frame.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) t->pump(16ms);
    }
    QStringList listedCategories() {
        QStringList out;
        for (const QString& key : QStringList{"#recent", "#fav"} + categoryIds())
            if (t->count(ui::Finder::byKey(QStringLiteral("cat-") + key)) > 0) out << key;
        return out;
    }
    QStringList categoryIds() {
        QStringList ids;
        for (const Category& c : session->catalog->liveCats) ids << c.categoryId;
        return ids;
    }
    QString adultCategory() {
        for (const Category& c : session->catalog->liveCats)
            if (content::isAdultName(c.categoryName)) return c.categoryId;
        return QString();
    }
};

// A list large enough that the adult category holds channels.
class LiveAdult : public LiveColumns {
public:
    sample_provider::Options providerOptions() override {
        sample_provider::Options o = LiveFixture::providerOptions();
        o.shape.live = 400;
        return o;
    }
    void SetUp() override {
        qputenv("KORVANE_DEFAULT_PIN", "2580");
        LiveColumns::SetUp();
    }
    void TearDown() override {
        LiveColumns::TearDown();
        qunsetenv("KORVANE_DEFAULT_PIN");
    }
    void digits(const QString& typed) {
        for (QChar c : typed) {
            t->keyDown(LogicalKey::character, {}, QString(c));
            t->keyUp(LogicalKey::character);
        }
        t->pump();
    }
    bool padShown() { return t->count(ui::Finder::byKey("pin-pad")) > 0; }
};

TEST_F(LiveColumns, LeftGoesToTheChosenCategoryAndRightToThePlayingChannel) {
    open();
    ASSERT_TRUE(startedPlaying());
    const QString category = *s().category;
    const LiveGroup playing = *s().current;
    frames();
    EXPECT_EQ(focused(), QStringLiteral("cat-") + category);
    t->press(LogicalKey::arrowRight);
    frames();
    EXPECT_EQ(focused(), QStringLiteral("ch-") + playing.key);
    // Two rows down, then Left: the chosen category, whatever row the focus left.
    t->press(LogicalKey::arrowDown);
    t->press(LogicalKey::arrowDown);
    frames();
    ASSERT_GE(s().shownChannels.size(), 3u);
    EXPECT_EQ(focused(), QStringLiteral("ch-") + s().shownChannels[2].key);
    t->press(LogicalKey::arrowLeft);
    frames();
    EXPECT_EQ(focused(), QStringLiteral("cat-") + category);
    // Right again: back to the playing channel, not to the row the focus left.
    t->press(LogicalKey::arrowRight);
    frames();
    EXPECT_EQ(focused(), QStringLiteral("ch-") + playing.key);
    EXPECT_EQ(*s().category, category);
}

TEST_F(LiveColumns, RightBeforeTheCategoryDebounceChoosesItAndFocusesItsFirstRow) {
    open();
    ASSERT_TRUE(startedPlaying());
    frames();
    const QString first = *s().category;
    // The next listed category that is not adult and has channels.
    const QStringList keys = s()._catKeys(s()._cats(*session, *session->catalog));
    const int at = int(keys.indexOf(first));
    ASSERT_GE(at, 0);
    ASSERT_LT(at + 1, keys.size());
    const QString next = keys[at + 1];
    ASSERT_FALSE(content::isAdultCategory(session->catalog->liveCats, next));
    const std::vector<LiveGroup>* nextGroups = build().byCategory.find(next);
    ASSERT_TRUE(nextGroups && !nextGroups->empty());
    t->press(LogicalKey::arrowDown);
    t->pump(100ms);  // well inside the 350 ms debounce
    EXPECT_EQ(focused(), QStringLiteral("cat-") + next);
    EXPECT_TRUE(s().catFocusDebounce.active());
    EXPECT_EQ(*s().category, first);
    t->press(LogicalKey::arrowRight);
    frames(4);
    EXPECT_FALSE(s().catFocusDebounce.active());
    EXPECT_EQ(*s().category, next);
    EXPECT_EQ(focused(), QStringLiteral("ch-") + nextGroups->front().key);
    // Left from there comes back to that category.
    t->press(LogicalKey::arrowLeft);
    frames();
    EXPECT_EQ(focused(), QStringLiteral("cat-") + next);
}

TEST_F(LiveColumns, TheCategoryFilterFoldsAndHidesRecentsAndFavouritesWhileSet) {
    open();
    ASSERT_TRUE(startedPlaying());
    frames();
    const QString adult = adultCategory();
    ASSERT_FALSE(adult.isEmpty());
    QString comedy;
    for (const Category& c : session->catalog->liveCats)
        if (c.categoryName.contains(QStringLiteral("Comedy"))) comedy = c.categoryId;
    ASSERT_FALSE(comedy.isEmpty());
    struct Case {
        QString filter;
        QStringList listed;
    };
    const QStringList all = QStringList{"#recent", "#fav"} + categoryIds();
    const std::vector<Case> cases{
        {QString(), all},
        {QStringLiteral("  CÓMEDY "), {comedy}},  // case, accents and blanks folded away
        {QStringLiteral("xxx"), {adult}},
        {QStringLiteral("live"), categoryIds()},
        {QStringLiteral("zzz"), {}},
        {QString(), all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        const V2Search field = *ui::propsOf<V2Search>(t->element(ui::Finder::byKey("live-cat-search"))->view().get());
        field.controller->setText(c.filter);
        field.onChanged(c.filter);
        frames();
        EXPECT_EQ(listedCategories(), c.listed);
        EXPECT_EQ(s()._catKeys(s()._cats(*session, *session->catalog)), c.listed);
    }
}

TEST_F(LiveAdult, ChoosingAnAdultCategoryAsksForThePinOnce) {
    open();
    ASSERT_TRUE(startedPlaying());
    frames();
    const QString adult = adultCategory();
    ASSERT_FALSE(adult.isEmpty());
    const std::vector<LiveGroup>* adultGroups = build().byCategory.find(adult);
    ASSERT_TRUE(adultGroups && !adultGroups->empty()) << "the generated list has no adult channel";
    const QString before = *s().category;
    auto choose = [&] {
        s()._catNode(adult)->requestFocus();
        frames();
        EXPECT_EQ(focused(), QStringLiteral("cat-") + adult);
        EXPECT_FALSE(s().catFocusDebounce.active());  // focus alone never opens it
        t->press(LogicalKey::enter);
        t->pump(400ms);
    };
    struct Case {
        const char* name;
        QString typed;  // digits typed into the pad; then Back when not accepted
        bool opens;
    };
    const std::vector<Case> cases{
        {"dismissed", QString(), false},
        {"wrong PIN", QStringLiteral("1111"), false},
        {"right PIN", QStringLiteral("2580"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose();
        ASSERT_TRUE(padShown());
        EXPECT_EQ(*s().category, before);
        digits(c.typed);
        if (!c.opens) {
            EXPECT_TRUE(padShown());
            t->press(LogicalKey::escape);
        }
        t->pump(400ms);
        t->pump(100ms);
        EXPECT_FALSE(padShown());
        EXPECT_EQ(session->adultUnlocked, c.opens);
        EXPECT_EQ(*s().category, c.opens ? adult : before);
    }
    // The adult channels are listed and the search finds them now.
    ASSERT_EQ(s().shownChannels.size(), adultGroups->size());
    EXPECT_EQ(s().shownChannels.front().key, adultGroups->front().key);
    s()._runSearch(adultGroups->front().name);
    t->pump(20ms);
    bool found = false;
    for (const LiveGroup& g : s().shownChannels) found = found || g.key == adultGroups->front().key;
    EXPECT_TRUE(found);
    // Unlocked for the run: another choice of it asks nothing.
    s().setState([&] { s().category = before; });
    t->pump(20ms);
    choose();
    EXPECT_FALSE(padShown());
    EXPECT_EQ(*s().category, adult);
}

TEST_F(LiveAdult, LockedAdultChannelsStayOutOfTheSearch) {
    open();
    ASSERT_TRUE(startedPlaying());
    const std::vector<LiveGroup>* adultGroups = build().byCategory.find(adultCategory());
    ASSERT_TRUE(adultGroups && !adultGroups->empty());
    // Every channel of the name, in list order, adult ones only once unlocked.
    const QString name = adultGroups->front().name;
    auto expected = [&](bool unlocked) {
        QStringList keys;
        for (const auto& [cat, groups] : build().byCategory)
            for (const LiveGroup& g : groups)
                if (titles::foldText(g.name).contains(titles::foldText(name)) &&
                    (unlocked || !content::isAdultCategory(session->catalog->liveCats, cat)))
                    keys << g.key;
        return keys;
    };
    auto listed = [&] {
        QStringList keys;
        for (const LiveGroup& g : s().shownChannels) keys << g.key;
        return keys;
    };
    s()._runSearch(name);
    t->pump(20ms);
    EXPECT_EQ(*s().category, QStringLiteral("#search"));
    EXPECT_EQ(listed(), expected(false));
    session->adultUnlocked = true;
    s()._runSearch(name + QStringLiteral(" "));
    t->pump(20ms);
    EXPECT_EQ(listed(), expected(true));
    EXPECT_GT(expected(true).size(), expected(false).size());
}

}  // namespace
