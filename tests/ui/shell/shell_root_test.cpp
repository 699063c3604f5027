// The application root over a real session (not started: the test moves its phase): the
// screen of each phase under its key, the cross-fade, the pages closed when home is left,
// the lifecycle forwarded, the language followed by every page, the updates cleaned once.
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/builder.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "platform/ui/text.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/strings.h"
#include "ui/shell/krv_app.h"
#include "ui/shell/nav.h"
#include "ui/shell/session_scope.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The session is created but never started here, so its phase changes only when a test calls
// _setPhase and the root can be checked one phase at a time. The temporary folder is declared
// first and so destroyed last, after the preferences and the session whose paths lie inside it.
class Root : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppLog log;
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;
    std::unique_ptr<ui::Tester> t;

    // The data folder variable is set before the session is created and the root shown, so
    // whatever reads it during the test finds this test's own folder. The keys and the language
    // are process-wide and have to be put in a known state for each test.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("KORVANE_DATA_DIR", dir.path().toUtf8());
        TvKeys::install(false);
        TvKeys::resetForTests();
        Strings::lang().setValue(QStringLiteral("pt"));
        prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
        session = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
        t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
    }
    // The views go first, while the session they were given and the folder variable still exist.
    // The language is put back because one test switches it to English and the value would outlive
    // the fixture.
    void TearDown() override {
        t.reset();
        session.reset();
        Strings::lang().setValue(QStringLiteral("pt"));
        qunsetenv("KORVANE_DATA_DIR");
    }

    // Mounts the root for the phase the session has at that moment, so a test that wants another
    // first screen sets the phase before the call.
    void show() { t->setRoot(KrvApp{.session = session, .tv = false}); }
    // Home on screen; the element of its screen, which the openers push from.
    ui::Element* showHome() {
        // Set before mounting, so home is the first screen built and not the target of a fade from
        // boot.
        session->_setPhase(Phase::home);
        show();
        t->pumpAndSettle();
        // The tree owns the element, so the pointer holds only while home stays mounted. Callers
        // check it for null before they push from it.
        return t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
    }
    // Returns a count and not a flag: 0 means the screen is gone, and 2 would show that the same
    // key was mounted twice.
    int shown(const char* key) { return t->count(ui::Finder::byKey(ui::Key(QString::fromLatin1(key)))); }
    // Looked up afresh on each call, because a test may replace the whole tree. It needs a mounted
    // root. The routes it holds include the bottom one, so a size of 1 means nothing is pushed.
    ui::NavigatorState* navigator() { return TvKeys::rootNavigator().currentState<ui::NavigatorState>(); }
};

TEST_F(Root, EachPhaseShowsItsScreenUnderItsKeyWithACrossFade) {
    show();
    EXPECT_EQ(shown("boot"), 1);
    // Each row starts from the screen the row before it left, so the order matters: the table goes
    // through one issue screen to the other and ends by returning to boot.
    const struct {
        Phase phase;
        const char* key;
    } cases[] = {{Phase::entry, "entry"},
                 {Phase::network, "issue-network"},
                 {Phase::listIssue, "issue-listIssue"},
                 {Phase::home, "home"},
                 {Phase::boot, "boot"}};
    const char* previous = "boot";
    for (const auto& c : cases) {
        session->_setPhase(c.phase);
        // Stops 100 ms into the change, while the outgoing screen is still mounted beside the new
        // one. The later 140 ms bring the total to 240 ms, and settling then lets the old screen
        // be removed before it is counted.
        t->pump(100ms);
        // Halfway through the fade both screens stand.
        EXPECT_EQ(shown(c.key), 1) << c.key;
        EXPECT_EQ(shown(previous), 1) << previous;
        t->pump(140ms);
        t->pumpAndSettle();
        EXPECT_EQ(shown(c.key), 1) << c.key;
        EXPECT_EQ(shown(previous), 0) << previous;
        previous = c.key;
    }
}

