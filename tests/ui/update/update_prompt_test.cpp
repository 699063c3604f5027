// The update prompt over a page, driven by keys and taps: when the host shows it (no video
// screen, after a frame, one at a time), its states and buttons keyed by state, the progress
// in whole per cent, the attempts that allow Continue on a required update, Back that never
// pops it, later and continue acting once, the held file reused (and hashed again before each
// installation), the permission states
// re-asked on return to the foreground, the focus guard, and panel notes as plain text.
#include "platform/async/async.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/strings.h"
#include "ui/kit/v2_bar.h"
#include "ui/kit/v2_button.h"
#include "ui/update/update.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

// An installer whose answers the test sets; calls are counted.
struct FakeInstaller final : UpdateInstaller {
    // The fields are mutable because the interface's methods are const. With these defaults a
    // finished download goes straight to a successful install, while opening the settings fails.
    mutable bool can = true, installs = true, opens = false;
    mutable int canCalls = 0, installCalls = 0, openCalls = 0;
    mutable QStringList paths;
    QCoro::Task<bool> canInstall() const override {
        ++canCalls;
        co_return can;
    }
    QCoro::Task<bool> install(QString path) const override {
        ++installCalls;
        paths << path;
        co_return installs;
    }
    QCoro::Task<bool> openInstallSettings() const override {
        ++openCalls;
        co_return opens;
    }
};

// A download the test finishes by hand.
struct FakeDownload {
    // Each run() counts here, so a retry that reuses the held file leaves the number as it was.
    int calls = 0;
    std::function<void(double)> progress;
    async::Promise<std::optional<QString>> result;
    QCoro::Task<std::optional<QString>> run(std::function<void(double)> p) {
        ++calls;
        progress = std::move(p);
        // Each run gets a fresh promise, so a retry waits for its own result and not for the one
        // that already ended the previous download.
        result = async::Promise<std::optional<QString>>();
        // The coroutine waits on its own copy, so a later run() can replace the member without
        // touching a wait in progress. finishDownload() sets the member and reaches the waiting
        // copy through their common state.
        auto waiting = result;
        co_return co_await waiting;
    }
};

// A text key as written ("['offer-go']" -> "offer-go").
QString keyText(const ui::Key& key) { return key.describe().mid(2).chopped(2); }

// The url, hash and size only fill the offer: FakeDownload fetches nothing, and Prompt::intact
// answers the hash check in place of the 64 letters here.
AppUpdate offerOf(bool required, QString notes = {}) {
    AppUpdate u;
    u.version = "2.1.0";
    u.required = required;
    u.notes = notes;
    u.url = "http://127.0.0.1/u.exe";
    u.sha256 = QString(64, 'a');
    u.size = 10;
    return u;
}

// One page with an UpdateHost and the fakes behind its actions. The tree and the action lambdas
// hold pointers to this object, so it must stay where it was built and outlive the tree.
struct Prompt {
    ui::ValueNotifier<std::shared_ptr<const AppUpdate>> offer;
    ui::ValueNotifier<int> screens{0};
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    FakeDownload download;
    int later = 0, cont = 0, actionsMade = 0;
    // Copied into the actions when the prompt is made, so a test sets these before publish(). The
    // installer's flags and intact are read at each call instead and may change while the prompt
    // is open.
    bool manual = false, restarts = true;
    bool intact = true;   // the held file still matches the offer
    QStringList checked;  // the files hashed again before an installation
    ui::FocusNode outside{QStringLiteral("outside")};
    std::unique_ptr<ui::Tester> t;

