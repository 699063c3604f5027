// The settings account panel's sign-out and removal over the sample panel on 127.0.0.1: the
// question first, the busy button while the session works, the red line for a refusal that a
// new try clears, the page closed once the device has left its list; a panel that does not
// offer removal says "Disponível em breve.", loses the button and hands the focus back to
// the menu.
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/sample_panel_tls.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"
#include "ui/kit/v2_button.h"
#include "ui/shell/nav.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using sample_panel::Answer;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class SettingsAccount : public ::testing::Test {
protected:
    std::unique_ptr<sample_panel::SamplePanel> panel = std::make_unique<sample_panel::SamplePanel>();
    std::unique_ptr<testing_support::TlsRelay> tls;
    std::unique_ptr<AppRootPage> app;
    bool closed = false;

    void SetUp() override { ASSERT_TRUE(panel->start()); }
    void TearDown() override { app.reset(); }

    // The settings page on its account panel, over a session at home whose panel is at base.
    void open(const QString& base, const std::function<void(AppSession&)>& account) {
        qputenv("KORVANE_PANEL_BASES", base.toUtf8());
        app = std::make_unique<AppRootPage>();
        qunsetenv("KORVANE_PANEL_BASES");
        AppSession& s = *app->session;
        s.macAddress = "00:1a:79:4c:2e:9b";
        s.deviceKey = "K7Q2M9";
        account(s);
        s._setPhase(Phase::home);
        app->show();
        ui::Element* home = app->find(QStringLiteral("home"));
        ASSERT_NE(home, nullptr);
        async::launch([this, home]() -> QCoro::Task<void> {
            co_await nav::openSettings(*home);
            closed = true;
        });
        app->t->pumpAndSettle();
        tap(QStringLiteral("settings-item-account"));
    }
    void tap(const QString& k) {
        app->t->tap(AppRootPage::key(k));
        app->t->pumpAndSettle();
    }
    // Says yes to the question. The action's spinner never settles: frames run only as time
    // is driven from here on, so that the session's requests keep to their own time.
    void yes() {
        app->t->tap(AppRootPage::key(QStringLiteral("confirm-yes")));
        app->t->pump();
    }
    const V2Button* button(const QString& k) const {
        for (ui::Element* e : app->t->elements(AppRootPage::key(k)))
            if (const V2Button* b = ui::propsOf<V2Button>(e->view().get())) return b;
        return nullptr;
    }
    // The button shows its spinner while the session works (the panel is slow enough).
    bool busy(const QString& k) {
        return app->drive([&] {
            const V2Button* b = button(k);
            return b && b->busy && app->count(QStringLiteral("account-message")) == 0;
        }, 2s);
    }
    std::size_t asked(const char* path) const { return panel->hits(QString::fromLatin1(path)).size(); }
};

TEST_F(SettingsAccount, SignOutAsksFirstShowsARefusalAndClosesThePageOnceDone) {
    open(panel->base(), [](AppSession& s) {
        s.loginSource = LoginSource::partner;
        s.partnerName = QStringLiteral("Parceiro Demo");
    });
    EXPECT_EQ(app->text(QStringLiteral("account-partner")), QStringLiteral("Parceiro: Parceiro Demo"));
    EXPECT_EQ(app->count(QStringLiteral("account-remove")), 0);

    tap(QStringLiteral("account-logout"));
    EXPECT_EQ(app->text(QStringLiteral("confirm-title")), QStringLiteral("Sair desta conta?"));
    tap(QStringLiteral("confirm-cancel"));
    app->t->pump(300ms);
    EXPECT_EQ(asked("/partner_logout"), 0u);

    // Refused, after a while: the button is busy meanwhile; then the red line, and the button
    // can be used again.
    Answer refused = Answer::error(QStringLiteral("failed"));
    refused.delayMs = 200;
    panel->script(QStringLiteral("/partner_logout"), refused);
    tap(QStringLiteral("account-logout"));
    yes();
    EXPECT_TRUE(busy(QStringLiteral("account-logout")));
    ASSERT_TRUE(app->drive([&] { return app->count(QStringLiteral("account-message")) > 0; }));
    EXPECT_EQ(app->text(QStringLiteral("account-message")), QStringLiteral("Não foi possível sair agora. Tente de novo."));
    EXPECT_FALSE(button(QStringLiteral("account-logout"))->busy);
    EXPECT_EQ(asked("/partner_logout"), 1u);
    EXPECT_FALSE(closed);

    // The next try clears the line while it runs; the panel's answer leaves the list, the
    // device has none, and the page goes with the home screen.
    Json left = panel->deviceAnswer();
    left["login_source"] = "mac";
    left["has_own_playlist"] = false;
    left["urls"] = Json::array();
    Answer done = Answer::ok(left);
    done.delayMs = 200;
    panel->script(QStringLiteral("/partner_logout"), done);
    tap(QStringLiteral("account-logout"));
    yes();
    EXPECT_TRUE(busy(QStringLiteral("account-logout"))) << "the red line stayed while the next try ran";
    ASSERT_TRUE(app->drive([&] { return closed; }));
    EXPECT_EQ(asked("/partner_logout"), 2u);
    EXPECT_EQ(app->session->phase, Phase::entry);
    EXPECT_EQ(app->count(QStringLiteral("settings-panel")), 0);
}

TEST_F(SettingsAccount, APanelWithoutRemovalSaysSoonDropsTheButtonAndFocusesTheMenu) {
    // Over https the client asks the plain form too, which is missing as well.
    tls = std::make_unique<testing_support::TlsRelay>(panel->port());
    ASSERT_TRUE(tls->ok());
    Answer missing = Answer::notFound();
    missing.delayMs = 200;
    panel->setPersistent(QStringLiteral("/playlist_remove"), missing);
    open(tls->base(), [](AppSession& s) {
        PanelData data;
        data.lists = {PanelList{.id = "p1", .url = "", .name = "Casa"}};
        s.panelData = data;
        s.prefs->setPlaylistId("p1");
    });
    ASSERT_TRUE(app->session->canRemoveList());
    ASSERT_GT(app->count(QStringLiteral("account-remove")), 0);
    tap(QStringLiteral("account-remove"));
    EXPECT_EQ(app->text(QStringLiteral("confirm-title")), QStringLiteral("Remover esta lista?"));
    yes();
    EXPECT_TRUE(busy(QStringLiteral("account-remove")));
    ASSERT_TRUE(app->drive([&] { return app->count(QStringLiteral("account-message")) > 0; }));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text(QStringLiteral("account-message")), QStringLiteral("Disponível em breve."));
    EXPECT_EQ(app->count(QStringLiteral("account-remove")), 0);
    EXPECT_FALSE(app->session->canRemoveList());
    EXPECT_EQ(app->focused(), QStringLiteral("settings-item-account"));
    EXPECT_FALSE(closed);
    EXPECT_EQ(app->session->phase, Phase::home);
}

}  // namespace
