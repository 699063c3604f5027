// The settings page over a real session and preference store in the application root: the
// menu and its values, the layout, focus between menu and panel and the three ways Back ends,
// every panel's writes (language, PIN, hidden categories, live options, lists), the history
// panel's filter and removals with their list-scope check, and the account panel.
#include "platform/async/async.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/store_faults.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"
#include "ui/kit/krv_canvas.h"
#include "ui/screens/settings/settings_rows.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using ui::LogicalKey;
using namespace settings_screen::detail;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Declared ahead of the fixture because value() calls it; the definition stands below the class.
ui::Finder within(const QString& outer, const QString& inner);

// The fixture has no SetUp of its own: each test calls open() first, so that it can choose the
// window size or set the environment before the application is built. From then on key(), digits()
// and tap() act like a user and let the frames settle, so an expectation right after them sees the
// finished page.
class Settings : public ::testing::Test {
protected:
    // Null until open() runs. The session, the preferences and the UI driver are reached through
    // it, so nothing taken from it may be used after a reset.
    std::unique_ptr<AppRootPage> app;
    // Set by run() when the settings page has ended. open() does not clear it, so it speaks for
    // the whole test and not for the latest page.
    bool closed = false;

    void open(QSizeF size = {1920, 1080}) {
        window = size;
        app = std::make_unique<AppRootPage>(size);
        AppSession& s = *app->session;
        // The scope becomes the part after the @ in the stored keys, as in
        // "hidden_cats_live@list-a" or "watch_history@list-a". Tests that look into the store or
        // make a key fail depend on this very name.
        s.prefs->listScope = QStringLiteral("list-a");
        // The phase is set before show(), so that the frames built there hold the view keyed home,
        // which is looked up next and serves as the context the settings page opens from.
        s._setPhase(Phase::home);
        app->show();
        ui::Element* home = app->find(QStringLiteral("home"));
        ASSERT_NE(home, nullptr);
        // The coroutine stays suspended for as long as the page is open, so it is started and not
        // awaited; waiting for it here would block until somebody closed the page.
        async::start(run(*home), QStringLiteral("test"));
        app->t->pumpAndSettle();
    }
    // Waits for the page opened over home to end and only then raises closed. It holds a reference
    // to the home element and uses the fixture after the wait, so both have to outlive the page.
    QCoro::Task<void> run(ui::BuildContext& home) {
        auto shown = nav::openSettings(home);
        co_await shown;
        closed = true;
    }
    void key(LogicalKey k) {
        app->press(k);
        app->t->pumpAndSettle();
    }
    // Types each character as a key press and release that carries the text, and runs the frames
    // once at the end. One call with four digits therefore answers one step of the PIN pad. The
    // characters go through Latin-1, which is enough for digits.
    void digits(const char* typed) {
        for (const char* c = typed; *c; ++c) {
            app->t->keyDown(LogicalKey::character, {}, QString(QLatin1Char(*c)));
            app->t->keyUp(LogicalKey::character);
        }
        app->t->pumpAndSettle();
    }
    void tap(const QString& k) {
        app->t->tap(AppRootPage::key(k));
        app->t->pumpAndSettle();
    }
    QStringList menuItems() {
        // The names are cut out of the key descriptions: in "['settings-item-language']" the
        // opening "['" and "settings-item-" make 16 characters and the closing "']" makes 2, which
        // leaves "language". Another key prefix would need another number here.
        QStringList items;
        for (ui::Element* e : app->t->elements(ui::Finder::byType<MenuRow>())) items << e->view()->key().describe().mid(16).chopped(2);
        return items;
    }
    // Reads just the value part of a menu row, without its label. The result is an empty string
    // when the row shows no value, and also when there is no such row.
    QString value(const char* item) {
        return app->t->texts(within(QStringLiteral("settings-item-") + QLatin1String(item), "value")).join("");
    }
    // The size last given to open(), kept because canvasRect() needs it to find the scale.
    QSizeF window{1920, 1080};
    // Turns a rect from window pixels into units of the design canvas, so that expectations stay
    // the same at each window size. A window 580 wide has a canvas 1160 wide, a scale of 0.5, so a
    // view 100 pixels from the left stands at 200.
    QRectF canvasRect(const QString& k) {
        const double scale = KrvCanvas::scaleFor(window);
        const QRectF r = app->rect(k);
        return QRectF(r.topLeft() / scale, r.size() / scale);
    }
    // Fills in the live categories and nothing else: channels, films and series stay empty. The
    // history tests use this to get a recent channel that the catalogue does not know.
    static std::shared_ptr<Catalog> catalogWith(std::vector<Category> live) {
        auto c = std::make_shared<Catalog>();
        c->liveCats = std::move(live);
        return c;
    }
};

// Views keyed inner inside the view keyed outer.
ui::Finder within(const QString& outer, const QString& inner) {
    // Both keys are captured by value, since the finder is used after this function has returned
    // and its arguments are gone.
    const ui::Key o(outer), i(inner);
    // The outer view may be an ancestor at any depth, not just the parent. An element can be
    // without a view, so that is tested before its key is read.
    return ui::Finder([o, i](const ui::Element& e) {
        return e.view() && e.view()->key() == i &&
               e.findAncestor([&](const ui::Element& a) { return a.view() && a.view()->key() == o; }) != nullptr;
    });
}