    // Key handling and the language are set before the tree is built, since the tests compare
    // Portuguese texts and drive the prompt with keys.
    Prompt() {
        TvKeys::install(false);
        TvKeys::resetForTests();
        Strings::lang().setValue(QStringLiteral("pt"));
        t = std::make_unique<ui::Tester>(QSizeF(1920, 1080));
        t->host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t->host().focusManager().defaultActions().merge(TvKeys::actions());
        t->setRoot(AfterFrameScope{.child = ui::Navigator{
            .key = TvKeys::rootNavigator(),
            .initialRoute = [this] {
                // The page holds one focusable box besides the host, which gives a test a place
                // outside the prompt to move the focus to.
                return std::make_shared<ui::PageRoute>([this](ui::BuildContext&) -> ui::ViewPtr {
                    return UpdateHost{.offer = &offer,
                                      .videoScreens = &screens,
                                      .actionsFor = [this](const AppUpdate&) { return actions(); },
                                      .child = ui::Align{.alignment = ui::Alignment::topLeft(),
                                                         .child = ui::keyed("outside", ui::Focus{.node = &outside,
                                                                                                  .child = ui::SizedBox{.width = 100, .height = 100}})}};
                });
            }}});
        t->pumpAndSettle();
    }
    ~Prompt() {
        // The tree goes first, while the notifiers, the focus node and the fakes it points to are
        // still alive. The language is shared by the whole process, so it is put back for the next
        // test.
        t.reset();
        Strings::lang().setValue(QStringLiteral("pt"));
    }

    UpdateActions actions() {
        // Counts the prompts the host has made: a value above 1 would mean that it opened a second
        // one.
        ++actionsMade;
        return UpdateActions{
            .downloadFile = [this](std::function<void(double)> p) { return download.run(std::move(p)); },
            .installer = installer,
            .onLater = [this]() -> QCoro::Task<void> {
                ++later;
                offer.setValue(nullptr);  // what snoozing does to the session's offer
                co_return;
            },
            .onContinue = [this] {
                ++cont;
                // Like later, continuing clears the offer; if it stayed, the host would still have
                // something to show once the prompt has closed.
                offer.setValue(nullptr);
            },
            .manualPermission = manual,
            .restartsApp = restarts,
            .checkFile = [this](QString path) -> QCoro::Task<bool> {
                // Nothing is hashed here. The path is recorded before the answer, so a refused
                // file appears in checked but not in the installer's paths.
                checked << path;
                co_return intact;
            },
        };
    }

    void publish(bool required, QString notes = {}) {
        offer.setValue(std::make_shared<const AppUpdate>(offerOf(required, notes)));
        settle();
    }
    void settle() {
        // The prompt opens only after a frame, so one short frame comes first and the longer step
        // then runs on a dialog that already exists.
        t->pump(16ms);
        t->pump(400ms);  // past the dialog's fade and the Back debounce
    }
    // Exactly one title: two prompts on top of each other would count as not open.
    bool open() { return t->count(ui::Finder::byKey("update-title")) == 1; }
    // The keys of the prompt's buttons in order.
    QStringList buttons() {
        QStringList out;
        for (ui::Element* e : t->elements(ui::Finder::byType<V2Button>())) out << keyText(e->view()->key());
        return out;
    }
    QString message() {
        const QStringList m = t->texts(ui::Finder::byKey("update-message"));
        // Empty when the message is not in the tree, which lets a test compare the text without
        // checking for the element first.
        return m.isEmpty() ? QString() : m.front();
    }
    // The focus node sits on an element below the button, so each button's descendants are
    // searched for the primary focus. The result is that button's key, or an empty string when the
    // focus is on something other than a prompt button.
    QString focused() {
        ui::FocusNode* p = t->host().focusManager().primaryFocus();
        for (ui::Element* e : t->elements(ui::Finder::byType<V2Button>())) {
            bool inside = false;
            e->visitDescendants([&](ui::Element& d) {
                if (d.focusNode() && d.focusNode() == p) inside = true;
                return !inside;
            });
            if (inside) return keyText(e->view()->key());
        }
        return {};
    }
    void tap(const char* key) {
        t->tap(ui::Finder::byKey(QString::fromLatin1(key)));
        settle();
    }
    void back() {
        // Escape stands for the Back key here; the shortcuts set in the constructor turn it into
        // the action.
        t->press(LogicalKey::escape);
        settle();
    }
    // Ends the latest run() only, so the download must have been started before. An empty optional
    // is a failed download, a path is a finished file.
    void finishDownload(std::optional<QString> file) {
        download.result.set(std::move(file));
        settle();
    }
};

}  // namespace