TEST_F(Root, MovingBetweenTheIssuePhasesBuildsTheIssueScreenAfresh) {
    session->_setPhase(Phase::network);
    show();
    t->pumpAndSettle();
    // This pointer only proves that the first issue screen was there. After the phase change the
    // test goes by key counts and does not touch it, since the element may no longer exist.
    const ui::Element* first = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("issue-network"))));
    ASSERT_NE(first, nullptr);
    session->_setPhase(Phase::listIssue);
    t->pumpAndSettle();
    EXPECT_EQ(shown("issue-network"), 0);
    EXPECT_EQ(shown("issue-listIssue"), 1);
}

TEST_F(Root, LeavingHomeClosesEveryPushedPageAfterTheFrame) {
    ui::Element* home = showHome();
    ASSERT_NE(home, nullptr);
    // The openers are started and not awaited, so the test goes on while their pages are open.
    async::start(nav::openSettings(*home), QStringLiteral("test"));
    async::start(nav::openSearch(*home, QStringLiteral("nova")), QStringLiteral("test"));
    t->pumpAndSettle();
    // Three routes: the bottom one with home, the settings page and the search page.
    ASSERT_EQ(navigator()->routes().size(), 3u);

    // A phase change inside home closes nothing.
    session->notifyListeners();
    t->pumpAndSettle();
    EXPECT_EQ(navigator()->routes().size(), 3u);

    // From three routes down to one: both pushed pages must go, while the bottom route stays and
    // now shows the boot screen.
    session->_setPhase(Phase::boot);
    t->pumpAndSettle();
    EXPECT_EQ(navigator()->routes().size(), 1u);
    EXPECT_EQ(shown("boot"), 1);
}

TEST_F(Root, LeavingHomeLeavesTheUpdatePromptOpenAsItIs) {
    ui::Element* home = showHome();
    ASSERT_NE(home, nullptr);
    async::start(nav::openSettings(*home), QStringLiteral("test"));
    t->pumpAndSettle();
    AppUpdate offer;
    offer.version = QStringLiteral("2.1.0");
    offer.url = QStringLiteral("http://127.0.0.1:1/u.exe");
    offer.sha256 = QString(64, u'a');
    offer.size = 10;
    // Setting the offer is all it takes to raise the prompt. With home and settings already there,
    // the count goes from 2 to 3.
    session->updateOffer.setValue(std::make_shared<const AppUpdate>(offer));
    t->pumpAndSettle();
    ASSERT_EQ(navigator()->routes().size(), 3u) << "the prompt over the settings page";
    // Kept for comparing identity later. A prompt closed and opened again would also leave two
    // routes, so the count alone could not tell the two cases apart.
    const ui::Route* prompt = navigator()->routes().back().get();
    ASSERT_EQ(shown("update-title"), 1);
    const ui::Element* title = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("update-title"))));

    session->_setPhase(Phase::boot);
    t->pumpAndSettle();
    // Only the page between home and the prompt is removed: 3 - 1 = 2, with the prompt still on
    // top.
    ASSERT_EQ(navigator()->routes().size(), 2u) << "the settings page closed";
    EXPECT_EQ(navigator()->routes().back().get(), prompt) << "the same prompt, never closed and opened again";
    EXPECT_EQ(t->element(ui::Finder::byKey(ui::Key(QStringLiteral("update-title")))), title);
    EXPECT_EQ(shown("boot"), 1);
}

