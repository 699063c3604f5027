#include "tools/screenshots/scenes.h"

#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/async/async.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "ui/input/pin.h"
#include "ui/input/tv_keyboard.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/strings.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_item.h"
#include "ui/screens/gate/boot_screen.h"
#include "ui/screens/gate/entry_screen.h"
#include "ui/screens/gate/issue_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/shell/app_start.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>

namespace shots {

namespace {
ui::ViewPtr sheetRows(ui::BuildContext&, const kit::DialogClose&) {
    ui::Views rows;
    for (const char* key : {"audio", "subtitles", "quality"})
        rows.push_back(V2Item{.label = kit::tr(QString::fromLatin1(key)), .autofocus = rows.empty()});
    return ui::Column{.gap = 8, .children = rows};
}
// One session for every gate scene, over preferences in a folder of its own; each scene sets
// what its screen reads.
std::shared_ptr<AppSession> shotSession() {
    static QTemporaryDir dir;
    static AppLog log;
    static std::shared_ptr<AppSession> session = AppSession::create(
        dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(),
        AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite")))));
    return session;
}

// The home page over the shot session with a small catalogue without artwork, and the films
// still loading when pending is set.
ui::ViewPtr homePage(bool pending = false) {
    auto session = shotSession();
    auto c = homeCatalog(QString(), pending);
    session->catalog = c;
    session->phase = Phase::home;
    return SessionScope{.session = session, .child = HomeScreen{}};
}

struct GateSetup {
    Phase phase = Phase::boot;
    std::map<QString, QString> steps;
    QString reason;
    LoginSource source = LoginSource::mac;
    QString partnerName;
    LoginOptions options;
    QString entryMode = QStringLiteral("mac");
    QString deviceKey = QStringLiteral("K7Q2M9");
};

// A gate screen over the shot session set up for the scene.
template <typename Screen>
std::function<ui::ViewPtr()> gate(GateSetup setup) {
    return [setup] {
        auto session = shotSession();
        session->phase = setup.phase;
        session->steps = setup.steps;
        session->issueReason = setup.reason;
        session->loginSource = setup.source;
        session->partnerName = setup.partnerName;
        session->loginOptions = setup.options;
        session->entryMode = setup.entryMode;
        session->macAddress = QStringLiteral("00:1a:79:4c:2e:9b");
        session->deviceKey = setup.deviceKey;
        session->siteUrl = QStringLiteral("korvane.app");
        session->adultUnlocked = false;
        return ui::ViewPtr(SessionScope{.session = session, .child = Screen{}});
    };
}

const std::map<QString, QString> kCounting = {{"server", "connected"}, {"live", "12480"}, {"movies", "bg"}};
const std::map<QString, QString> kReady = {{"server", "connected"}, {"live", "12480"}, {"movies", "38211"},
                                           {"series", "fail"}, {"cats", "1342"}, {"ready", "1"}};

// A place under the scene's session scope (the boot screen's logo).
ui::BuildContext* inSession(ui::Tester& t) { return t.element(ui::Finder::byKey(ui::Key(QStringLiteral("boot-logo")))); }

void presses(ui::Tester& t, std::initializer_list<ui::LogicalKey> keys) {
    for (ui::LogicalKey k : keys) {
        t.press(k);
        t.pump(std::chrono::milliseconds(120));
    }
}

std::vector<Scene> withKit(std::vector<Scene> scenes) {
    for (Scene& s : kitScenes()) scenes.push_back(std::move(s));
    for (Scene& s : settingsScenes()) scenes.push_back(std::move(s));
    for (Scene& s : browseScenes()) scenes.push_back(std::move(s));
    for (Scene& s : detailsScenes()) scenes.push_back(std::move(s));
    for (Scene& s : homeScenes()) scenes.push_back(std::move(s));
    for (Scene& s : playbackScenes()) scenes.push_back(std::move(s));
    return scenes;
}

}  // namespace

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = withKit({
        {QStringLiteral("boot"), gate<BootScreen>({}), {}},
        {QStringLiteral("boot-counting"), gate<BootScreen>({.steps = kCounting}), {}},
        {QStringLiteral("boot-ready"), gate<BootScreen>({.steps = kReady}), {}},
        {QStringLiteral("entry-mac"), gate<EntryScreen>({.phase = Phase::entry, .options = {.mac = true, .partner = true}}), {}},
        {QStringLiteral("entry-mac-only"), gate<EntryScreen>({.phase = Phase::entry, .deviceKey = {}}), {}},
        {QStringLiteral("entry-partner"),
         gate<EntryScreen>({.phase = Phase::entry, .options = {.mac = true, .partner = true}, .entryMode = QStringLiteral("partner")}), {}},
        {QStringLiteral("entry-partner-error"),
         gate<EntryScreen>({.phase = Phase::entry, .options = {.mac = true, .partner = true}, .entryMode = QStringLiteral("partner")}),
         [](ui::Tester& t, ui::BuildContext&) {
             // Signing in with empty fields: the error line, the code field at fault.
             t.tap(ui::Finder::byKey(ui::Key(QStringLiteral("entry-submit"))));
             t.pump(std::chrono::milliseconds(300));
         }},
        {QStringLiteral("issue-network"), gate<IssueScreen>({.phase = Phase::network}), {}},
        {QStringLiteral("issue-refused"), gate<IssueScreen>({.phase = Phase::listIssue, .reason = QStringLiteral("refused")}), {}},
        {QStringLiteral("issue-expired-partner"),
         gate<IssueScreen>({.phase = Phase::listIssue, .reason = QStringLiteral("expired"), .source = LoginSource::partner,
                            .options = {.mac = true, .partner = true}}),
         {}},
        {QStringLiteral("issue-down-partner"),
         gate<IssueScreen>({.phase = Phase::listIssue, .reason = QStringLiteral("down"), .source = LoginSource::partner,
                            .partnerName = QStringLiteral("Nova TV")}),
         {}},
        {QStringLiteral("keyboard"), gate<EntryScreen>({.phase = Phase::entry, .entryMode = QStringLiteral("partner")}),
         [](ui::Tester& t, ui::BuildContext& page) {
             async::start(tv_keyboard::showAppKeyboard(page, QStringLiteral("nova"), false, false, kit::tr(QStringLiteral("login_user"))),
                          QStringLiteral("shot"));
             t.pumpAndSettle(std::chrono::seconds(1));
             presses(t, {ui::LogicalKey::arrowDown, ui::LogicalKey::arrowRight});
         }},
        {QStringLiteral("keyboard-symbols-caps"), gate<EntryScreen>({.phase = Phase::entry, .entryMode = QStringLiteral("partner")}),
         [](ui::Tester& t, ui::BuildContext& page) {
             async::start(tv_keyboard::showAppKeyboard(page, QStringLiteral("secret"), false, true, kit::tr(QStringLiteral("login_pass"))),
                          QStringLiteral("shot"));
             t.pumpAndSettle(std::chrono::seconds(1));
             // Caps on, then the symbols layer.
             presses(t, {ui::LogicalKey::arrowDown, ui::LogicalKey::arrowDown, ui::LogicalKey::arrowDown, ui::LogicalKey::select,
                         ui::LogicalKey::arrowRight, ui::LogicalKey::select});
         }},
        {QStringLiteral("keyboard-accents"), gate<EntryScreen>({.phase = Phase::entry, .entryMode = QStringLiteral("partner")}),
         [](ui::Tester& t, ui::BuildContext& page) {
             async::start(tv_keyboard::showAppKeyboard(page, QStringLiteral("São"), false, false, kit::tr(QStringLiteral("login_user"))),
                          QStringLiteral("shot"));
             t.pumpAndSettle(std::chrono::seconds(1));
             presses(t, {ui::LogicalKey::arrowDown, ui::LogicalKey::arrowDown, ui::LogicalKey::arrowDown, ui::LogicalKey::arrowRight,
                         ui::LogicalKey::arrowRight, ui::LogicalKey::select});
         }},
        {QStringLiteral("keyboard-digits"), gate<EntryScreen>({.phase = Phase::entry}),
         [](ui::Tester& t, ui::BuildContext& page) {
             async::start(tv_keyboard::showAppKeyboard(page, QStringLiteral("42"), true, false, QStringLiteral("PIN")), QStringLiteral("shot"));
             t.pumpAndSettle(std::chrono::seconds(1));
         }},
        {QStringLiteral("pin"), gate<BootScreen>({.steps = kCounting}),
         [](ui::Tester& t, ui::BuildContext&) { async::start(pin::askParentalPin(*inSession(t)), QStringLiteral("shot")); }},
        {QStringLiteral("pin-wrong"), gate<BootScreen>({.steps = kCounting}),
         [](ui::Tester& t, ui::BuildContext&) {
             async::start(pin::askParentalPin(*inSession(t)), QStringLiteral("shot"));
             t.pumpAndSettle(std::chrono::seconds(1));
             for (const char* d : {"1", "2", "3", "4"}) t.press(ui::LogicalKey::character, {}, QString::fromLatin1(d));
             t.pump(std::chrono::milliseconds(200));
             t.press(ui::LogicalKey::arrowRight);
         }},
        {QStringLiteral("home"), [] { return homePage(); }, {}},
        {QStringLiteral("home-loading-row"), [] { return homePage(true); }, {}},
        {QStringLiteral("home-row-two"), [] { return homePage(); },
         [](ui::Tester& t, ui::BuildContext&) {
             t.press(ui::LogicalKey::arrowDown);
             t.press(ui::LogicalKey::arrowRight);
             t.pump(std::chrono::milliseconds(300));  // the hero follows after 250 ms
             t.pumpAndSettle(std::chrono::seconds(1));
         }},
        {QStringLiteral("exit-question"), [] { return homePage(); },
         [](ui::Tester&, ui::BuildContext& page) { async::start(kit::askExitApp(page), QStringLiteral("shot")); }},
        {QStringLiteral("sheet"), [] { return homePage(); },
         [](ui::Tester&, ui::BuildContext& page) { kit::showV2Sheet(page, sheetRows); }},
        {QStringLiteral("toast"), [] { return homePage(); },
         [](ui::Tester&, ui::BuildContext& page) { kit::showToast(page, kit::tr(QStringLiteral("loading_short"))); }},
        {QStringLiteral("engine-failure"), [] { return app_start::engineFailurePage(); }, {}},
    });
    return all;
}

}  // namespace shots
