// The issue screen over a real session whose panel refuses connections: what it shows and
// offers for each phase, reason, login source, partner name and login option; the device
// card; the layout at wide, middle and narrow canvases; each button's action (a failed
// sign-out shows a toast); Back.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/test_support.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/strings.h"
#include "ui/kit/toast.h"
#include "ui/kit/v2_button.h"
#include "ui/screens/gate/issue_screen.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The panel's bases point at a port that refuses connections, for every session of a test.
struct RefusedPanel {
    RefusedPanel() {
        qputenv("KORVANE_PANEL_BASES", QStringLiteral("http://127.0.0.1:%1").arg(testing_support::refusedPort()).toUtf8());
    }
    ~RefusedPanel() { qunsetenv("KORVANE_PANEL_BASES"); }
};

class Issue : public ::testing::Test {
protected:
    RefusedPanel refused;
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    void showIssue(Phase phase, const QString& reason = {}, LoginSource source = LoginSource::mac, const QString& partner = {},
                   bool partnerWay = false) {
        AppSession& s = *app->session;
        s.macAddress = QStringLiteral("00:1a:79:4c:2e:9b");
        s.deviceKey = QStringLiteral("K7Q2M9");
        s.siteUrl = QStringLiteral("painel.example");
        s.issueReason = reason;
        s.loginSource = source;
        s.partnerName = partner;
        s.loginOptions = LoginOptions{.mac = true, .partner = partnerWay};
        s._setPhase(phase);
        app->show();
    }
    // The keys of the buttons in their order on screen.
    QStringList buttons() {
        QStringList keys;
        for (ui::Element* e : app->t->elements(ui::Finder::byType<V2Button>())) {
            const QString d = e->view()->key().describe();
            keys << d.mid(2, d.size() - 4);
        }
        return keys;
    }
    QRectF canvasRect(const char* key, QSizeF window) {
        const double scale = KrvCanvas::scaleFor(window);
        const QRectF r = app->rect(QString::fromLatin1(key));
        return QRectF(r.topLeft() / scale, r.size() / scale);
    }
};

