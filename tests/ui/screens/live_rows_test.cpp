// The live page's channel rows over a long category of a real session: Down held from the
// first row walks the list one row per key repeat to its end with only the rows on screen
// (and the list's margin) alive and only their focus nodes kept, and Back out of full screen
// after zapping puts the focus on the row of the channel now playing, wherever it is listed.
#include "live_fixture.h"

#include "platform/ui/focus_manager.h"
#include "ui/kit/content.h"

using namespace live_testing;
using ui::LogicalKey;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class LiveRows : public LiveFixture {
public:
    sample_provider::Options providerOptions() override {
        sample_provider::Options o = LiveFixture::providerOptions();
        o.shape.live = 600;  // about 120 channels in each category
        return o;
    }
    QString focused() {
        ui::FocusNode* f = t->host().focusManager().primaryFocus();
        return f ? f->debugLabel() : QString();
    }
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) t->pump(16ms);
    }
    int rowsAlive() {
        int alive = 0;
        for (const auto& [key, node] : s().rowNodes) alive += node->attached();
        return alive;
    }
    // Focuses the category item of key from the category column and chooses it with Right
    // inside the focus debounce, as a remote does; the focus lands on its first row.
    void chooseWithKeys(const QString& key) {
        const QStringList keys = s()._catKeys(s()._cats(*session, *session->catalog));
        for (int guard = 0; guard < keys.size() && focused() != QStringLiteral("cat-") + key; ++guard) {
            const int at = int(keys.indexOf(focused().mid(4)));
            t->press(at < keys.indexOf(key) ? LogicalKey::arrowDown : LogicalKey::arrowUp);
            t->pump(50ms);
        }
        ASSERT_EQ(focused(), QStringLiteral("cat-") + key);
        t->press(LogicalKey::arrowRight);
        frames(4);
        ASSERT_EQ(*s().category, key);
    }
    // The row's face is white (remote-control mode is on after arrow keys): the colour a few
    // units inside its left edge, beside the number.
    bool highlighted(const LiveGroup& g) {
        const QRectF r = t->rect(ui::Finder::byKey(QStringLiteral("row-") + g.key));
        if (r.isEmpty()) return false;
        const QColor c = t->colorAt(QPointF(r.left() + 8, r.top() + 48));
        return qGray(c.rgb()) > 200;
    }
    QString largestCategory() {
        QString largest;
        std::size_t most = 0;
        for (const auto& [cat, groups] : build().byCategory)
            if (groups.size() > most && !content::isAdultCategory(session->catalog->liveCats, cat)) {
                most = groups.size();
                largest = cat;
            }
        return largest;
    }
};

TEST_F(LiveRows, HeldDownWalksALongCategoryRowByRowWithOnlyTheShownRowsAlive) {
    open();
    ASSERT_TRUE(startedPlaying());
    frames();
    const QString key = largestCategory();
    chooseWithKeys(key);
    const std::vector<LiveGroup> rows = s().shownChannels.copies();
    ASSERT_GE(rows.size(), 60u);
    ASSERT_EQ(focused(), QStringLiteral("ch-") + rows.front().key);
    // Key repeat every 32 ms, two frames each: the focus runs ahead of the 160 ms reveal.
    t->keyDown(LogicalKey::arrowDown);
    frames(2);
    int mostAlive = 0;
    std::size_t mostNodes = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(focused(), QStringLiteral("ch-") + rows[i].key) << "row " << i;
        mostAlive = std::max(mostAlive, rowsAlive());
        mostNodes = std::max(mostNodes, s().rowNodes.size());
        if (i + 1 < rows.size()) {
            t->keyRepeat(LogicalKey::arrowDown);
            frames(2);
        }
    }
    t->keyUp(LogicalKey::arrowDown);
    t->pump(300ms);
    EXPECT_EQ(*s().category, key);
    EXPECT_EQ(focused(), QStringLiteral("ch-") + rows.back().key);
    EXPECT_NEAR(s().channelScroll.offset(), s().channelScroll.maxExtent(), 1);
    // About 8 rows on screen and 2.5 rows of margin on each side; the nodes of rows that left
    // are dropped once the map outgrows a few screens, whatever the list's length.
    EXPECT_LE(mostAlive, 16);
    EXPECT_LE(mostNodes, std::size_t(live::detail::kRowNodesKept) + 16);
    EXPECT_LT(mostNodes, rows.size() / 2);
}