Category cat(const char* id, const char* name) {
    Category c;
    c.categoryId = QString::fromLatin1(id);
    // Names are read as UTF-8 because they carry accents, as in "Notícias"; the ids are plain
    // ASCII.
    c.categoryName = QString::fromUtf8(name);
    return c;
}

TEST(SettingsLayout, FollowsTheWindowAndTheAvailableSize) {
    // The rows sit on both sides of each limit: 1199 is compact and 1200 is not, and a height of
    // 999 gives the smaller top and bottom distances that 1000 no longer has. At 1920 the menu
    // gets 844.8, which is 0.44 of the width; the same share would be 528 at 1200 and 880 at 2000,
    // where 640 and 848 are expected instead. In the wide rows the panel starts 144 after the
    // menu's width, as in 640 + 144 = 784.
    const struct {
        double window, width, height;
        bool compact;
        double menuWidth, top, panelLeft, panelBottom;
    } cases[] = {
        {1199, 1199, 1080, true, 1135, 176, 32, 32},
        {1200, 1200, 1080, false, 640, 176, 784, 180},
        {1400, 1400, 999, false, 640, 140, 784, 40},
        {1920, 1920, 1080, false, 844.8, 176, 988.8, 180},
        {2000, 2000, 1000, false, 848, 176, 992, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const Layout l = Layout::of(c.window, QSizeF(c.width, c.height));
        EXPECT_EQ(l.compact, c.compact);
        // Compared with a tolerance because 844.8 and 988.8 have no exact binary form; the whole
        // numbers below are compared exactly.
        EXPECT_NEAR(l.menuWidth, c.menuWidth, 0.01);
        EXPECT_EQ(l.top, c.top);
        EXPECT_NEAR(l.panelLeft, c.panelLeft, 0.01);
        EXPECT_EQ(l.panelBottom, c.panelBottom);
    }
}

TEST_F(Settings, MenuListsItemsWithTheirValuesAndTheListsItemOnlyForTwoLists) {
    open();
    EXPECT_EQ(menuItems(), (QStringList{"language", "parental", "hideLive", "hideMovies", "hideSeries", "live", "history", "refresh", "account"}));
    EXPECT_EQ(value("language"), "Português");
    EXPECT_EQ(value("parental"), "Ativado");
    EXPECT_EQ(value("hideLive"), "Nenhuma");
    EXPECT_EQ(value("live"), "Automático");
    AppSession& s = *app->session;
    // The label counts the stored ids and does not look them up: no catalogue is loaded here, and
    // "gone" still counts towards "3 ocultas". One id takes the singular form.
    const struct {
        QStringList ids;
        const char* text;
    } counts[] = {{{"1"}, "1 oculta"}, {{"1", "gone", "3"}, "3 ocultas"}};
    for (const auto& c : counts) {
        s.prefs->setHiddenCategories("movie", c.ids);
        // The test writes the preferences behind the page's back, so it has the session notify its
        // listeners and lets the frames run before it reads the menu again.
        s.notifyListeners();
        app->t->pumpAndSettle();
        EXPECT_EQ(value("hideMovies"), c.text);
    }
    s.prefs->setStreamFormat(StreamFormat::ts);
    PanelData data;
    // The second list has no name and counts all the same: two lists are what brings the lists
    // item into the menu.
    data.lists = {PanelList{.id = "a", .url = "", .name = "Casa"}, PanelList{.id = "b", .url = "", .name = ""}};
    s.panelData = data;
    s.currentList = std::make_shared<const PanelList>(data.lists[0]);
    s.notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(value("live"), "MPEG-TS");
    // Index 8 is where the account item stood before, so the lists item comes right after refresh.
    EXPECT_EQ(menuItems().at(8), "lists");
    // Wide layout on the design canvas.
    EXPECT_NEAR(canvasRect("settings-menu").left(), 72, 0.5);
    // These are the 1920 by 1080 numbers of the layout table: the menu ends at 72 + 844.8 = 916.8,
    // the panel begins 72 further on at 988.8, and it ends at 1920 - 72 = 1848 and 1080 - 180 =
    // 900.
    EXPECT_NEAR(canvasRect("settings-menu").width(), 844.8, 0.5);
    EXPECT_NEAR(canvasRect("settings-panel").left(), 988.8, 0.5);
    EXPECT_NEAR(canvasRect("settings-panel").right(), 1848, 0.5);
    EXPECT_NEAR(canvasRect("settings-panel").top(), 176, 0.5);
    EXPECT_NEAR(canvasRect("settings-panel").bottom(), 900, 0.5);
}

TEST_F(Settings, MenuFocusSelectsEnterGoesIntoThePanelAndBackReturnsThenCloses) {
    open();
    EXPECT_EQ(app->focused(), "settings-item-language");
    // Moving the focus is enough to select: the panel changes to the parental control before Enter
    // is pressed. Enter then only carries the focus into it.
    key(LogicalKey::arrowDown);
    EXPECT_EQ(app->focused(), "settings-item-parental");
    EXPECT_EQ(app->text("panel-title"), "Controle parental");
    EXPECT_EQ(app->text("panel-text"), "Categorias adultas pedem o PIN antes de abrir. O PIN padrão é 7315: troque por um só seu.");
    key(LogicalKey::enter);
    EXPECT_EQ(app->focused(), "change-pin");
    // The first Back leaves the panel for the row it belongs to, and the page stays open. It takes
    // a second Back, from the menu, to close it.
    key(LogicalKey::escape);
    EXPECT_EQ(app->focused(), "settings-item-parental");
    EXPECT_FALSE(closed);
    app->t->pump(400ms);  // past the back keys' debounce
    key(LogicalKey::escape);
    EXPECT_TRUE(closed);
}

// Beside the menu the panel keeps the arrows: Up and Down stop at its ends, and Left from its
// left edge goes to the selected row; the selected item never changes from inside the panel.
TEST_F(Settings, ThePanelKeepsTheArrowsAndLeftReturnsToTheSelectedRow) {
    // Each row starts on a fresh page, goes down to the menu row, enters its panel and then
    // presses keys. In the first case the focus enters on lang-pt, one Down reaches lang-en and
    // the other two change nothing. The two PIN buttons stand side by side, so Down stays on the
    // same one, and Left leaves the panel only from the left one.
    const struct {
        const char* row;
        int downsToRow;
        std::vector<LogicalKey> keys;
        const char* focused;
        const char* title;
    } cases[] = {
        {"settings-item-language", 0, {LogicalKey::arrowDown, LogicalKey::arrowDown, LogicalKey::arrowDown}, "lang-en", "Idioma"},
        {"settings-item-language", 0, {LogicalKey::arrowUp}, "lang-pt", "Idioma"},
        {"settings-item-parental", 1, {LogicalKey::arrowDown}, "change-pin", "Controle parental"},
        {"settings-item-parental", 1, {LogicalKey::arrowUp}, "change-pin", "Controle parental"},
        {"settings-item-parental", 1, {LogicalKey::arrowRight, LogicalKey::arrowDown}, "forgot-pin", "Controle parental"},
        {"settings-item-parental", 1, {LogicalKey::arrowRight, LogicalKey::arrowLeft}, "change-pin", "Controle parental"},
        {"settings-item-language", 0, {LogicalKey::arrowDown, LogicalKey::arrowLeft}, "settings-item-language", "Idioma"},
        {"settings-item-parental", 1, {LogicalKey::arrowRight, LogicalKey::arrowLeft, LogicalKey::arrowLeft}, "settings-item-parental", "Controle parental"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        open();
        for (int i = 0; i < c.downsToRow; ++i) key(LogicalKey::arrowDown);
        ASSERT_EQ(app->focused(), c.row);
        key(LogicalKey::enter);
        for (LogicalKey k : c.keys) key(k);
        EXPECT_EQ(app->focused(), c.focused);
        // An unchanged title shows that the arrows did not move the selection in the menu.
        EXPECT_EQ(app->text("panel-title"), c.title);
        // The old application goes before the next open(), which would otherwise build the new one
        // while the old one still existed.
        app.reset();
    }
}

TEST_F(Settings, CompactLayoutSwapsMenuAndPanel) {
    // 1160 is below the 1200 where the wide layout begins, so the menu and the panel take turns:
    // only one of them is in the tree at a time.
    open({580, 1000});  // a canvas 1160 wide
    EXPECT_EQ(app->count("settings-panel"), 0);
    key(LogicalKey::arrowDown);
    key(LogicalKey::enter);
    EXPECT_EQ(app->count("settings-menu"), 0);
    EXPECT_GT(app->count("settings-back"), 0);
    EXPECT_EQ(app->focused(), "change-pin");
    // With the menu out of the tree, Back has to bring it in again and put the focus on the row
    // that was entered, without closing the page.
    key(LogicalKey::escape);
    EXPECT_FALSE(closed);
    EXPECT_EQ(app->count("settings-panel"), 0);
    EXPECT_EQ(app->focused(), "settings-item-parental");
}

TEST_F(Settings, LanguageSwitchesEveryTextAtOnce) {
    open();
    key(LogicalKey::enter);
    key(LogicalKey::arrowDown);
    key(LogicalKey::enter);
    EXPECT_EQ(app->prefs->lang(), "en");
    EXPECT_EQ(Strings::lang().value(), "en");
    EXPECT_EQ(app->text("settings-title"), "Settings");
    EXPECT_EQ(value("language"), "English");
    // The focus is still on English after the switch, so one Up reaches Portuguese. This also
    // shows that the new texts did not cost the panel its focus.
    key(LogicalKey::arrowUp);
    key(LogicalKey::enter);
    EXPECT_EQ(app->prefs->lang(), "pt");
    EXPECT_EQ(app->text("settings-title"), "Configurações");
}

TEST_F(Settings, ChangePinTakesThreeStepsAndForgotResetsToTheDefault) {
    open();
    key(LogicalKey::arrowDown);
    key(LogicalKey::enter);
    key(LogicalKey::enter);  // change PIN
    digits("1111");          // wrong current PIN: stays in the first step
    EXPECT_EQ(app->count("pin-pad"), 1);
    // The three steps are the current PIN, the new one and its repetition. 7315 passes the first
    // and 2468 is the new PIN; 2460 does not match it, so nothing is stored. A single further 2468
    // finishes the change, which means that the new PIN was kept and only the repetition was asked
    // again.
    digits("7315");
    digits("2468");
    digits("2460");  // mismatch: asked again
    EXPECT_FALSE(app->prefs->checkParentalPin("2468"));
    digits("2468");
    EXPECT_EQ(app->count("pin-pad"), 0);
    EXPECT_TRUE(app->prefs->checkParentalPin("2468"));
    EXPECT_EQ(app->t->count(ui::Finder::byText("PIN alterado.")), 1);

    // Set by hand so that both outcomes can be told apart: cancelling has to leave the unlocked
    // state alone, and resetting the PIN has to end it.
    app->session->adultUnlocked = true;
    key(LogicalKey::arrowRight);
    EXPECT_EQ(app->focused(), "forgot-pin");
    key(LogicalKey::enter);
    EXPECT_EQ(app->t->count(ui::Finder::byText("PIN alterado.")), 0) << "the dialog took the toast away";
    // "Cancelar" has the focus, as in every confirmation: the question asks nothing of OK.
    EXPECT_EQ(app->text("confirm-text"), "Voltar o PIN para 7315?");
    EXPECT_EQ(app->focused(), "confirm-cancel");
    key(LogicalKey::enter);  // OK at once cancels
    EXPECT_TRUE(app->prefs->checkParentalPin("2468"));
    EXPECT_TRUE(app->session->adultUnlocked);
    EXPECT_EQ(app->focused(), "forgot-pin");
    key(LogicalKey::enter);
    // Cancel holds the focus when the question opens, so the confirming button has to be reached
    // with Right before Enter.
    key(LogicalKey::arrowRight);
    EXPECT_EQ(app->focused(), "confirm-yes");
    key(LogicalKey::enter);
    EXPECT_TRUE(app->prefs->checkParentalPin("7315"));
    EXPECT_FALSE(app->session->adultUnlocked);
}

TEST_F(Settings, HidingWritesCatalogueOrderDropsStaleIdsAndEmptyRemovesTheKey) {
    open();
    AppSession& s = *app->session;
    // Opened before there is a catalogue, which is the case for the empty text.
    tap("settings-item-hideLive");
    EXPECT_EQ(app->text("hide-empty"), "Nada nesta categoria ainda.");
    s.catalog = catalogWith({cat("10", "Notícias"), cat("20", "Esportes"), cat("30", "Filmes")});
    // An id that the catalogue does not have, as if its category had disappeared since it was
    // hidden. The next change made in the panel has to drop it.
    s.prefs->setHiddenCategories("live", {"gone"});
    s.notifyListeners();
    app->t->pumpAndSettle();
    // Tapped in the order 30, 10 and stored as 10, 30: the list follows the catalogue, not the
    // taps.
    tap("hide-30");
    tap("hide-10");
    EXPECT_EQ(s.prefs->hiddenCategories("live"), (QStringList{"10", "30"}));
    EXPECT_EQ(value("hideLive"), "2 ocultas");
    tap("hide-10");
    tap("hide-30");
    EXPECT_TRUE(s.prefs->hiddenCategories("live").isEmpty());
    // Showing the last hidden category again removes the stored key altogether; an empty list left
    // in the store would pass the check above but not this one.
    EXPECT_FALSE(s.prefs->store().contains("hidden_cats_live@list-a"));
}

TEST_F(Settings, LiveOptionsWriteAndTheExplanationFollowsFocus) {
    open();
    tap("settings-item-live");
    EXPECT_EQ(app->t->texts(within("grouping", "state")).join(""), "Ligado");
    tap("format-hls");
    EXPECT_EQ(app->prefs->streamFormat(), StreamFormat::hls);
    const QString formatText = app->text("panel-text");
    EXPECT_TRUE(formatText.startsWith("Escolhe por qual formato"));
    tap("grouping");
    // Grouping was on, so the tap turned it off. The explanation describes the option and not its
    // present value, which is why it still begins with "Ligado".
    EXPECT_FALSE(app->prefs->grouping());
    EXPECT_TRUE(app->text("panel-text").startsWith("Ligado: FHD, HD e SD"));
    tap("format-ts");
    EXPECT_TRUE(app->text("panel-text").startsWith("Escolhe por qual formato"));
}

// Starts each test on the history panel with three watched entries and one recent channel. The
// channels are kept apart from the watch history, so the tests check history() and recentsLive()
// separately.
class SettingsHistory : public Settings {
protected:
    void SetUp() override {
        open();
        AppPrefs& p = *app->prefs;
        auto entry = [](const char* kind, const char* id, const char* series, const char* title, const char* subtitle) {
            WatchEntry e;
            e.kind = kind, e.id = id, e.seriesId = series, e.title = QString::fromUtf8(title), e.subtitle = QString::fromUtf8(subtitle);
            e.posMs = 60000, e.durMs = 600000;
            return e;
        };
        // Saved one after the other, each awaited, so that their order is certain: the film is the
        // oldest and e2 the newest. e1 has neither title nor subtitle, to show what its row falls
        // back on.
        for (const WatchEntry& e : {entry("movie", "m1", "", "Heat", ""), entry("episode", "e1", "s1", "", ""),
                                    entry("episode", "e2", "s2", "Ep 2", "T1 E2")})
            testing_support::await(p.saveHistory(e));
        p.addRecentLive("77");
        app->session->catalog = catalogWith({cat("10", "Notícias")});  // without channel 77
        app->session->notifyListeners();
        tap("settings-item-history");
    }
    // The rows on screen, top to bottom.
    QStringList rows() {
        // The order is read from the screen: each known row that is present is paired with its top
        // edge and the pairs are sorted. A row with a key outside these four would not appear in
        // the result, so a test that adds entries has to add their keys here.
        std::vector<std::pair<double, QString>> found;
        for (const char* k : {"movie:m1", "episode:e1", "episode:e2", "live:77"})
            if (app->count(k)) found.push_back({app->rect(k).top(), QString::fromLatin1(k)});
        std::sort(found.begin(), found.end());
        QStringList out;
        for (const auto& f : found) out << f.second;
        return out;
    }
    QString rowText(const char* row, const char* part) { return app->t->texts(within(QString::fromLatin1(row), QString::fromLatin1(part))).join(""); }
};

TEST_F(SettingsHistory, FiltersByKindWithEntriesBeforeChannels) {
    // Within a kind the newest comes first, so e2 stands before e1. Under "all" the channel is
    // last although it was added last, because channels follow the entries. That filter also ends
    // the table on purpose: the checks after the loop need all four rows on screen.
    const struct {
        const char* filter;
        QStringList rows;
    } cases[] = {{"movies", {"movie:m1"}}, {"series", {"episode:e2", "episode:e1"}}, {"live", {"live:77"}},
                 {"all", {"episode:e2", "episode:e1", "movie:m1", "live:77"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        tap(QStringLiteral("history-filter-") + c.filter);
        EXPECT_EQ(rows(), c.rows);
    }
    EXPECT_EQ(rowText("movie:m1", "subtitle"), "Filmes");
    EXPECT_EQ(rowText("episode:e1", "title"), "e1");  // no title: the id
    EXPECT_EQ(rowText("episode:e2", "subtitle"), "Séries · T1 E2");
    EXPECT_EQ(rowText("live:77", "title"), "Canal 77");
    EXPECT_EQ(rowText("live:77", "subtitle"), "Canais");
}

TEST_F(SettingsHistory, RemovingOneItemAsksFirstAndCancelChangesNothing) {
    tap("episode:e2");
    EXPECT_EQ(app->text("confirm-text"), "Remover “Ep 2” dos recentes e apagar sua posição salva neste aparelho?");
    EXPECT_EQ(app->focused(), "confirm-cancel");
    tap("confirm-cancel");
    EXPECT_EQ(app->prefs->history().size(), 3u);
    tap("episode:e2");
    tap("confirm-yes");
    EXPECT_EQ(rows(), (QStringList{"episode:e1", "movie:m1", "live:77"}));
    EXPECT_EQ(app->prefs->history().size(), 2u);
    // The removed row can no longer hold the focus, so it goes to the first filter.
    EXPECT_EQ(app->focused(), "history-filter-all");
    EXPECT_GT(app->t->count(ui::Finder::byText("Histórico atualizado.")), 0);
    tap("live:77");
    tap("confirm-yes");
    EXPECT_TRUE(app->prefs->recentsLive().isEmpty());
}

TEST_F(SettingsHistory, ClearAllWritesNothingWhenAnotherListOpenedMeanwhile) {
    tap("history-clear");
    EXPECT_EQ(app->text("confirm-title"), "Limpar todo o histórico?");
    // The scope changes while the question is open, as when another list is opened meanwhile. The
    // answer belongs to the old list, so confirming it may not clear anything.
    app->prefs->listScope = QStringLiteral("list-b");
    tap("confirm-yes");
    app->prefs->listScope = QStringLiteral("list-a");
    app->session->notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(app->prefs->history().size(), 3u);
    EXPECT_EQ(app->prefs->recentsLive(), QStringList{"77"});

    // The same steps without a change of scope do clear both the entries and the channels, so the
    // first half did not pass merely because the button did nothing.
    tap("history-clear");
    ASSERT_EQ(app->text("confirm-title"), "Limpar todo o histórico?");
    tap("confirm-yes");
    EXPECT_TRUE(app->prefs->history().empty());
    EXPECT_TRUE(app->prefs->recentsLive().isEmpty());
    EXPECT_EQ(app->text("history-empty"), "Nenhum item no histórico.");
    // Nothing left: the clear button no longer asks.
    tap("history-clear");
    EXPECT_EQ(app->count("confirm-title"), 0);
}

// A write that fails is no update: no "Histórico atualizado.", and the focus stays on what
// asked for the removal.
TEST_F(SettingsHistory, AFailedWriteShowsNoUpdateAndLeavesTheFocusWhereItWas) {
    // Each case names the control that asks for the removal and the stored key whose writes are
    // made to fail, with the list scope after the @.
    const struct {
        const char* what;
        const char* control;
        const char* failingKey;
    } cases[] = {{"one entry", "episode:e2", "watch_history@list-a"},
                 {"a channel", "live:77", "recent_live@list-a"},
                 {"clear all", "history-clear", "watch_history@list-a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::failStoreWritesOf(app->dir.filePath(QStringLiteral("prefs.sqlite")), QString::fromLatin1(c.failingKey));
        // By the remote: from the first chip down to the control, OK, then the confirming button.
        tap("history-filter-all");
        // The limit of eight steps ends the loop when the control cannot be reached; the check
        // that follows then reports where the focus stopped.
        for (int i = 0; i < 8 && app->focused() != QString::fromLatin1(c.control); ++i) key(LogicalKey::arrowDown);
        ASSERT_EQ(app->focused(), QString::fromLatin1(c.control));
        key(LogicalKey::enter);
        ASSERT_EQ(app->focused(), "confirm-cancel");
        key(LogicalKey::arrowRight);
        key(LogicalKey::enter);
        EXPECT_EQ(app->count("confirm-title"), 0);
        EXPECT_EQ(app->t->count(ui::Finder::byText("Histórico atualizado.")), 0);
        // After a successful removal the focus would be on the first filter, so finding it on the
        // control tells the two outcomes apart.
        EXPECT_EQ(app->focused(), QString::fromLatin1(c.control));
    }
    EXPECT_EQ(app->prefs->history().size(), 3u);
    EXPECT_EQ(app->prefs->recentsLive(), QStringList{"77"});
}

TEST_F(Settings, AccountShowsTheFactsCopiesThemAndMapsTheUpdateCheck) {
    // The panel address is in force only while open() builds the application and is removed right
    // after, so that later tests in the same process do not inherit it. It points to this machine,
    // so the update check further down fails without reaching a real panel.
    qputenv("KORVANE_PANEL_BASES", QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toUtf8());
    open();
    qunsetenv("KORVANE_PANEL_BASES");
    AppSession& s = *app->session;
    s.macAddress = "00:1a:79:4c:2e:9b";
    s.deviceKey = "K7Q2M9";
    s.notifyListeners();
    tap("settings-item-account");
    // Label and value are separate texts that text() joins without a space. The address was given
    // in lower case and is shown in upper case.
    EXPECT_EQ(app->text("account-mac"), "Endereço MAC00:1A:79:4C:2E:9B");
    EXPECT_EQ(app->text("account-key"), "Chave do aparelhoK7Q2M9");
    EXPECT_EQ(app->t->texts(within("account-version", "value")).join(""), "2.0.9 · Windows");
    // Side by side on a wide panel, each half the inner width.
    EXPECT_NEAR(app->rect("account-mac").top(), app->rect("account-key").top(), 0.01);
    // The panel is 1848 - 988.8 = 859.2 wide; less 112 that leaves 747.2, so each half is expected
    // to be 373.6.
    EXPECT_NEAR(canvasRect("account-mac").width(), (1848 - 988.8 - 112) / 2, 0.5);
    EXPECT_GT(app->count("account-body-scroll"), 0);
    tap("account-copy");
    EXPECT_EQ(ui::clipboard::text(), "Endereço MAC: 00:1A:79:4C:2E:9B\nChave do aparelho: K7Q2M9");
    EXPECT_GT(app->t->count(ui::Finder::byText("MAC e chave copiados")), 0);

    ASSERT_GT(app->count("account-check"), 0);
    EXPECT_EQ(app->text("account-update-status"), "Consulte agora as atualizações liberadas para este aparelho.");
    // A check already running and an application in the background give the same answer. Only the
    // last case gets as far as asking the panel, and that request fails.
    const struct {
        const char* name;
        bool busy, foreground;
        const char* status;
    } cases[] = {{"busy", true, true, "A consulta está em andamento. Tente novamente em instantes."},
                 {"deferred", false, false, "A consulta está em andamento. Tente novamente em instantes."},
                 {"failed", false, true, "Não foi possível consultar a atualização. Confira a conexão e tente novamente."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.updateBusy = c.busy;
        s.foreground = c.foreground;
        tap("account-check");
        ASSERT_TRUE(app->drive([&] { return !app->text("account-update-status").startsWith("Consulte"); }));
        EXPECT_EQ(app->text("account-update-status"), c.status);
    }
    s.updateBusy = false;
    // Neither sign-out nor removal for a device list that cannot be removed.
    EXPECT_EQ(app->count("account-logout"), 0);
    EXPECT_EQ(app->count("account-remove"), 0);
    // A partner login is what brings the sign-out button; the removal of a list depends on other
    // conditions.
    s.loginSource = LoginSource::partner;
    s.notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_GT(app->count("account-logout"), 0);
    EXPECT_EQ(app->count("account-partner"), 0);  // no name, no partner line
}

TEST_F(Settings, AccountWithoutDeviceFactsSaysNotProvidedAndCopiesEmptyValues) {
    open();
    tap("settings-item-account");
    EXPECT_EQ(app->t->texts(within("account-mac", "value")).join(""), "Não informado");
    EXPECT_EQ(app->t->texts(within("account-key", "value")).join(""), "Não informado");
    tap("account-copy");
    // The panel shows "Não informado" for a missing fact, but the copied text leaves the value
    // empty, so the placeholder cannot be pasted as if it were an address or a key.
    EXPECT_EQ(ui::clipboard::text(), "Endereço MAC: \nChave do aparelho: ");
}

TEST_F(Settings, ListsLabelNamelessEntriesAndTheCurrentListStaysOpen) {
    open();
    AppSession& s = *app->session;
    PanelData data;
    data.lists = {PanelList{.id = "a", .url = "", .name = "Casa"}, PanelList{.id = "b", .url = "", .name = ""}};
    s.panelData = data;
    s.currentList = std::make_shared<const PanelList>(data.lists[0]);
    s.notifyListeners();
    app->t->pumpAndSettle();
    tap("settings-item-lists");
    EXPECT_EQ(app->t->texts(within("settings-item-lists", "value")).join(""), "");
    EXPECT_TRUE(app->text("list-1").startsWith("Casa"));
    // A list without a name is labelled with its position. Positions and row keys count from 1, so
    // the second entry is "list-2" and reads "Listas 2".
    EXPECT_TRUE(app->text("list-2").startsWith("Listas 2"));
    tap("list-1");  // the list in use: nothing happens
    EXPECT_FALSE(closed);
    EXPECT_EQ(app->count("settings-panel"), 1);
}

TEST_F(Settings, AHostileListNameShowsAsSentInOneRowOfThePanel) {
    open();
    AppSession& s = *app->session;
    // Markup, control characters, right-to-left text, 100 KB long: the panel's answer as sent,
    // less the override and the controls that would steer its drawing.
    const Json answer = sample_panel::SamplePanel::hostileDeviceAnswer({});
    // Checks the raw answer first, so that a shorter name after parsing can only come from the
    // parsing. The lower limit of 90 KB further down leaves room for the characters taken out.
    ASSERT_GE(answer["urls"][0]["playlist_name"].get<std::string>().size(), 100u * 1024);
    PanelData data = PanelData::fromJson(answer);
    ASSERT_EQ(data.lists.size(), 1u);
    const QString name = data.lists[0].name;
    ASSERT_GE(name.toUtf8().size(), 90 * 1024);
    // Kept are the markup, a Hebrew letter, the right-to-left mark and the line break. The next
    // line lists what has to be gone: the right-to-left override, the escape character and another
    // control character.
    ASSERT_TRUE(name.contains("<script>") && name.contains(QChar(0x05e8)) && name.contains(QChar(0x200f)) && name.contains('\n'));
    ASSERT_FALSE(name.contains(QChar(0x202e)) || name.contains(QChar(0x1b)) || name.contains(QChar(0x01)));
    // The second list brings the lists item into the menu, and its short name gives the row height
    // that the long one is measured against.
    data.lists.push_back(PanelList{.id = "b", .url = "", .name = "Casa"});
    s.panelData = data;
    s.currentList = std::make_shared<const PanelList>(data.lists[1]);
    s.notifyListeners();
    app->t->pumpAndSettle();
    tap("settings-item-lists");
    EXPECT_TRUE(app->text("list-1").startsWith(name)) << "not the name as sent";
    const QRectF row = canvasRect("list-1"), other = canvasRect("list-2");
    EXPECT_NEAR(row.height(), other.height(), 0.5) << "the long name made its row taller";
    EXPECT_LE(row.right(), canvasRect("settings-panel").right() + 0.5) << "the long name runs out of the panel";
}

TEST_F(Settings, RefreshShowsTheLastUpdateOnlyWhenKnown) {
    open();
    AppSession& s = *app->session;
    tap("settings-item-refresh");
    EXPECT_EQ(app->count("refresh-updated-at"), 0);
    auto catalog = std::make_shared<Catalog>();
    // The time has seconds and a one-digit hour, to show that the seconds are left out and the
    // hour is padded: 9:41:30 reads "09:41".
    catalog->updatedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 41, 30));
    s.catalog = catalog;
    s.notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text("refresh-updated-at"), "Atualizada às 09:41");
}

TEST_F(Settings, RefusedRemovalShowsTheRedMessage) {
    qputenv("KORVANE_PANEL_BASES", QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toUtf8());
    open();
    qunsetenv("KORVANE_PANEL_BASES");
    AppSession& s = *app->session;
    PanelData data;
    data.lists = {PanelList{.id = "p1", .url = "", .name = "Casa"}};
    s.panelData = data;
    // The stored id matches the panel's one list, which makes it a list that can be removed. If
    // that fails, the check below prints both ids.
    s.prefs->setPlaylistId("p1");
    s.macAddress = "00:1a:79:4c:2e:9b";
    s.notifyListeners();
    app->t->pumpAndSettle();
    ASSERT_TRUE(s.canRemoveList()) << s.activePlaylistId().toStdString() << s.prefs->playlistId().toStdString();
    tap("settings-item-account");
    ASSERT_GT(app->count("account-remove"), 0);
    tap("account-remove");
    EXPECT_EQ(app->text("confirm-title"), "Remover esta lista?");
    // A cancelled question leaves the button usable, so the next tap asks again.
    tap("confirm-cancel");
    tap("account-remove");
    tap("confirm-yes");
    ASSERT_TRUE(app->drive([&] { return app->count("account-message") > 0; }));
    EXPECT_EQ(app->text("account-message"), "Não foi possível remover agora. Tente de novo.");
    EXPECT_FALSE(closed);
}

// What a panel's scroll view shows of a view: its rect within the visible part of the panel
// (empty when nothing of it is on screen).
QRectF shownIn(AppRootPage& app, const QString& scroll, const ui::Finder& inner) {
    // The overlap of the two rects. A view 40 high with its upper 30 scrolled out of sight gives a
    // height of 10, so comparing this height with the full one tells whether the view shows whole.
    return app.t->rect(inner).intersected(app.rect(scroll));
}

TEST_F(Settings, AfterARemovalTheHistoryPanelShowsFromItsTitle) {
    open({1280, 720});
    for (int i = 0; i < 10; ++i) {
        WatchEntry e;
        e.kind = "movie", e.id = QString::number(100 + i), e.title = QStringLiteral("Filme %1").arg(i);
        e.posMs = 60000, e.durMs = 600000;
        testing_support::await(app->prefs->saveHistory(e));
        // The clock moves on by a second between the saves, so that no two films share a time:
        // film 109 is the newest, and film 100 is the oldest and comes last in the list.
        app->t->clock().setWallMs(app->t->clock().nowMs() + 1000);
    }
    app->session->notifyListeners();
    // History is the seventh menu item, six steps below the first.
    for (int i = 0; i < 6; ++i) key(LogicalKey::arrowDown);
    key(LogicalKey::enter);
    ASSERT_EQ(app->focused(), "history-filter-all");
    // Down to the oldest film, at the foot of the list: the panel scrolls with it.
    for (int i = 0; i < 12 && app->focused() != "movie:100"; ++i) key(LogicalKey::arrowDown);
    ASSERT_EQ(app->focused(), "movie:100");
    // The title has no key of its own, so it is found by its text, and only inside the history
    // panel, where the same words elsewhere on the page cannot be taken for it.
    const ui::Finder title([](const ui::Element& e) {
        return e.renderBox() && e.renderBox()->text() == QStringLiteral("Histórico recente") &&
               e.findAncestor([](const ui::Element& a) { return a.view() && a.view()->key() == ui::Key(QStringLiteral("history-panel")); });
    });
    // The title has to be at least partly out of sight before the removal; otherwise the checks at
    // the end would pass without any scrolling back.
    ASSERT_LT(shownIn(*app, "history-scroll", title).height(), app->t->rect(title).height()) << "scrolled past the title";
    key(LogicalKey::enter);
    tap("confirm-yes");
    EXPECT_EQ(app->count("movie:100"), 0);
    EXPECT_EQ(app->focused(), "history-filter-all");
    // The title shows whole, as when the panel opened.
    EXPECT_NEAR(shownIn(*app, "history-scroll", title).height(), app->t->rect(title).height(), 0.01);
    EXPECT_GE(app->t->rect(title).top(), app->rect("history-scroll").top());
}

TEST_F(Settings, TheAccountPanelsLastButtonShowsWholeUnderATwoLineStatus) {
    qputenv("KORVANE_PANEL_BASES", QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toUtf8());
    open({1280, 720});
    qunsetenv("KORVANE_PANEL_BASES");
    AppSession& s = *app->session;
    s.loginSource = LoginSource::partner;
    // In the background the check would be put off with another message; the test needs the one
    // for a failed request, which takes two lines in this window.
    s.foreground = true;
    s.notifyListeners();
    tap("settings-item-account");
    tap("account-check");
    ASSERT_TRUE(app->drive([&] { return app->text("account-update-status").startsWith("Não foi possível"); }));
    app->t->pumpAndSettle();
    ASSERT_GT(app->count("account-logout"), 0);
    // Nothing has scrolled the body: the sign-out button below the status shows whole.
    const QRectF button = app->rect("account-logout");
    EXPECT_NEAR(shownIn(*app, "account-body-scroll", AppRootPage::key("account-logout")).height(), button.height(), 0.01)
        << "button " << button.top() << "-" << button.bottom() << ", visible to " << app->rect("account-body-scroll").bottom();
    // The body scrolls down to the panel's edge.
    EXPECT_NEAR(app->rect("account-body-scroll").bottom(), app->rect("settings-panel").bottom(), 0.01);
    // The window is 720 high for a canvas of 1080, a scale of two thirds, so the panel's bottom at
    // 900 is 600 pixels down.
    EXPECT_NEAR(canvasRect("settings-panel").bottom(), 1080 - 180, 0.5);
}

}  // namespace
