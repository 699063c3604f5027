// The PIN pad and its two questions over the application root and a real preference store:
// the parental PIN against the configured default and against a PIN the user set, a wrong
// PIN, the fifth digit, number keys wherever the focus is, Backspace on an empty entry, the
// pad's keys and cells, dismissing, the unlock kept for the run, and digits typed while one
// step gives way to the next.
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "ui/input/pin.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using ui::LogicalKey;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

const QColor kErrorColor = QColor::fromRgba(0xFFFF8A92);

template <typename T>
struct Answer {
    std::optional<T> value;
};

QCoro::Task<void> parental(ui::BuildContext* at, std::shared_ptr<Answer<bool>> out) {
    auto asked = pin::askParentalPin(*at);
    out->value = co_await asked;
}
QCoro::Task<void> step(ui::BuildContext* at, PinCheck check, std::shared_ptr<Answer<std::optional<QString>>> out) {
    auto asked = pin::askPinStep(*at, QStringLiteral("Novo PIN"), QStringLiteral("Digite o novo PIN."), std::move(check));
    out->value = co_await asked;
}

// Three steps in a row, as the PIN change asks them: the current PIN, the new one, the new one
// again; each answer kept.
QCoro::Task<void> chain(ui::BuildContext* at, std::shared_ptr<std::vector<std::optional<QString>>> out) {
    for (const char* title : {"Atual", "Novo", "Confirme"}) {
        auto asked = pin::askPinStep(*at, QString::fromLatin1(title), QStringLiteral("PIN"));
        const std::optional<QString> answer = co_await asked;
        out->push_back(answer);
        if (!answer) co_return;
    }
}

// A pad on a page of its own, its checks and results counted.
struct PadPage {
    int* checks;
    std::vector<QString>* done;
    ui::ViewPtr build(ui::BuildContext&) const {
        int* n = checks;
        std::vector<QString>* d = done;
        return ui::Center{.child = PinPad{.check = [n](const QString& p) -> std::optional<QString> {
                                              ++*n;
                                              return p == QLatin1String("1234") ? std::nullopt : std::optional<QString>(QStringLiteral("não"));
                                          },
                                          .onDone = [d](const QString& p) { d->push_back(p); }}};
    }
};

class Pin : public ::testing::Test {
protected:
    std::unique_ptr<AppRootPage> app;
    ui::BuildContext* page = nullptr;

    void SetUp() override {
        qputenv("KORVANE_DEFAULT_PIN", "2580");
        app = std::make_unique<AppRootPage>();
        app->session->_setPhase(Phase::home);
        app->show();
        page = app->find(QStringLiteral("home"));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override {
        app.reset();
        qunsetenv("KORVANE_DEFAULT_PIN");
    }
    std::shared_ptr<Answer<bool>> askParental() {
        auto out = std::make_shared<Answer<bool>>();
        async::start(parental(page, out), QStringLiteral("test"));
        app->t->pumpAndSettle();
        return out;
    }
    void digits(const char* typed) {
        for (const char* c = typed; *c; ++c) {
            app->t->keyDown(LogicalKey::character, {}, QString(QLatin1Char(*c)));
            app->t->keyUp(LogicalKey::character);
        }
        app->t->pump();
    }
    bool dialogShown() { return app->count(QStringLiteral("pin-pad")) > 0; }
    int dots() {
        int n = 0;
        for (int i = 0; i < 4; ++i) n += app->count(QStringLiteral("pin-dot-%1").arg(i));
        return n;
    }
    QColor border(int cell) {
        ui::Element* e = app->find(QStringLiteral("pin-cell-%1").arg(cell));
        return ui::propsOf<ui::Container>(e->view().get())->decoration->border.color;
    }
};

TEST_F(Pin, TheConfiguredDefaultPinUnlocksForTheRun) {
    auto out = askParental();
    ASSERT_TRUE(dialogShown());
    EXPECT_EQ(app->text(QStringLiteral("pin-title")), QStringLiteral("Conteúdo protegido"));
    EXPECT_EQ(app->text(QStringLiteral("pin-text")), QStringLiteral("Digite o PIN para abrir esta categoria."));
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("Use os números do controle ou aperte OK para digitar na tela."));
    EXPECT_EQ(app->focused(), QStringLiteral("pin-key-1"));
    digits("2580");
    app->t->pumpAndSettle();
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(out->value, std::optional<bool>(true));
    EXPECT_TRUE(app->session->adultUnlocked);
    // Unlocked: the next ask answers at once, without a dialog.
    auto again = askParental();
    EXPECT_EQ(again->value, std::optional<bool>(true));
    EXPECT_EQ(app->navigator().routes().size(), 1u);
}

