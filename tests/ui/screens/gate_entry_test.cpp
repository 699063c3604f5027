// The entry screen over a real session against the sample panel and the sample provider on
// 127.0.0.1: both ways and their tabs, the MAC way's steps and boxes, the partner form's
// faults with the focus on the first field at fault, one submit at a time, the tabs keeping
// what was typed, the layout at wide and narrow canvases, the lift by the system keyboard,
// Back, and both ways through to the boot screen.
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "support/sample_provider_fixture.h"
#include "tools/sample-panel/sample_panel.h"
#include "ui/kit/krv_canvas.h"
#include "ui/kit/v2_button.h"
#include "ui/kit/v2_field.h"
#include "ui/screens/gate/entry_screen.h"
#include "ui/screens/gate/gate.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using sample_panel::Answer;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The sample panel in front of the sample provider, its account the provider's; the panel's
// device has no list yet.
struct Peers {
    testing_support::SampleProviderFixture provider;
    std::unique_ptr<sample_panel::SamplePanel> panel;
    Peers() {
        sample_panel::Options o;
        o.provider = provider.listUrl().section(QStringLiteral("/get.php"), 0, 0);
        o.user = QStringLiteral("user");
        o.pass = QStringLiteral("pass");
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        panel->start();
        withoutList();
        qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
    }
    ~Peers() {
        panel->stop();
        qunsetenv("KORVANE_PANEL_BASES");
    }
    void withoutList() {
        Json d = panel->deviceAnswer();
        d["has_own_playlist"] = false;
        d["urls"] = Json::array();
        panel->setDeviceAnswer(d);
    }
    void withList() { panel->setDeviceAnswer(sample_panel::SamplePanel::sampleDeviceAnswer(panelOptions())); }
    sample_panel::Options panelOptions() const {
        sample_panel::Options o;
        o.provider = provider.listUrl().section(QStringLiteral("/get.php"), 0, 0);
        o.user = QStringLiteral("user");
        o.pass = QStringLiteral("pass");
        return o;
    }
};

class Entry : public ::testing::Test {
protected:
    Peers peers;
    std::unique_ptr<AppRootPage> app = std::make_unique<AppRootPage>();

    // Starts the session against the panel, which sends it to the entry screen.
    void reachEntry() {
        ASSERT_TRUE(peers.provider.started);
        app->show();
        async::start(app->session->start(), QStringLiteral("test"));
        ASSERT_TRUE(app->drive([&] { return app->session->phase == Phase::entry; }));
        app->t->pumpAndSettle();
    }
    void partnerWay() {
        app->session->setEntryMode(QStringLiteral("partner"));
        app->t->pumpAndSettle();
    }
    ui::TextEditingController& field(const char* key) {
        ui::Element* e = app->t->element(ui::Finder::byKey(ui::Key(QString::fromLatin1(key))));
        return *ui::propsOf<V2Field>(e->view().get())->controller;
    }
    bool codeInError() {
        ui::Element* e = app->t->element(ui::Finder::byKey(ui::Key("entry-code-field")));
        return ui::propsOf<V2Field>(e->view().get())->error;
    }
    void type(const QString& code, const QString& user, const QString& pass) {
        field("entry-code-field").setText(code);
        field("entry-user-field").setText(user);
        field("entry-pass-field").setText(pass);
    }
    // Presses the submit button and waits for the outcome.
    void submit() {
        const std::size_t before = peers.panel->hits().size();
        app->t->tap(AppRootPage::key(QStringLiteral("entry-submit")));
        app->drive([&] { return peers.panel->hits().size() > before || !app->find(QStringLiteral("entry-submit")); }, 2s);
        app->drive([&] { return app->session->phase != Phase::entry || !busy(); }, 20s);
        app->t->pump(200ms);
    }
    bool busy() {
        ui::Element* e = app->find(QStringLiteral("entry-submit"));
        return e && ui::propsOf<V2Button>(e->view().get()) && ui::propsOf<V2Button>(e->view().get())->busy;
    }
    // The spans of a step's rich text.
    std::vector<ui::TextSpan> spans(const char* key) {
        std::vector<ui::TextSpan> out;
        app->find(QString::fromLatin1(key))->visitDescendants([&out](ui::Element& d) {
            if (const auto* r = ui::propsOf<ui::RichText>(d.view().get())) out = r->spans;
            return out.empty();
        });
        return out;
    }
};