TEST(UpdateHost, ShowsOnceNoVideoScreenIsOpenAfterAFrame) {
    Prompt p;
    p.screens.setValue(1);
    p.publish(false);
    EXPECT_FALSE(p.open()) << "a video screen is open";
    // Going from 2 to 1 closes a video screen but leaves one open, so a drop in the count alone
    // must not show the prompt; only 0 does.
    p.screens.setValue(2);
    p.screens.setValue(1);
    p.settle();
    EXPECT_FALSE(p.open());
    p.screens.setValue(0);
    EXPECT_FALSE(p.open()) << "not before the next frame";
    p.settle();
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.t->texts(ui::Finder::byKey("update-title")), QStringList{QString::fromUtf8("Nova versão 2.1.0")});
    // One prompt at a time, and it is never closed by the host.
    p.screens.setValue(1);
    // The count reaches 0 again while the prompt is open, which is what opened it the first time.
    // Clearing the offer next must not close it either; actionsMade stays at 1.
    p.screens.setValue(0);
    p.offer.setValue(nullptr);
    p.settle();
    EXPECT_TRUE(p.open());
    EXPECT_EQ(p.actionsMade, 1);
    EXPECT_EQ(p.t->count(ui::Finder::byKey("update-title")), 1);
}

TEST(UpdatePrompt, OptionalOfferLaterByButtonOrBackActsOnce) {
    for (const char* how : {"button", "back", "twice", "later then continue"}) {
        Prompt p;
        p.publish(false);
        ASSERT_TRUE(p.open()) << how;
        EXPECT_EQ(p.buttons(), QStringList({"offer-go", "offer-later"})) << how;
        EXPECT_EQ(p.focused(), "offer-go") << how;
        EXPECT_EQ(p.t->count(ui::Finder::byKey("update-required")), 0);
        const std::string h = how;
        if (h == "back") {
            p.back();
        } else if (h == "twice") {
            auto* later = p.t->element(ui::Finder::byKey("offer-later"));
            // The point is taken before the first tap because the button may be gone afterwards.
            // No frame is pumped between the two taps, so the second arrives before the prompt has
            // settled from the first, and later must still be 1.
            const QPointF at = p.t->rect(ui::Finder::byKey("offer-later")).center();
            ASSERT_TRUE(later);
            p.t->tap(at);
            p.t->tap(at);
            p.settle();
        } else {
            p.tap("offer-later");
        }
        p.settle();
        EXPECT_FALSE(p.open()) << how;
        EXPECT_EQ(p.later, 1) << how;
        EXPECT_EQ(p.cont, 0) << how;
        // The offer is gone: the host does not show it again.
        p.settle();
        EXPECT_FALSE(p.open()) << how;
        // Still 1 after further frames: with the offer cleared, no second prompt was made.
        EXPECT_EQ(p.actionsMade, 1) << how;
    }
}

TEST(UpdatePrompt, RequiredOfferContinueOnlyAfterTwoAttemptsAndBackAsksToLeave) {
    Prompt p;
    // The attempts run as follows: offer-go is the first and its failure offers only a retry;
    // failed-retry is the second, and its failure adds failed-continue.
    p.publish(true);
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.t->texts(ui::Finder::byKey("update-required")),
              QStringList{QString::fromUtf8("Esta atualização é necessária para continuar usando o app.")});
    EXPECT_EQ(p.buttons(), QStringList({"offer-go"}));
    EXPECT_EQ(p.t->texts(ui::Finder::byKey("offer-go")), QStringList{"Atualizar agora"});
    p.tap("offer-go");
    EXPECT_EQ(p.buttons(), QStringList()) << "a required download shows no button";
    p.finishDownload(std::nullopt);
    EXPECT_EQ(p.buttons(), QStringList({"failed-retry"}));
    EXPECT_EQ(p.focused(), "failed-retry");
    EXPECT_EQ(p.message(), QString::fromUtf8("Não foi possível baixar a atualização. Confira a internet e tente de novo."));
    p.tap("failed-retry");
    EXPECT_EQ(p.download.calls, 2) << "a retry downloads again";
    p.finishDownload(std::nullopt);
    EXPECT_EQ(p.buttons(), QStringList({"failed-retry", "failed-continue"}));
    // Back asks whether to leave the program; the prompt stays.
    p.back();
    EXPECT_TRUE(p.open());
    ASSERT_GE(p.t->count(ui::Finder::byKey("exit-stay")), 1);
    p.tap("exit-stay");
    EXPECT_EQ(p.t->count(ui::Finder::byKey("exit-stay")), 0);
    EXPECT_TRUE(p.open());
    p.tap("failed-continue");
    EXPECT_FALSE(p.open());
    // Continue has its own callback: it must not count as later, which would snooze the offer.
    EXPECT_EQ(p.cont, 1);
    EXPECT_EQ(p.later, 0);
}