TEST_F(Pin, AWrongPinMarksTheCellsEmptiesTheEntryAndAllowsAnotherTry) {
    auto out = askParental();
    digits("12");
    EXPECT_EQ(dots(), 2);
    EXPECT_EQ(border(2), QColor(Qt::white));  // the next digit's cell
    EXPECT_NE(border(0), QColor(Qt::white));
    digits("34");
    EXPECT_EQ(dots(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(border(i), kErrorColor) << i;
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("PIN incorreto."));
    EXPECT_FALSE(out->value);
    // Many wrong tries: no limit, no delay.
    for (int i = 0; i < 5; ++i) digits("0000");
    EXPECT_TRUE(dialogShown());
    digits("9");
    EXPECT_EQ(dots(), 1);
    EXPECT_EQ(border(1), QColor(Qt::white));
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("Use os números do controle ou aperte OK para digitar na tela."));
    app->press(LogicalKey::backspace);
    digits("2580");
    app->t->pumpAndSettle();
    EXPECT_EQ(out->value, std::optional<bool>(true));
}

TEST_F(Pin, APinSetByTheUserHoldsAtTheNextCheck) {
    ASSERT_TRUE(app->prefs->setParentalPin(QStringLiteral("4321")));
    auto out = askParental();
    digits("2580");  // the default no longer opens
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("PIN incorreto."));
    ASSERT_TRUE(app->prefs->setParentalPin(QStringLiteral("1111")));  // changed while the dialog is open
    digits("1111");
    app->t->pumpAndSettle();
    EXPECT_EQ(out->value, std::optional<bool>(true));
}

TEST_F(Pin, DismissingAnswersNoAndKeepsTheSessionLocked) {
    auto out = askParental();
    app->t->pump(400ms);
    app->press(LogicalKey::escape);
    app->t->pumpAndSettle();
    EXPECT_EQ(out->value, std::optional<bool>(false));
    EXPECT_FALSE(app->session->adultUnlocked);
}

TEST_F(Pin, AskPinStepGivesTheAcceptedPinOrNone) {
    auto out = std::make_shared<Answer<std::optional<QString>>>();
    async::start(step(page, {}, out), QStringLiteral("test"));
    app->t->pumpAndSettle();
    EXPECT_EQ(app->text(QStringLiteral("pin-title")), QStringLiteral("Novo PIN"));
    digits("0042");
    app->t->pumpAndSettle();
    ASSERT_TRUE(out->value);
    EXPECT_EQ(*out->value, std::optional<QString>(QStringLiteral("0042")));

    auto checked = std::make_shared<Answer<std::optional<QString>>>();
    async::start(step(page, [](const QString& p) -> std::optional<QString> {
                     return p == QLatin1String("7777") ? std::nullopt : std::optional<QString>(QStringLiteral("Os PINs não batem."));
                 }, checked),
                 QStringLiteral("test"));
    app->t->pumpAndSettle();
    digits("1234");
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("Os PINs não batem."));
    app->t->pump(400ms);
    app->press(LogicalKey::escape);
    app->t->pumpAndSettle();
    ASSERT_TRUE(checked->value);
    EXPECT_EQ(*checked->value, std::nullopt);
}

TEST_F(Pin, KeysOfThePad) {
    int checks = 0;
    std::vector<QString> done;
    app->push([&](ui::BuildContext&) { return ui::ViewPtr(PadPage{&checks, &done}); });
    EXPECT_EQ(app->focused(), QStringLiteral("pin-key-1"));
    // Backspace on an empty entry is left to the page.
    EXPECT_FALSE(app->t->keyDown(LogicalKey::backspace));
    app->t->keyUp(LogicalKey::backspace);
    // Main-row and numeric-pad digits, wherever the focus is; the key-up types nothing.
    app->press(LogicalKey::arrowDown);
    app->press(LogicalKey::arrowRight);
    EXPECT_EQ(app->focused(), QStringLiteral("pin-key-5"));
    EXPECT_TRUE(app->t->keyDown(LogicalKey::digit1));
    EXPECT_FALSE(app->t->keyUp(LogicalKey::digit1));
    EXPECT_TRUE(app->t->keyDown(LogicalKey::numpad2));
    app->t->pump();
    EXPECT_EQ(dots(), 2);
    EXPECT_TRUE(app->t->keyDown(LogicalKey::del));  // with digits it erases one
    app->t->pump();
    EXPECT_EQ(dots(), 1);
    // OK on the focused key types it.
    app->press(LogicalKey::enter);
    EXPECT_EQ(dots(), 2);
    // Then 3 and 4 on screen: the check runs once, on the fourth digit.
    app->t->tap(AppRootPage::key(QStringLiteral("pin-key-3")));
    EXPECT_EQ(checks, 0);
    digits("4");
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(done.size(), 0u);  // 1, 5, 3, 4 is wrong
    digits("1234");
    EXPECT_EQ(checks, 2);
    ASSERT_EQ(done, std::vector<QString>{QStringLiteral("1234")});
    // The caller has not closed the pad: a fifth digit is ignored.
    digits("9");
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(dots(), 4);

    // The geometry: cells 88 x 96, 18 apart; keys 120 x 72, 14 apart, 0 under 8 right of erase.
    const QRectF c0 = app->rect(QStringLiteral("pin-cell-0")), c1 = app->rect(QStringLiteral("pin-cell-1"));
    EXPECT_EQ(c0.size(), QSizeF(88, 96));
    EXPECT_DOUBLE_EQ(c1.left() - c0.right(), 18);
    const QRectF k7 = app->rect(QStringLiteral("pin-key-7")), k8 = app->rect(QStringLiteral("pin-key-8")),
                 k9 = app->rect(QStringLiteral("pin-key-9")), k0 = app->rect(QStringLiteral("pin-key-0")),
                 erase = app->rect(QStringLiteral("pin-key-erase"));
    EXPECT_EQ(k8.size(), QSizeF(120, 72));
    EXPECT_DOUBLE_EQ(k8.left() - k7.right(), 14);
    EXPECT_DOUBLE_EQ(erase.left(), k7.left());
    EXPECT_DOUBLE_EQ(erase.top() - k7.bottom(), 14);
    EXPECT_DOUBLE_EQ(k0.left(), k8.left());
    EXPECT_DOUBLE_EQ(k0.top(), erase.top());
    EXPECT_GT(k0.top(), k9.bottom());
}