TEST_F(Entry, TheMacWayShowsItsStepsBoxesAndTabs) {
    reachEntry();
    AppSession& s = *app->session;
    ASSERT_TRUE(s.loginOptions.mac && s.loginOptions.partner);
    s.setEntryMode(QStringLiteral("mac"));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->count(QStringLiteral("entry-tabs")), 1);
    EXPECT_EQ(app->text(QStringLiteral("entry-sub")),
              QStringLiteral("Adicione sua lista pelo site usando o MAC deste aparelho. Aqui você não precisa digitar nada."));
    // The site address and the button's name stand out.
    const std::vector<ui::TextSpan> one = spans("entry-step-1");
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0].text, QStringLiteral("No celular ou no computador, abra "));
    EXPECT_EQ(one[1].text, s.siteUrl);
    EXPECT_EQ(one[1].style.weight, std::optional<int>(800));
    EXPECT_EQ(one[2].text, QStringLiteral("."));
    const std::vector<ui::TextSpan> three = spans("entry-step-3");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].text, QStringLiteral("Já adicionei, entrar"));
    EXPECT_EQ(app->text(QStringLiteral("entry-mac-value")), gate::macShown(s.macAddress));
    EXPECT_EQ(app->text(QStringLiteral("entry-mac-value")), s.macAddress.toUpper());
    EXPECT_EQ(app->text(QStringLiteral("entry-code-value")), QStringLiteral("K7Q2M9"));
    EXPECT_EQ(app->focused(), QStringLiteral("entry-submit"));

    // Only the MAC way, and no device key yet.
    s.loginOptions.partner = false;
    s.deviceKey.clear();
    s.notifyListeners();
    app->t->pumpAndSettle();
    EXPECT_EQ(app->count(QStringLiteral("entry-tabs")), 0);
    EXPECT_EQ(app->text(QStringLiteral("entry-code-value")), QStringLiteral("—"));
}

TEST_F(Entry, PartnerFaultsShowTheirTextAndFocusTheFirstFieldAtFault) {
    reachEntry();
    partnerWay();
    EXPECT_EQ(app->focused(), QStringLiteral("entry-code-field"));
    EXPECT_NE(app->text(QStringLiteral("entry-device-id")).indexOf(app->session->macAddress.toUpper()), -1);
    const struct {
        const char* name;
        QString code, user, pass;
        std::optional<Answer> scripted;
        QString error;
        const char* focus;
        bool codeError;
    } cases[] = {
        {"all empty", "", "", "", {}, "Preencha o código, o usuário e a senha.", "entry-code-field", true},
        {"user empty", "DEMO", " ", "", {}, "Preencha o código, o usuário e a senha.", "entry-user-field", false},
        {"password empty", "DEMO", "user", "", {}, "Preencha o código, o usuário e a senha.", "entry-pass-field", false},
        {"a blank in the code", "DE MO", "user", "x", {}, "Use só letras e números no código.", "entry-code-field", true},
        {"a hyphen in the code", "DE-MO", "user", "x", {}, "Use só letras e números no código.", "entry-code-field", true},
        {"unknown partner", "NOPE", "user", "x", {}, "Código de parceiro não encontrado.", "entry-code-field", true},
        {"wrong password", "DEMO", "user", "wrong", {}, "Usuário ou senha incorretos.", "entry-pass-field", false},
        {"the service fails", "DEMO", "user", "pass", Answer::error("server_error", 500),
         "O serviço de entrada está indisponível agora. Tente de novo em alguns minutos.", "entry-submit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scripted) peers.panel->script(QStringLiteral("/partner_login"), *c.scripted);
        type(c.code, c.user, c.pass);
        submit();
        EXPECT_EQ(app->session->phase, Phase::entry);
        EXPECT_EQ(app->text(QStringLiteral("entry-error")), c.error);
        EXPECT_EQ(app->focused(), QString::fromLatin1(c.focus));
        EXPECT_EQ(codeInError(), c.codeError);
        // What was typed stays, the password too.
        EXPECT_EQ(field("entry-pass-field").text(), c.pass);
    }
}

TEST_F(Entry, ReturnMovesFieldByFieldAndThePasswordsSubmits) {
    reachEntry();
    partnerWay();
    ASSERT_EQ(app->focused(), QStringLiteral("entry-code-field"));
    const char* typed[] = {"demo", "user", "wrong"};
    const char* next[] = {"entry-user-field", "entry-pass-field", nullptr};
    for (int i = 0; i < 3; ++i) {
        for (const char* c = typed[i]; *c; ++c) app->t->keyDown(ui::LogicalKey::character, {}, QString(QLatin1Char(*c)));
        if (!next[i]) break;
        app->press(ui::LogicalKey::enter);
        EXPECT_EQ(app->focused(), QString::fromLatin1(next[i]));
    }
    EXPECT_EQ(field("entry-code-field").text(), QStringLiteral("demo"));
    EXPECT_EQ(field("entry-user-field").text(), QStringLiteral("user"));
    EXPECT_EQ(field("entry-pass-field").text(), QStringLiteral("wrong"));
    app->press(ui::LogicalKey::enter);
    ASSERT_TRUE(app->drive([&] { return peers.panel->hits(QStringLiteral("/partner_login")).size() == 1 && !busy(); }, 20s));
    app->t->pump(100ms);
    EXPECT_EQ(app->text(QStringLiteral("entry-error")), QStringLiteral("Usuário ou senha incorretos."));
    EXPECT_EQ(app->focused(), QStringLiteral("entry-pass-field"));
}

TEST_F(Entry, OneSubmitRunsAtATimeWhateverStartsIt) {
    reachEntry();
    partnerWay();
    Answer slow = Answer::error("invalid_credentials", 401);
    slow.delayMs = 300;
    peers.panel->script(QStringLiteral("/partner_login"), slow);
    type(QStringLiteral("DEMO"), QStringLiteral("user"), QStringLiteral("wrong"));
    peers.panel->clearHits();
    app->t->tap(AppRootPage::key(QStringLiteral("entry-submit")));
    EXPECT_TRUE(busy());
    // A second press, and the password field's done action, while the first runs.
    app->t->tap(AppRootPage::key(QStringLiteral("entry-submit")));
    ui::Element* pass = app->find(QStringLiteral("entry-pass-field"));
    ui::propsOf<V2Field>(pass->view().get())->onSubmitted(QStringLiteral("wrong"));
    ASSERT_TRUE(app->drive([&] { return !busy(); }, 20s));
    EXPECT_EQ(peers.panel->hits(QStringLiteral("/partner_login")).size(), 1u);
    EXPECT_EQ(app->text(QStringLiteral("entry-error")), QStringLiteral("Usuário ou senha incorretos."));
}

TEST_F(Entry, SwitchingTabsClearsTheErrorAndKeepsWhatWasTyped) {
    reachEntry();
    partnerWay();
    type(QStringLiteral("DEMO"), QStringLiteral("user"), {});
    submit();
    ASSERT_EQ(app->count(QStringLiteral("entry-error")), 1);
    app->t->tap(AppRootPage::key(QStringLiteral("entry-tab-mac")));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->session->entryMode, QStringLiteral("mac"));
    EXPECT_EQ(app->count(QStringLiteral("entry-error")), 0);
    EXPECT_EQ(app->count(QStringLiteral("entry-step-1")), 1);
    app->t->tap(AppRootPage::key(QStringLiteral("entry-tab-partner")));
    app->t->pumpAndSettle();
    EXPECT_EQ(field("entry-code-field").text(), QStringLiteral("DEMO"));
    EXPECT_EQ(field("entry-user-field").text(), QStringLiteral("user"));
}

