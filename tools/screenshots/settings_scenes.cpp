// Scenes of the settings page: each panel reached by remote keys, its questions and the
// account panel's update statuses, over a session with a small catalogue, history and lists.
#include "app/app_session.h"
#include "app/prefs.h"
#include "platform/async/async.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "tools/screenshots/scenes.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/session_scope.h"

#include <QTemporaryDir>

namespace shots {

namespace {

std::shared_ptr<AppSession> settingsSession() {
    static QTemporaryDir dir;
    static AppLog log;
    static std::shared_ptr<AppSession> session = [] {
        auto prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath(QStringLiteral("prefs.sqlite"))));
        prefs->listScope = QStringLiteral("shots");
        auto s = AppSession::create(dir.filePath(QStringLiteral("lists")), log, PlatformInfo::current(), prefs);
        auto catalog = std::make_shared<Catalog>();
        const char* names[] = {"Notícias", "Esportes", "Filmes 24h", "Infantil", "Documentários", "Música", "Adultos", "Novelas"};
        int id = 10;
        for (const char* n : names) {
            Category c;
            c.categoryId = QString::number(id++);
            c.categoryName = QString::fromUtf8(n);
            catalog->liveCats.push_back(c);
        }
        catalog->updatedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 41));
        s->catalog = catalog;
        prefs->setHiddenCategories(QStringLiteral("live"), {QStringLiteral("11"), QStringLiteral("16")});
        PanelData data;
        data.lists = {PanelList{.id = "a", .url = "", .name = "Casa"}, PanelList{.id = "b", .url = "", .name = ""}};
        s->panelData = data;
        s->currentList = std::make_shared<const PanelList>(data.lists[0]);
        const std::tuple<const char*, const char*, const char*, const char*, const char*> watched[] = {
            {"movie", "501", "", "O Último Voo", "2024"}, {"episode", "9001", "77", "Ondas", "T2 E4 · A ilha"},
            {"movie", "502", "", "", ""}};
        for (const auto& [kind, id, series, title, subtitle] : watched) {
            WatchEntry e;
            e.kind = kind, e.id = id, e.seriesId = series, e.title = QString::fromUtf8(title), e.subtitle = QString::fromUtf8(subtitle);
            e.posMs = 120000, e.durMs = 5400000;
            async::start(prefs->saveHistory(e), QStringLiteral("shots"));
        }
        prefs->addRecentLive(QStringLiteral("1204"));
        s->macAddress = QStringLiteral("00:1a:79:4c:2e:9b");
        s->deviceKey = QStringLiteral("K7Q2M9");
        return s;
    }();
    return session;
}

// Keys pressed one after the other, with time for each move.
std::function<void(ui::Tester&, ui::BuildContext&)> keys(std::vector<ui::LogicalKey> ks) {
    return [ks](ui::Tester& t, ui::BuildContext&) {
        for (ui::LogicalKey k : ks) {
            t.press(k);
            t.pump(std::chrono::milliseconds(200));
        }
    };
}

std::vector<ui::LogicalKey> down(int n, std::vector<ui::LogicalKey> then = {}) {
    std::vector<ui::LogicalKey> ks(size_t(n), ui::LogicalKey::arrowDown);
    ks.insert(ks.end(), then.begin(), then.end());
    return ks;
}

ui::ViewPtr page() { return SessionScope{.session = settingsSession(), .child = SettingsScreen{}}; }

Scene scene(const char* name, std::vector<ui::LogicalKey> ks) { return Scene{QString::fromLatin1(name), page, keys(std::move(ks))}; }

}  // namespace

std::vector<Scene> settingsScenes() {
    using K = ui::LogicalKey;
    return {
        scene("settings-language", {}),
        scene("settings-language-panel", {K::enter}),
        scene("settings-parental", down(1, {K::enter})),
        scene("settings-forgot-pin", down(1, {K::enter, K::arrowRight, K::enter})),
        scene("settings-change-pin", down(1, {K::enter, K::enter})),
        scene("settings-hide-live", down(2, {K::enter, K::arrowDown})),
        scene("settings-hide-movies", down(3)),
        scene("settings-live", down(5, {K::enter})),
        scene("settings-live-grouping", down(5, {K::enter, K::arrowDown, K::arrowDown, K::arrowDown})),
        scene("settings-history", down(6, {K::enter})),
        scene("settings-history-row", down(6, {K::enter, K::arrowDown, K::arrowDown})),
        scene("settings-history-clear", down(6, {K::enter, K::arrowDown, K::enter})),
        scene("settings-refresh", down(7, {K::enter})),
        scene("settings-lists", down(8, {K::enter})),
        scene("settings-account", down(9, {K::enter})),
    };
}

}  // namespace shots