// A fast typist does not wait for one step's dialog to give way to the next: digits typed while
// the steps change go to the next step, in order, whatever the pace.
TEST_F(Pin, DigitsTypedWhileTheStepsChangeGoToTheNextStep) {
    const struct {
        const char* name;
        std::chrono::milliseconds between;  // time between two key presses
    } paces[] = {{"one burst", 0ms}, {"a frame apart", 16ms}, {"mid fade", 60ms}};
    for (const auto& pace : paces) {
        SCOPED_TRACE(pace.name);
        auto out = std::make_shared<std::vector<std::optional<QString>>>();
        async::start(chain(page, out), QStringLiteral("test"));
        app->t->pumpAndSettle();
        // Straight to the window host, as the platform delivers them: no frame in between
        // unless the pace leaves time for one.
        for (const char c : std::string("135724682468")) {
            app->t->host().sendKey(ui::KeyEvent::down(LogicalKey::character, {}, QString(QLatin1Char(c))));
            app->t->host().sendKey(ui::KeyEvent::up(LogicalKey::character, {}));
            if (pace.between.count() > 0) app->t->pump(pace.between);
        }
        app->t->pumpAndSettle();
        const std::vector<std::optional<QString>> want = {QStringLiteral("1357"), QStringLiteral("2468"), QStringLiteral("2468")};
        EXPECT_EQ(*out, want);
        EXPECT_EQ(app->navigator().routes().size(), 1u);
        for (int i = 0; i < 3 && dialogShown(); ++i) {  // what a failure left open
            app->t->pump(400ms);
            app->press(LogicalKey::escape);
            app->t->pumpAndSettle();
        }
    }
    // Digits typed after the last step closed belong to no PIN: the next question starts empty.
    auto out = std::make_shared<Answer<std::optional<QString>>>();
    async::start(step(page, {}, out), QStringLiteral("test"));
    app->t->pumpAndSettle();
    digits("12345");
    app->t->pumpAndSettle();
    ASSERT_TRUE(out->value);
    EXPECT_EQ(*out->value, std::optional<QString>(QStringLiteral("1234")));
    auto later = std::make_shared<Answer<std::optional<QString>>>();
    async::start(step(page, {}, later), QStringLiteral("test"));
    app->t->pumpAndSettle();
    EXPECT_EQ(dots(), 0);
}

TEST_F(Pin, TheHintIsReadWholeWithinItsLine) {
    for (const char* lang : {"pt", "en"}) {
        SCOPED_TRACE(lang);
        Strings::lang().setValue(QString::fromLatin1(lang));
        askParental();
        ASSERT_TRUE(dialogShown());
        EXPECT_EQ(app->text(QStringLiteral("pin-line")), kit::tr(QStringLiteral("pin_hint")));
        auto* hint = dynamic_cast<ui::RenderParagraph*>(app->t->box(AppRootPage::key(QStringLiteral("pin-line"))));
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(hint->didExceedMaxLines());
        EXPECT_EQ(hint->lineCount(), 1);
        // On its line of 56 between the cells and the keys, within the pad's width.
        const QRectF line = app->rect(QStringLiteral("pin-line")), cell = app->rect(QStringLiteral("pin-cell-0")),
                     key = app->rect(QStringLiteral("pin-key-1")), pad = app->rect(QStringLiteral("pin-pad"));
        EXPECT_NEAR(key.top() - cell.bottom(), 56, 0.5);
        EXPECT_GE(line.top(), cell.bottom());
        EXPECT_LE(line.bottom(), key.top());
        EXPECT_GE(line.left(), pad.left() - 0.5);
        EXPECT_LE(line.right(), pad.right() + 0.5);
        EXPECT_GT(line.height(), 22 * 1.2 * 0.9) << "hardly smaller";
        app->press(LogicalKey::escape);
        app->t->pumpAndSettle();
        ASSERT_FALSE(dialogShown());
    }
}

TEST_F(Pin, EnglishTexts) {
    Strings::lang().setValue(QStringLiteral("en"));
    askParental();
    EXPECT_EQ(app->text(QStringLiteral("pin-title")), QStringLiteral("Protected content"));
    digits("0000");
    EXPECT_EQ(app->text(QStringLiteral("pin-line")), QStringLiteral("Wrong PIN."));
}

}  // namespace