TEST_F(Issue, ShowsTheTextsAndButtonsOfEachCase) {
    const struct {
        const char* name;
        Phase phase;
        QString reason;
        LoginSource source;
        QString partner;
        bool partnerWay;
        QString title, text, help, status;
        QStringList buttons;
    } cases[] = {
        {"network", Phase::network, {}, LoginSource::mac, {}, false, "Sem conexão com a internet",
         "O aparelho não conseguiu falar com o servidor.", {}, "Sem conexão", {"issue-retry", "issue-exit"}},
        {"refused, mac", Phase::listIssue, "refused", LoginSource::mac, {}, true, "Não foi possível abrir a sua lista",
         "A lista recusou o usuário ou a senha. A lista pode estar vencida.",
         "Corrija ou exclua esta lista no site painel.example usando o MAC e a chave ao lado, ou fale com a sua revenda.",
         "Lista com problema", {"issue-retry", "issue-other-list", "issue-exit"}},
        {"expired, partner, partner way on", Phase::listIssue, "expired", LoginSource::partner, "Nova", true,
         "Não foi possível abrir a sua lista", "A lista está vencida ou bloqueada no servidor.",
         "Fale com a sua revenda e informe o endereço MAC ao lado. Depois escolha Tentar novamente.", "Lista com problema",
         {"issue-retry", "issue-with-partner", "issue-exit"}},
        {"expired, partner way off", Phase::listIssue, "expired", LoginSource::mac, {}, false, "Não foi possível abrir a sua lista",
         "A lista está vencida ou bloqueada no servidor.",
         "Fale com a sua revenda e informe o endereço MAC ao lado. Depois escolha Tentar novamente.", "Lista com problema",
         {"issue-retry", "issue-exit"}},
        {"down, partner without a name", Phase::listIssue, "down", LoginSource::partner, {}, false,
         "Não foi possível abrir a sua lista", "O servidor da lista não respondeu. A lista pode estar vencida.",
         "A lista do parceiro não abriu. Fale com o seu parceiro ou saia da conta para entrar com outra.", "Lista com problema",
         {"issue-retry", "issue-logout", "issue-exit"}},
        {"invalid, named partner", Phase::listIssue, "invalid", LoginSource::partner, "Nova TV", false,
         "Não foi possível abrir a sua lista", "O servidor respondeu algo que não é uma lista. A lista pode estar vencida.",
         "A lista do parceiro Nova TV não abriu. Fale com o seu parceiro ou saia da conta para entrar com outra.",
         "Lista com problema", {"issue-retry", "issue-logout", "issue-exit"}},
        {"an empty reason reads as invalid", Phase::listIssue, {}, LoginSource::mac, {}, false, "Não foi possível abrir a sua lista",
         "O servidor respondeu algo que não é uma lista. A lista pode estar vencida.",
         "Corrija ou exclua esta lista no site painel.example usando o MAC e a chave ao lado, ou fale com a sua revenda.",
         "Lista com problema", {"issue-retry", "issue-other-list", "issue-exit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app = std::make_unique<AppRootPage>();
        showIssue(c.phase, c.reason, c.source, c.partner, c.partnerWay);
        EXPECT_EQ(app->text(QStringLiteral("issue-title")), c.title);
        EXPECT_EQ(app->text(QStringLiteral("issue-text")), c.text);
        if (c.help.isEmpty()) {
            EXPECT_EQ(app->count(QStringLiteral("issue-help")), 0);
        } else {
            EXPECT_EQ(app->text(QStringLiteral("issue-help")), c.help);
        }
        EXPECT_EQ(app->text(QStringLiteral("issue-status")), c.status);
        EXPECT_EQ(buttons(), c.buttons);
        EXPECT_EQ(app->focused(), QStringLiteral("issue-retry"));
        EXPECT_EQ(app->text(QStringLiteral("issue-mac")), QStringLiteral("00:1A:79:4C:2E:9B"));
        EXPECT_EQ(app->text(QStringLiteral("issue-key")), QStringLiteral("K7Q2M9"));
        // The panel's own site in the hint.
        EXPECT_EQ(app->text(QStringLiteral("issue-panel-hint")), QStringLiteral("Painel da revenda: painel.example"));
        app.reset();
    }
}

TEST_F(Issue, NetworkPhaseHasTwoNumberedStepsAndArrowsMoveAmongTheButtons) {
    showIssue(Phase::network);
    const QStringList texts = app->t->texts(ui::Finder::byType<IssueScreen>());
    EXPECT_TRUE(texts.contains(QStringLiteral("Confira o Wi-Fi ou os dados móveis.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Escolha Tentar novamente.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2")));
    app->press(ui::LogicalKey::arrowRight);
    EXPECT_EQ(app->focused(), QStringLiteral("issue-exit"));
    app->press(ui::LogicalKey::arrowLeft);
    EXPECT_EQ(app->focused(), QStringLiteral("issue-retry"));
}

TEST_F(Issue, AnEmptyKeyShowsADashAndTheBuiltInSiteStandsWhenThePanelGaveNone) {
    showIssue(Phase::network);
    app->session->deviceKey.clear();
    app->session->siteUrl.clear();
    app->session->notifyListeners();
    app->t->pump();
    EXPECT_EQ(app->text(QStringLiteral("issue-key")), QStringLiteral("—"));
    EXPECT_EQ(app->text(QStringLiteral("issue-panel-hint")), QStringLiteral("Painel da revenda: korvane.app"));
}

TEST_F(Issue, ThePanelHintNamesTheSiteOfThisDeployment) {
    app.reset();
    qputenv("KORVANE_PANEL_SITE", "painel.revenda.example");
    const struct {
        const char* lang;
        const char* siteUrl;  // the session's: the panel's own, or none
        const char* hint;
    } cases[] = {
        {"pt", "", "Painel da revenda: painel.revenda.example"},
        {"pt", "painel.revenda.example", "Painel da revenda: painel.revenda.example"},
        {"pt", "own.example", "Painel da revenda: own.example"},
        {"en", "", "Reseller panel: painel.revenda.example"},
        {"en", "own.example", "Reseller panel: own.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.siteUrl);
        app = std::make_unique<AppRootPage>();
        Strings::lang().setValue(QString::fromLatin1(c.lang));
        showIssue(Phase::network);
        app->session->siteUrl = QString::fromLatin1(c.siteUrl);
        app->session->notifyListeners();
        app->t->pump();
        EXPECT_EQ(app->text(QStringLiteral("issue-panel-hint")), QString::fromUtf8(c.hint));
        app.reset();
    }
    qunsetenv("KORVANE_PANEL_SITE");
}

TEST_F(Issue, APanelAddressTooLongForTheStatusLineTakesTheLineBelow) {
    app.reset();
    const struct {
        const char* lang;
        QSizeF window;
        QString site;
        bool beside;  // on the status line, at the card's right
    } cases[] = {{"pt", {1920, 1080}, QStringLiteral("painel.example"), true},
                 {"en", {1920, 1080}, QStringLiteral("painel.example"), true},
                 {"pt", {1280, 720}, QStringLiteral("http://127.0.0.1/activate"), false},
                 {"pt", {1920, 1080}, QStringLiteral("https://painel.revenda-exemplo.com.br/ativar"), false},
                 {"en", {1920, 1080}, QStringLiteral("https://painel.revenda-exemplo.com.br/ativar"), false},
                 {"pt", {560, 600}, QStringLiteral("https://painel.revenda-exemplo.com.br/ativar"), true}};  // the card's full width
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(int(c.window.width())) + " " + c.site.toStdString());
        app = std::make_unique<AppRootPage>(c.window);
        Strings::lang().setValue(QString::fromLatin1(c.lang));
        showIssue(Phase::listIssue, QStringLiteral("refused"));
        app->session->siteUrl = c.site;
        app->session->notifyListeners();
        app->t->pump();
        EXPECT_TRUE(app->text(QStringLiteral("issue-panel-hint")).endsWith(QStringLiteral(": ") + c.site));
        auto* shown = dynamic_cast<ui::RenderParagraph*>(app->t->box(AppRootPage::key(QStringLiteral("issue-panel-hint"))));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->didExceedMaxLines());
        EXPECT_EQ(shown->lineCount(), 1) << "the address stays whole on one line";
        const QRectF hint = canvasRect("issue-panel-hint", c.window), card = canvasRect("issue-card", c.window),
                     status = canvasRect("issue-status", c.window);
        EXPECT_TRUE(card.adjusted(48, 48, -48, -48).contains(hint));
        if (c.beside) {
            EXPECT_NEAR(hint.center().y(), status.center().y(), 0.5);
            EXPECT_NEAR(hint.right(), canvasRect("issue-status-line", c.window).right(), 0.5);
        } else {
            EXPECT_GT(hint.top(), status.bottom());
        }
        app.reset();
    }
}