TEST(UpdatePrompt, ProgressInWholePerCentThenInstallAndRetryWithTheHeldFile) {
    Prompt p;
    // The installer refuses at first, so the prompt keeps a downloaded file that the retry can
    // use.
    p.installer->installs = false;
    p.publish(false);
    p.tap("offer-go");
    EXPECT_EQ(p.buttons(), QStringList({"downloading-later"}));
    EXPECT_EQ(p.message(), QString::fromUtf8("Baixando… 0%"));
    struct Step {
        double fraction;
        const char* text;
        double bar;
    };
    // The percentage is cut, not rounded: 0.379 gives 37, and 0.999 stays at 99 so that 100 is not
    // shown early. Values outside 0 to 1 are clamped, so 1.7 gives 100% with a full bar and -0.5
    // gives 0% with an empty one. The bar itself keeps the uncut fraction.
    for (const Step& s : {Step{0.379, "Baixando… 37%", 0.379}, Step{0.999, "Baixando… 99%", 0.999}, Step{1.7, "Baixando… 100%", 1.0},
                          Step{-0.5, "Baixando… 0%", 0.0}}) {
        p.download.progress(s.fraction);
        p.settle();
        EXPECT_EQ(p.message(), QString::fromUtf8(s.text));
        auto* bar = p.t->element(ui::Finder::byKey("update-progress"));
        ASSERT_TRUE(bar);
        // The bar shows no text to compare, so its value is read from the properties of the view
        // behind the element. The cast gives null if the key ever sits on another kind of view.
        auto* v = dynamic_cast<const ui::detail::StatelessOf<V2Bar>*>(bar->view().get());
        ASSERT_TRUE(v);
        EXPECT_DOUBLE_EQ(v->props.value, s.bar);
    }
    // canInstall() answers true by default, so the end of the download leads to the installer
    // without a tap.
    p.finishDownload(QStringLiteral("/updates/2.1.0-abc.exe"));
    EXPECT_EQ(p.installer->paths, QStringList{"/updates/2.1.0-abc.exe"});
    EXPECT_EQ(p.buttons(), QStringList({"installFailed-retry", "installFailed-later"}));
    EXPECT_EQ(p.message(), QString::fromUtf8("Não foi possível abrir o instalador."));
    // A retry installs the same file without downloading.
    p.installer->installs = true;
    p.tap("installFailed-retry");
    EXPECT_EQ(p.download.calls, 1);
    EXPECT_EQ(p.installer->paths, QStringList({"/updates/2.1.0-abc.exe", "/updates/2.1.0-abc.exe"}));
    EXPECT_EQ(p.buttons(), QStringList({"installing-install", "installing-later"}));
    EXPECT_EQ(p.focused(), "installing-install");
    EXPECT_EQ(p.message(), QString::fromUtf8("Instalando. O Korvane vai fechar e abrir de novo sozinho."));
}