TEST_F(Entry, ThePartnerWayWithTheRightPasswordOpensTheList) {
    reachEntry();
    partnerWay();
    // The partner's answer carries the list.
    peers.withList();
    type(QStringLiteral("demo"), QStringLiteral("user"), QStringLiteral("pass"));
    submit();
    ASSERT_TRUE(app->drive([&] { return app->session->phase == Phase::home; }, 60s));
    EXPECT_EQ(app->session->loginSource, LoginSource::partner);
}

TEST_F(Entry, TheMacWayFindsNoListThenTheListTheUserAdded) {
    reachEntry();
    app->session->setEntryMode(QStringLiteral("mac"));
    app->t->pumpAndSettle();
    submit();
    EXPECT_EQ(app->text(QStringLiteral("entry-error")), QStringLiteral("Ainda não encontramos uma lista para este aparelho."));
    EXPECT_EQ(app->focused(), QStringLiteral("entry-submit"));
    peers.withList();
    app->press(ui::LogicalKey::enter);
    ASSERT_TRUE(app->drive([&] { return app->session->phase != Phase::entry; }, 20s));
    app->t->pump(300ms);
    EXPECT_EQ(app->count(QStringLiteral("boot")), 1);
    ASSERT_TRUE(app->drive([&] { return app->session->phase == Phase::home; }, 60s));
}