TEST_F(Issue, TheCardStandsBesideTheTextsOrBelowThemOnANarrowCanvas) {
    app.reset();
    const struct {
        QSizeF window;  // the canvas: window / scale
        bool narrow;
        double top, side, cardMinHeight;
    } cases[] = {
        {{1920, 1080}, false, 200, 72, 680},  // canvas 1920 x 1080
        {{1000, 600}, false, 200, 72, 0},     // canvas 2000 x 1200 (wider than 1750): 820 and 784
        {{800, 1000}, false, 150, 72, 0},     // canvas 1600 x 2000: the shares of the width
        {{560, 600}, true, 150, 36, 0},       // canvas 1120 x 1200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        app = std::make_unique<AppRootPage>(c.window);
        showIssue(Phase::network);
        const QSizeF canvas = c.window / KrvCanvas::scaleFor(c.window);
        const QRectF title = canvasRect("issue-title", c.window);
        const QRectF card = canvasRect("issue-card", c.window);
        EXPECT_NEAR(title.top(), c.top, 0.5);
        EXPECT_NEAR(title.left(), c.side, 0.5);
        if (c.narrow) {
            EXPECT_NEAR(card.left(), c.side, 0.5);
            EXPECT_NEAR(card.width(), canvas.width() - 2 * c.side, 0.5);
            EXPECT_GT(card.top(), title.bottom());
        } else {
            const double w = canvas.width() < 1750 ? (canvas.width() - 216) * 0.44 : 784;
            EXPECT_NEAR(card.width(), w, 0.5);
            EXPECT_NEAR(card.right(), canvas.width() - c.side, 0.5);
            EXPECT_NEAR(card.top(), c.top, 0.5);
            if (c.cardMinHeight > 0) {
                EXPECT_NEAR(card.height(), c.cardMinHeight, 0.5);
            }
            EXPECT_LE(title.width(), canvas.width() < 1750 ? (canvas.width() - 216) * 0.52 : 820);
        }
        app.reset();
    }
}