TEST(UpdatePrompt, AHeldFileThatChangedSinceItsDownloadIsNeverInstalled) {
    const QString path = QStringLiteral("/updates/2.1.0-any.exe");
    Prompt p;
    // The first installation has to fail, since only then is there a held file with a retry that
    // leads to the second check.
    p.installer->installs = false;
    p.publish(false);
    p.tap("offer-go");
    p.finishDownload(path);
    EXPECT_EQ(p.checked, QStringList{path}) << "hashed again just before the installer";
    EXPECT_EQ(p.installer->paths, QStringList{path});
    EXPECT_EQ(p.buttons(), QStringList({"installFailed-retry", "installFailed-later"}));
    // The file on disk changed meanwhile: the retry drops it instead of starting it.
    p.intact = false;
    p.tap("installFailed-retry");
    EXPECT_EQ(p.checked, QStringList({path, path}));
    // The check ran twice but the installer only once: the second check failed and stopped the
    // retry before install().
    EXPECT_EQ(p.installer->installCalls, 1);
    EXPECT_EQ(p.buttons(), QStringList({"failed-retry", "failed-later"}));
    EXPECT_EQ(p.message(), QString::fromUtf8("Não foi possível baixar a atualização. Confira a internet e tente de novo."));
    // Its retry downloads the file again, and that one is installed.
    p.intact = true;
    // The changed file was dropped, so this retry starts download number 2 instead of checking the
    // old path again. The fake returns the same path, and the new file passes the check and
    // becomes installation number 2.
    p.installer->installs = true;
    p.tap("failed-retry");
    EXPECT_EQ(p.download.calls, 2);
    p.finishDownload(path);
    EXPECT_EQ(p.installer->installCalls, 2);
    EXPECT_EQ(p.buttons(), QStringList({"installing-install", "installing-later"}));
}

TEST(UpdatePrompt, LaterWhileDownloadingDropsTheResult) {
    Prompt p;
    p.publish(false);
    p.tap("offer-go");
    p.tap("downloading-later");
    EXPECT_FALSE(p.open());
    // The download is still waiting when the prompt closes and ends only now. Its result must
    // reach neither the installer nor the permission question, so both counters stay at 0.
    p.finishDownload(QStringLiteral("/updates/x.exe"));
    EXPECT_EQ(p.installer->installCalls, 0);
    EXPECT_EQ(p.installer->canCalls, 0);
    EXPECT_EQ(p.later, 1);
}

TEST(UpdatePrompt, PermissionStatesAndTheReturnToTheForeground) {
    // With manual false the prompt first offers the settings button and falls back to the manual
    // steps when opening fails. With manual true it starts at the manual steps, and
    // openInstallSettings() is not needed.
    for (bool manual : {false, true}) {
        Prompt p;
        p.manual = manual;
        // Selects the installing text that asks the user to confirm, in place of the one that says
        // the program restarts by itself.
        p.restarts = false;
        p.installer->can = false;
        p.publish(false);
        p.tap("offer-go");
        p.finishDownload(QStringLiteral("/updates/u.apk"));
        if (!manual) {
            EXPECT_EQ(p.buttons(), QStringList({"permission-settings", "permission-install", "permission-later"}));
            // Only the opening words are compared: 7 + 1 + 8 + 1 + 12 + 1 = 30 characters, the
            // last one a space.
            EXPECT_EQ(p.message().left(30), QString::fromUtf8("Permita instalar atualizações ").left(30));
            // The settings cannot be opened: the manual steps.
            p.tap("permission-settings");
            EXPECT_EQ(p.installer->openCalls, 1);
        }
        EXPECT_EQ(p.buttons(), QStringList({"permissionManual-install", "permissionManual-later"})) << manual;
        EXPECT_TRUE(p.message().contains("Fire TV")) << manual;
        // Back in the foreground with the permission granted: installed without a tap.
        p.installer->can = true;
        // Pause and resume together make the return to the foreground, on which the prompt asks
        // canInstall() again and now gets true.
        p.t->sendLifecycle(ui::AppLifecycleState::paused);
        p.t->sendLifecycle(ui::AppLifecycleState::resumed);
        p.settle();
        EXPECT_EQ(p.installer->installCalls, 1) << manual;
        EXPECT_EQ(p.buttons(), QStringList({"installing-install", "installing-later"})) << manual;
        EXPECT_EQ(p.message(), QString::fromUtf8("Confirme a instalação na tela que abriu. Se ela fechou, escolha Instalar."));
        // Only in the permission states.
        p.t->sendLifecycle(ui::AppLifecycleState::paused);
        p.t->sendLifecycle(ui::AppLifecycleState::resumed);
        p.settle();
        // The prompt is in the installing state by now, so a second return must not start the
        // installer again.
        EXPECT_EQ(p.installer->installCalls, 1) << manual;
    }
}