TEST_F(LiveRows, BackAfterZappingFocusesThePlayingChannelsRow) {
    // Zap keys in full screen from the first row: Up moves down the list, Down wraps to its end.
    struct Case {
        const char* name;
        std::vector<LogicalKey> keys;
        int expected;  // index in the list; negative from its end
        QSizeF window{1920, 1080};
    };
    const std::vector<Case> cases{
        {"one up", {LogicalKey::arrowUp}, 1},
        {"down wraps to the last", {LogicalKey::arrowDown}, -1},
        {"twelve up, past the rows built", std::vector<LogicalKey>(12, LogicalKey::arrowUp), 12},
        {"up, down, then the number of a row not built", {LogicalKey::arrowUp, LogicalKey::arrowDown}, 15},
        {"one up in a 1280 x 720 window", {LogicalKey::arrowUp}, 1, {1280, 720}},
        {"up, down, then a number in a 1280 x 720 window", {LogicalKey::arrowUp, LogicalKey::arrowDown}, 1, {1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(std::nullopt, c.window);
        ASSERT_TRUE(startedPlaying());
        frames();
        chooseWithKeys(largestCategory());
        const std::vector<LiveGroup> rows = s().shownChannels.copies();
        ASSERT_GE(rows.size(), 20u);
        ASSERT_EQ(focused(), QStringLiteral("ch-") + rows.front().key);
        t->press(LogicalKey::enter);  // plays the first row in the preview
        ASSERT_TRUE(until([&] { return s().started && s().current->key == rows.front().key; }, 10s));
        t->press(LogicalKey::enter);  // OK on the playing row: full screen
        frames();
        ASSERT_TRUE(s().fullScreen);
        for (LogicalKey k : c.keys) {
            t->press(k);
            t->pump(100ms);
        }
        const LiveGroup& target = rows[std::size_t(c.expected >= 0 ? c.expected : int(rows.size()) + c.expected)];
        if (c.keys.size() == 2) {
            // After the zaps have played, the target's number typed.
            t->pump(600ms);
            for (QChar d : target.first().num.toString()) t->press(LogicalKey(int(LogicalKey::digit0) + d.digitValue()));
        }
        ASSERT_TRUE(until([&] { return s().current && s().current->key == target.key; }, 2s));
        t->pump(600ms);
        t->press(LogicalKey::escape);
        frames(6);
        ASSERT_FALSE(s().fullScreen);
        EXPECT_EQ(focused(), QStringLiteral("ch-") + target.key);
        ui::FocusNode* row = s().rowNodes.at(target.key).get();
        ASSERT_TRUE(row->attached());
        EXPECT_TRUE(t->host().focusManager().primaryFocus() == row);
        // The faces follow: the focused row is drawn white, the row focused before full
        // screen is not.
        t->pump(300ms);
        EXPECT_TRUE(highlighted(target));
        if (target.key != rows.front().key) {
            EXPECT_FALSE(highlighted(rows.front()));
        }
        t.reset();
        session_testing::settle(100);
    }
}

// Each row built asks the short guide for its channel. An answer rebuilds the row that shows
// it: the page (both lists, the preview, every other row) stays as it was, and the row shows
// its programme.
TEST_F(LiveRows, AGuideAnswerRebuildsItsRowAndNotThePage) {
    open();
    ASSERT_TRUE(startedPlaying());
    frames();
    chooseWithKeys(largestCategory());
    auto settled = [&] { return s().guide.inFlight.empty() && s().guide.queue.empty(); };
    ASSERT_TRUE(waitReal(settled));
    frames();
    const ui::Element* page = t->element(ui::Finder::byType<LiveScreen>());
    ASSERT_NE(page, nullptr);
    const int pageBuilds = page->buildCount();
    const std::size_t cached = s().guide.cache.size();
    // Down past the rows built so far: each new one asks for its guide as it comes in.
    for (int i = 0; i < 12; ++i) {
        t->press(LogicalKey::arrowDown);
        frames(2);
    }
    ASSERT_TRUE(waitReal(settled));
    frames();
    const std::size_t answers = s().guide.cache.size() - cached;
    ASSERT_GE(answers, 5u);
    int shown = 0;
    for (const LiveGroup& g : s().shownChannels.copies()) {
        auto node = s().rowNodes.find(g.key);
        if (node == s().rowNodes.end() || !node->second->attached()) continue;
        const std::optional<EpgItem> now = epg::nowAndNext(s()._guide(g), Clock::current().now()).now;
        if (!now) continue;
        const QRectF row = t->rect(ui::Finder::byKey(QStringLiteral("row-") + g.key));
        bool inRow = false;
        for (ui::Element* e : t->elements(ui::Finder::byText(now->title)))
            inRow = inRow || (e->renderBox() && row.contains(e->renderBox()->rectInPage().center()));
        EXPECT_TRUE(inRow) << qPrintable(g.key);
        ++shown;
    }
    EXPECT_GE(shown, 5);
    // The focus debounce and the preview's own answer may rebuild the page; the rows' answers do not.
    EXPECT_LE(page->buildCount() - pageBuilds, 3) << answers << " answers";
}

}  // namespace