TEST_F(Issue, OtherListOpensTheEntryScreenAndItsBackReturnsHere) {
    showIssue(Phase::listIssue, QStringLiteral("refused"));
    app->press(ui::LogicalKey::arrowRight);
    ASSERT_EQ(app->focused(), QStringLiteral("issue-other-list"));
    app->press(ui::LogicalKey::enter);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->session->phase, Phase::entry);
    EXPECT_EQ(app->count(QStringLiteral("entry")), 1);
    app->t->pump(400ms);  // past the Back debounce
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_EQ(app->session->phase, Phase::listIssue);
    EXPECT_EQ(app->count(QStringLiteral("issue-listIssue")), 1);
    EXPECT_EQ(app->navigator().routes().size(), 1u);  // no exit question
}

TEST_F(Issue, PartnerSignInFromAnExpiredListOpensThePartnerWay) {
    showIssue(Phase::listIssue, QStringLiteral("expired"), LoginSource::partner, {}, true);
    app->t->tap(AppRootPage::key(QStringLiteral("issue-with-partner")));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->session->phase, Phase::entry);
    EXPECT_EQ(app->session->entryMode, QStringLiteral("partner"));
    EXPECT_EQ(app->session->entryBack, std::optional<Phase>(Phase::listIssue));
}

TEST_F(Issue, AFailedSignOutKeepsTheScreenAndShowsAToast) {
    showIssue(Phase::listIssue, QStringLiteral("down"), LoginSource::partner);
    app->t->tap(AppRootPage::key(QStringLiteral("issue-logout")));
    ASSERT_TRUE(app->drive([&] { return kit::detail::currentToast() != nullptr; }));
    const QStringList toast = app->t->texts(AppRootPage::key(QStringLiteral("toast")));
    EXPECT_EQ(app->session->phase, Phase::listIssue);
    EXPECT_EQ(app->count(QStringLiteral("issue-listIssue")), 1);
    const QString all = app->t->texts(ui::Finder::byTextContaining(QStringLiteral("Não foi possível sair agora"))).join(QString());
    EXPECT_EQ(all, QStringLiteral("Não foi possível sair agora. Tente de novo."));
    EXPECT_EQ(app->t->count(ui::Finder::byText(QStringLiteral("Ops"))), 1);
    app->t->pump(4100ms);
    EXPECT_EQ(kit::detail::currentToast(), nullptr);
}

TEST_F(Issue, ExitQuitsAtOnceWhileBackAsksFirst) {
    int exits = 0;
    kit::setExitAction([&exits] { ++exits; });
    showIssue(Phase::network);
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_EQ(exits, 0);
    EXPECT_GE(app->count(QStringLiteral("exit-stay")), 1);
    EXPECT_EQ(app->count(QStringLiteral("issue-network")), 1);
    app->press(ui::LogicalKey::enter);  // "Stay here"
    app->t->pumpAndSettle();
    EXPECT_EQ(app->navigator().routes().size(), 1u);
    app->t->tap(AppRootPage::key(QStringLiteral("issue-exit")));
    EXPECT_EQ(exits, 1);
    kit::setExitAction({});
}

TEST_F(Issue, TryAgainMovesToTheBootScreenAtOnce) {
    showIssue(Phase::network);
    std::vector<Phase> phases;
    const ui::ListenerId id = app->session->addListener([&] {
        if (phases.empty() || phases.back() != app->session->phase) phases.push_back(app->session->phase);
    });
    app->press(ui::LogicalKey::enter);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), Phase::boot);
    // The refused panel brings the network screen back.
    ASSERT_TRUE(app->drive([&] { return app->session->phase == Phase::network; }));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->count(QStringLiteral("issue-network")), 1);
    app->session->removeListener(id);
}

TEST_F(Issue, EnglishTexts) {
    Strings::lang().setValue(QStringLiteral("en"));
    showIssue(Phase::listIssue, QStringLiteral("down"), LoginSource::partner, QStringLiteral("Nova"));
    EXPECT_EQ(app->text(QStringLiteral("issue-title")), QStringLiteral("Could not open your list"));
    EXPECT_EQ(app->text(QStringLiteral("issue-text")), QStringLiteral("The list server did not respond. The list may have expired."));
    EXPECT_EQ(app->text(QStringLiteral("issue-help")),
              QStringLiteral("The list from partner Nova did not open. Contact your partner or sign out to use another one."));
    EXPECT_EQ(app->text(QStringLiteral("issue-panel-hint")), QStringLiteral("Reseller panel: painel.example"));
    EXPECT_EQ(app->t->count(ui::Finder::byText(QStringLiteral("Sign out"))), 1);
}

}  // namespace