// The entry screen's first focus holds however it is reached: on a first start (from the boot
// screen), from the issue screen whose button had the focus, and from home with a page and its
// control focused above it (a list removed, a partner signed out).
TEST_F(Root, TheEntryScreensFirstFocusHoldsOnEveryWayIn) {
    const struct {
        const char* from;
        Phase before;
        bool pageAbove;
    } ways[] = {{"boot", Phase::boot, false}, {"issue", Phase::listIssue, false}, {"home", Phase::home, true}};
    const struct {
        const char* mode;
        const char* first;
    } modes[] = {{"partner", "entry-code"}, {"mac", "entry-button"}};
    // Three ways in times two entry modes give six runs. They share one session, so each run has
    // to set the phase again after the previous one ended on the entry screen.
    for (const auto& w : ways)
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(w.from) + " " + m.mode);
            // Reset before the assignment below. Assigning alone would build the new tester while
            // the old tree was still alive, and the two would overlap.
            t.reset();
            t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
            session->issueReason = QStringLiteral("refused");
            session->_setPhase(w.before);
            show();
            t->pumpAndSettle();
            if (w.pageAbove) {
                ui::Element* home = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
                ASSERT_NE(home, nullptr);
                async::start(nav::openSettings(*home), QStringLiteral("test"));
                t->pumpAndSettle();
            }
            ui::FocusNode* before = t->host().focusManager().primaryFocus();
            // Only the boot screen may have nothing focused. For the other ways a real control,
            // not just a scope, must hold the focus, or the run would not show that the entry
            // screen takes it over.
            ASSERT_TRUE(w.before == Phase::boot || (before && !before->isScope())) << "a control has the focus first";
            // Set before the phase, so the mode is already in place when the phase change leads to
            // the entry screen.
            session->entryMode = QString::fromLatin1(m.mode);
            session->_setPhase(Phase::entry);
            t->pumpAndSettle();
            ASSERT_EQ(navigator()->routes().size(), 1u);
            ui::FocusNode* now = t->host().focusManager().primaryFocus();
            // With no focus at all the label compares as an empty string, so the check fails with
            // a readable message and does not dereference null.
            EXPECT_EQ(now ? now->debugLabel() : QString(), QString::fromLatin1(m.first));
        }
}

TEST_F(Root, LifecycleNoticesReachTheSession) {
    show();
    // The rows depend on their order. Inactive keeps whatever the row before it set, so it expects
    // false after hidden and true after resumed.
    const struct {
        ui::AppLifecycleState state;
        bool foreground;
    } cases[] = {{ui::AppLifecycleState::paused, false},
                 {ui::AppLifecycleState::resumed, true},
                 {ui::AppLifecycleState::hidden, false},
                 {ui::AppLifecycleState::inactive, false},  // nothing: still in the background
                 {ui::AppLifecycleState::resumed, true},
                 {ui::AppLifecycleState::inactive, true}};  // nothing: still in the foreground
    for (const auto& c : cases) {
        t->sendLifecycle(c.state);
        EXPECT_EQ(session->foreground, c.foreground) << ui::name(c.state);
    }
}

// A page that shows a text of the current language.
struct Worded {
    // The words are looked up during the build and not stored, so only a rebuild of this page can
    // change what it shows.
    ui::ViewPtr build(ui::BuildContext&) const { return ui::Text{.text = kit::tr(QStringLiteral("loading_short"))}; }
};

TEST_F(Root, ChangingTheLanguageRewordsEveryPageAndKeepsThemOpen) {
    session->_setPhase(Phase::home);
    show();
    t->pumpAndSettle();
    ui::Element* home = t->element(ui::Finder::byKey(ui::Key(QStringLiteral("home"))));
    ASSERT_NE(home, nullptr);
    // The home page under it may show the same text (its loading line without a catalogue).
    const QString pt = kit::tr(QStringLiteral("loading_short"));
    // Taken before the push, so the test holds whether home shows the text or not: with 0 on home
    // the page makes it 1, with 1 it makes it 2.
    const int onHome = t->count(ui::Finder::byText(pt));
    navigator()->push(nav::fadeRoute(Worded{}));
    t->pumpAndSettle();
    EXPECT_EQ(t->count(ui::Finder::byText(pt)), onHome + 1);

    // The Portuguese words were read before this switch, so the search below still looks for the
    // old text. Its count must fall to 0 on the pushed page and on home beneath it, while two
    // routes show that nothing was closed.
    Strings::lang().setValue(QStringLiteral("en"));
    t->pumpAndSettle();
    EXPECT_EQ(t->count(ui::Finder::byText(pt)), 0);
    EXPECT_EQ(t->count(ui::Finder::byText(QStringLiteral("Loading\u2026"))), onHome + 1);
    EXPECT_EQ(navigator()->routes().size(), 2u);
}