TEST_F(Entry, BackWithoutAnEarlierPhaseAsksWhetherToLeave) {
    reachEntry();
    app->press(ui::LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_GE(app->count(QStringLiteral("exit-stay")), 1);
    EXPECT_EQ(app->session->phase, Phase::entry);
}

TEST_F(Entry, LayoutOfTheBrandPanelAndTheFormColumn) {
    app.reset();
    const struct {
        QSizeF window;
        bool narrow;
        double brand, form, top;
    } cases[] = {
        {{1920, 1080}, false, 920, 720, 96},   // canvas 1920 x 1080
        {{1000, 500}, false, 920, 720, 96},    // canvas 2000 x 1000
        {{1100, 480}, false, 920, 720, 48},    // canvas 2200 x 960: less room above and below
        {{560, 600}, true, 0, 1120 - 72, 40},  // canvas 1120 x 1200
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window.width());
        app = std::make_unique<AppRootPage>(c.window);
        app->session->_setPhase(Phase::entry);
        app->show();
        const double scale = KrvCanvas::scaleFor(c.window);
        const QSizeF canvas = c.window / scale;
        auto rect = [&](const char* key) {
            const QRectF r = app->rect(QString::fromLatin1(key));
            return QRectF(r.topLeft() / scale, r.size() / scale);
        };
        const entry_screen::detail::Layout l = entry_screen::detail::Layout::of(canvas);
        EXPECT_EQ(l.narrow, c.narrow);
        const QRectF title = rect("entry-title");
        if (c.narrow) {
            EXPECT_EQ(app->count(QStringLiteral("entry-brand")), 0);
            EXPECT_EQ(app->count(QStringLiteral("entry-logo")), 1);
            EXPECT_NEAR(rect("entry-logo").height(), 52, 0.5);
            EXPECT_NEAR(rect("entry-logo").top(), c.top, 0.5);
            EXPECT_NEAR(title.width(), c.form, 0.5);
            EXPECT_NEAR(title.left(), 36, 0.5);
        } else {
            const double brand = std::min(canvas.width() * 0.48, 920.0);
            const double form = std::clamp(canvas.width() - brand - 144, 560.0, 720.0);
            EXPECT_NEAR(title.width(), form, 0.5);
            EXPECT_NEAR(title.left(), brand + (canvas.width() - brand - form) / 2, 0.5);
            EXPECT_NEAR(title.top(), canvas.height() >= 1000 ? 96 : 48, 0.5);
            const QRectF wordmark = rect("entry-wordmark");
            EXPECT_NEAR(wordmark.width(), 281.68, 0.5);
            EXPECT_NEAR(wordmark.height(), 56, 0.5);
            const QRectF brandColumn = rect("entry-brand");
            EXPECT_NEAR(brandColumn.bottom(), canvas.height() - (canvas.height() >= 1000 ? 140 : 64), 0.5);
        }
        app.reset();
    }
}

// The platform's own keyboard lifts the form column by its height, at wide and narrow
// canvases, and the column comes down again when the keyboard goes.
TEST_F(Entry, TheFormColumnIsLiftedByTheSystemKeyboard) {
    app.reset();
    for (const QSizeF window : {QSizeF(1920, 1080), QSizeF(560, 600)}) {
        SCOPED_TRACE(window.width());
        app = std::make_unique<AppRootPage>(window);
        app->session->_setPhase(Phase::entry);
        app->show();
        const auto formBottom = [&] { return app->rect(QStringLiteral("entry-scroll")).bottom(); };
        EXPECT_NEAR(formBottom(), window.height(), 0.5);
        const double title = app->rect(QStringLiteral("entry-title")).top();
        for (const double inset : {300.0, 0.0}) {
            ui::MediaInfo m = app->t->host().media();
            m.viewInsets.bottom = inset;
            app->t->host().setMedia(m);
            app->t->pumpAndSettle();
            EXPECT_NEAR(formBottom(), window.height() - inset, 0.5) << inset;
        }
        EXPECT_NEAR(app->rect(QStringLiteral("entry-title")).top(), title, 0.5) << "the column starts where it did";
        app.reset();
    }
}

TEST(EntryRich, PlaceholdersBecomeEmphasisedSpans) {
    const ui::TextStyle em{.weight = 800};
    const std::map<QString, QString> values = {{"url", "site.example"}, {"btn", "Entrar"}};
    const struct {
        QString text;
        QStringList spans;    // the texts of the spans
        QList<bool> emphasis;  // which are emphasised
    } cases[] = {
        {"Abra {url}.", {"Abra ", "site.example", "."}, {false, true, false}},
        {"{url}{btn}", {"site.example", "Entrar"}, {true, true}},
        {"sem nada", {"sem nada"}, {false}},
        {"", {}, {}},
        {"um {x} sem valor", {"um ", "{x}", " sem valor"}, {false, true, false}},
        {"{ url } e {}", {"{ url } e {}"}, {false}},
        {"{url_2}", {"{url_2}"}, {true}},
    };
    for (const auto& c : cases) {
        const std::vector<ui::TextSpan> spans = gate::detail::rich(c.text, values, em);
        QStringList texts;
        QList<bool> emphasis;
        for (const ui::TextSpan& s : spans) {
            texts << s.text;
            emphasis << (s.style == em);
        }
        EXPECT_EQ(texts, c.spans) << c.text.toStdString();
        EXPECT_EQ(emphasis, c.emphasis) << c.text.toStdString();
    }
}

}  // namespace