TEST(UpdatePrompt, AttemptsCountStartsAndInstallsButNotTheForegroundInstall) {
    Prompt p;
    p.installer->can = false;
    // Required, because the number of attempts decides there whether Continue is shown; an
    // optional offer has its later button from the start.
    p.publish(true);
    p.tap("offer-go");
    p.finishDownload(QStringLiteral("/updates/u.exe"));
    // One attempt so far: no Continue yet.
    EXPECT_EQ(p.buttons(), QStringList({"permission-settings", "permission-install"}));
    p.installer->can = true;
    p.t->sendLifecycle(ui::AppLifecycleState::paused);
    p.t->sendLifecycle(ui::AppLifecycleState::resumed);
    p.settle();
    EXPECT_EQ(p.buttons(), QStringList({"installing-install"})) << "the foreground install is no attempt";
    // offer-go was attempt 1 and the foreground install added none, so this tap is attempt 2 and
    // brings up Continue.
    p.tap("installing-install");
    EXPECT_EQ(p.buttons(), QStringList({"installing-install", "installing-continue"}));
}

TEST(UpdatePrompt, FocusTakenAwayReturnsToTheFirstButtonAfterAFrame) {
    Prompt p;
    p.publish(false);
    ASSERT_EQ(p.focused(), "offer-go");
    // Down to the second button, then focus moved outside (a pointer on the page below).
    p.t->press(LogicalKey::arrowRight);
    p.t->pump(200ms);
    EXPECT_EQ(p.focused(), "offer-later");
    p.outside.requestFocus();
    // The page below does get the focus at first; the prompt takes it back over the next two
    // frames, and to its first button, not to the one that had it before.
    EXPECT_TRUE(p.outside.hasFocus());
    p.t->pump(16ms);
    p.t->pump(16ms);
    EXPECT_EQ(p.focused(), "offer-go");
}

TEST(UpdatePrompt, NotesArePlainTextUpToTheirHeightLimit) {
    struct Case {
        QString notes;
        bool shown;
        bool capped;
    };
    QString longNotes;
    // Forty lines are taller than the limit, so this case reaches the cap.
    for (int i = 0; i < 40; ++i) longNotes += QStringLiteral("Linha %1 das novidades\n").arg(i);
    const std::vector<Case> cases = {
        {"   ", false, false},
        {"  <b>Novo</b> guia &amp; busca  ", true, false},
        {longNotes, true, true},
    };
    for (const Case& c : cases) {
        Prompt p;
        p.publish(false, c.notes);
        ASSERT_TRUE(p.open());
        EXPECT_EQ(p.t->count(ui::Finder::byKey("update-notes")), c.shown ? 1 : 0);
        if (!c.shown) continue;
        // The search uses the whole trimmed string, so the tags and the &amp; have to appear
        // letter for letter; text read as markup would not match.
        EXPECT_EQ(p.t->count(ui::Finder::byText(c.notes.trimmed())), 1) << "as received, trimmed";
        const QRectF box = p.t->rect(ui::Finder::byKey("update-notes"));
        const QRectF text = p.t->rect(ui::Finder::byText(c.notes.trimmed()));
        if (c.capped) {
            // The box stops at 320 although the text inside is longer; shorter notes get a box as
            // high as their text.
            EXPECT_NEAR(box.height(), 320, 0.01);
        } else {
            EXPECT_NEAR(box.height(), text.height(), 0.5);
        }
    }
}