TEST_F(Root, InstalledUpdatesAreCleanedOncePerSession) {
    // A precondition: the clean-up is checked here for a session that updates itself.
    ASSERT_TRUE(session->autoUpdateOn()) << "the desktop's app type updates itself";
    const QString updates = dir.filePath(QStringLiteral("updates"));
    ASSERT_TRUE(QDir().mkpath(updates));
    // Creates a one-byte file and reports whether it was opened and written. The file is closed
    // when the lambda returns.
    const auto put = [&](const QString& name) {
        QFile f(updates + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // Of the two installers only 2.0.8 may go and 9.9.9 must stay, so emptying the whole folder
    // would fail the test.
    ASSERT_TRUE(put(QStringLiteral("2.0.8-setup.exe")));
    ASSERT_TRUE(put(QStringLiteral("9.9.9-setup.exe")));
    show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !QFile::exists(updates + QStringLiteral("/2.0.8-setup.exe")); }));
    EXPECT_TRUE(QFile::exists(updates + QStringLiteral("/9.9.9-setup.exe")));

    // The same session again (its notices rebuild the root): no second clean-up.
    ASSERT_TRUE(put(QStringLiteral("2.0.7-setup.exe")));
    session->notifyListeners();
    t->pumpAndSettle();
    // The condition is never true, so this waits out the full 300 ms and gives an unwanted second
    // clean-up time to show itself. The result is of no interest.
    testing_support::pumpUntil([] { return false; }, 300ms);
    EXPECT_TRUE(QFile::exists(updates + QStringLiteral("/2.0.7-setup.exe")));
}

TEST_F(Root, WithoutASupportFolderNoUpdatesFolderIsUsed) {
    // A data folder that cannot be made: the program has no application-support folder.
    QFile file(dir.filePath(QStringLiteral("file")));
    // A plain file now stands where a parent folder would be needed, so file/support cannot be
    // created beneath it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("KORVANE_DATA_DIR", dir.filePath(QStringLiteral("file/support")).toUtf8());
    const krv_app::InstallerFactory saved = krv_app::installerFactory();
    QStringList folders;
    // Records the folder and passes the call on to the saved factory. It captures locals by
    // reference, so the saved factory has to be put back before this test returns.
    krv_app::installerFactory() = [&](bool windows, const QString& updatesDir) {
        folders << updatesDir;
        return saved(windows, updatesDir);
    };
    show();
    AppUpdate offer;
    offer.version = QStringLiteral("2.1.0");
    offer.url = QStringLiteral("http://127.0.0.1:%1/u.exe").arg(testing_support::refusedPort());
    offer.sha256 = QString(64, QLatin1Char('a'));
    offer.size = 10;
    session->updateOffer.setValue(std::make_shared<const AppUpdate>(offer));
    t->pump(16ms);
    t->pump(400ms);
    krv_app::installerFactory() = saved;
    // Exactly one installer was made, and its folder was empty. Adding the folder name to an empty
    // support path would have given /updates instead.
    EXPECT_EQ(folders, QStringList{QString()}) << "no folder, and none at the file system's root";
}

TEST_F(Root, AnIdlePageDrawsNoFrames) {
    // A home page with a row of its own (without a catalogue its loading line spins).
    auto catalog = std::make_shared<Catalog>();
    // The stream below carries the same category id, 1, so the row has something to show.
    catalog->liveCats = {Category{QStringLiteral("1"), QStringLiteral("News")}};
    catalog->live = {LiveStream{.streamId = QStringLiteral("1"), .name = QStringLiteral("News"), .categoryId = QStringLiteral("1")}};
    session->catalog = catalog;
    session->_setPhase(Phase::home);
    show();
    ASSERT_TRUE(t->pumpAndSettle());
    const int frames = t->frames();
    // Five seconds pass with nothing changed. An animation left running would raise the frame
    // count above the one taken after settling.
    t->pump(5s);
    EXPECT_EQ(t->frames(), frames);
}

TEST(RootScopes, WithoutAnEnvironmentAboveTheTelevisionFlagIsOff) {
    ui::Tester t({640, 360});
    // Starts as true, so a false at the end proves that the builder ran and read the default.
    bool tv = true;
    t.setRoot(ui::Builder{.builder = [&](ui::BuildContext& c) -> ui::ViewPtr {
        tv = KrvEnv::of(c).tv;
        return ui::Text{.text = QStringLiteral("x")};
    }});
    EXPECT_FALSE(tv);
}

}  // namespace
