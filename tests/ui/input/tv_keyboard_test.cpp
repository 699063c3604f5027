// The on-screen keyboard over the application root on a television: editing and the three
// layers with caps, the column rule of vertical moves, hardware typing, the digit pad, OK and
// Back through a field (the result applied, submit or not), the guard against reopening, one
// close for a double OK, and the kit's fields opening it through their seam.
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "support/app_root_page.h"
#include "ui/input/tv_keyboard.h"
#include "ui/kit/field_keyboard.h"
#include "ui/kit/v2_field.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::AppRootPage;
using ui::LogicalKey;

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

struct Outcome {
    int results = 0;
    std::optional<AppKeyboardResult> last;
};

QCoro::Task<void> collect(ui::BuildContext* at, QString text, bool numeric, bool obscure, std::shared_ptr<Outcome> out) {
    auto shown = tv_keyboard::showAppKeyboard(*at, text, numeric, obscure, QStringLiteral("Usuário"));
    out->last = co_await shown;
    ++out->results;
}

// Two fields on a page, the way a form stands on a television.
struct Form {
    ui::TextEditingController* first;
    ui::TextEditingController* second;
    ui::FocusNode* firstNode;
    ui::FocusNode* secondNode;
    int* submitted;
    ui::ViewPtr build(ui::BuildContext&) const {
        int* count = submitted;
        return ui::Column{.children = {
                              V2Field{.key = ui::Key("field-1"), .label = QStringLiteral("Um"), .icon = QStringLiteral("user"),
                                      .controller = first, .focusNode = firstNode, .autofocus = true,
                                      .action = ui::TextInputAction::next},
                              V2Field{.key = ui::Key("field-2"), .label = QStringLiteral("Dois"), .icon = QStringLiteral("lock"),
                                      .controller = second, .focusNode = secondNode,
                                      .onSubmitted = [count](const QString&) { ++*count; }},
                          }};
    }
};

class Keyboard : public ::testing::Test {
protected:
    // Before the page, so that they outlive it.
    ui::TextEditingController first, second, c;
    ui::FocusNode firstNode, secondNode;
    AppRootPage app;
    ui::BuildContext* page = nullptr;

    void SetUp() override {
        tv_keyboard::install();
        tv_keyboard::detail::closedAt().reset();
        app.session->_setPhase(Phase::home);
        app.show(true);
        page = app.find(QStringLiteral("home"));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override { kit::setFieldKeyboard(nullptr); }

    std::shared_ptr<Outcome> open(const QString& text, bool numeric = false, bool obscure = false) {
        auto out = std::make_shared<Outcome>();
        async::start(collect(page, text, numeric, obscure, out), QStringLiteral("test"));
        app.t->pumpAndSettle();
        return out;
    }
    QString shown() { return app.text(QStringLiteral("kb-text")); }
    QString label(const char* id) { return app.text(QStringLiteral("kb-") + QString::fromLatin1(id)); }
    void tap(const char* id) {
        app.t->tap(AppRootPage::key(QStringLiteral("kb-") + QString::fromLatin1(id)));
        app.t->pump();
    }
    bool keyboardShown() { return app.count(QStringLiteral("app-keyboard")) > 0; }
    // The page leaves time for the keyboard's fade and the guard against reopening.
    void settle() {
        app.t->pumpAndSettle();
        app.t->pump(500ms);
    }
};

TEST_F(Keyboard, EditsACopyOfTheText) {
    auto out = open(QStringLiteral("abc"));
    EXPECT_EQ(shown(), QStringLiteral("abc"));
    EXPECT_EQ(app.focused(), QStringLiteral("kb-1:0"));
    EXPECT_EQ(label("1:0"), QStringLiteral("q"));
    EXPECT_EQ(app.text(QStringLiteral("kb-label")), QStringLiteral("USUÁRIO"));
    const struct {
        const char* key;
        const char* text;
    } steps[] = {{"L:4", "ab"}, {"1:0", "abq"}, {"L:3", "abq "}, {"L:5", ""}, {"L:4", ""}, {"0:9", "0"}};
    for (const auto& s : steps) {
        tap(s.key);
        EXPECT_EQ(shown(), QString::fromUtf8(s.text)) << s.key;
    }
    EXPECT_EQ(out->results, 0);
    tap("L:6");  // OK
    settle();
    EXPECT_EQ(out->results, 1);
    ASSERT_TRUE(out->last);
    EXPECT_EQ(out->last->text, QStringLiteral("0"));
    EXPECT_TRUE(out->last->confirmed);
    EXPECT_FALSE(keyboardShown());
}

TEST_F(Keyboard, ErasingTakesAWholeCharacter) {
    open(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600"));
    tap("L:4");
    EXPECT_EQ(shown(), QStringLiteral("a"));
}

TEST_F(Keyboard, ObscuredTextShowsBulletsAndGivesTheText) {
    auto out = open(QStringLiteral("abcd"), false, true);
    EXPECT_EQ(shown(), QString(4, QChar(0x2022)));
    app.press(LogicalKey::escape);
    settle();
    ASSERT_TRUE(out->last);
    EXPECT_EQ(out->last->text, QStringLiteral("abcd"));
    EXPECT_FALSE(out->last->confirmed);
}

TEST_F(Keyboard, CapsAndTheThreeLayers) {
    open({});
    const struct {
        const char* tap;  // "" only reads
        const char* key;
        const char* label;
    } steps[] = {
        {"L:0", "1:0", "Q"},   {"", "L:0", "abc"},  {"1:0", "", ""},      // caps types upper case
        {"L:1", "1:0", "@"},   {"", "L:1", "abc"},  {"", "3:0", "{"},    // symbols: caps changes nothing
        {"", "4:3", "\""},     {"L:2", "0:0", "Á"}, {"", "4:4", "º"},    // symbols -> accents directly
        {"", "L:1", "#+="},    {"", "L:2", "abc"},  {"L:2", "1:0", "Q"}, // accents again: letters
        {"L:0", "1:0", "q"},   {"", "L:0", "ABC"},
    };
    for (const auto& s : steps) {
        if (*s.tap) tap(s.tap);
        if (*s.key) {
            EXPECT_EQ(label(s.key), QString::fromUtf8(s.label)) << s.tap << " " << s.key;
        }
    }
    EXPECT_EQ(shown(), QStringLiteral("Q"));
    // The focus stays on the position of the layer key it pressed.
    tap("L:1");
    EXPECT_EQ(app.focused(), QStringLiteral("kb-L:1"));
    EXPECT_EQ(label("L:1"), QStringLiteral("abc"));
}

TEST_F(Keyboard, VerticalMovesKeepTheirColumn) {
    open({});
    const struct {
        LogicalKey key;
        const char* focus;
    } moves[] = {
        {LogicalKey::arrowDown, "kb-2:0"}, {LogicalKey::arrowDown, "kb-3:0"}, {LogicalKey::arrowDown, "kb-L:0"},  // q: a, z, caps
        {LogicalKey::arrowDown, "kb-L:0"},                                                                       // the bottom row
        {LogicalKey::arrowUp, "kb-3:0"},   {LogicalKey::arrowUp, "kb-2:0"},   {LogicalKey::arrowUp, "kb-1:0"},
        {LogicalKey::arrowUp, "kb-0:0"},   {LogicalKey::arrowUp, "kb-0:0"},                                      // the top row
        {LogicalKey::arrowLeft, "kb-0:0"},                                                                       // its left end
    };
    for (const auto& m : moves) {
        EXPECT_TRUE(app.press(m.key));
        EXPECT_EQ(app.focused(), QString::fromLatin1(m.focus));
    }
    // To p, then straight down: l, m, OK, and back up the same column.
    app.press(LogicalKey::arrowDown);
    for (int i = 0; i < 9; ++i) app.press(LogicalKey::arrowRight);
    ASSERT_EQ(app.focused(), QStringLiteral("kb-1:9"));
    EXPECT_TRUE(app.press(LogicalKey::arrowRight));  // the row's end: handled, nothing moves
    EXPECT_EQ(app.focused(), QStringLiteral("kb-1:9"));
    const char* path[] = {"kb-2:8", "kb-3:6", "kb-L:6"};
    for (const char* p : path) {
        app.press(LogicalKey::arrowDown);
        EXPECT_EQ(app.focused(), QString::fromLatin1(p));
    }
    const char* back[] = {"kb-3:6", "kb-2:8", "kb-1:9"};
    for (const char* p : back) {
        app.press(LogicalKey::arrowUp);
        EXPECT_EQ(app.focused(), QString::fromLatin1(p));
    }
    // A column on the border of two keys goes to the right one.
    EXPECT_EQ(tv_keyboard::detail::nearest({1, 1, 1, 1, 1, 1, 1, 1, 1}, 10, 2.0), 1);
}

TEST_F(Keyboard, HardwareTypingAndErasing) {
    open({});
    const struct {
        LogicalKey key;
        const char* text;
        bool handled;
        const char* shown;
    } keys[] = {
        {LogicalKey::character, "x", true, "x"},
        {LogicalKey::character, "é", true, "xé"},   // one code unit above 31
        {LogicalKey::space, " ", true, "xé "},
        {LogicalKey::digit5, "5", true, "xé 5"},
        {LogicalKey::character, "\x7f", false, "xé 5"},  // DEL types nothing
        {LogicalKey::tab, "\t", true, "xé 5"},  // not typed: the page's Tab traversal has it
        {LogicalKey::backspace, "", true, "xé "},
        {LogicalKey::del, "", true, "xé"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(app.t->keyDown(k.key, {}, QString::fromUtf8(k.text)), k.handled) << k.text;
        app.t->keyUp(k.key);
        app.t->pump();
        EXPECT_EQ(shown(), QString::fromUtf8(k.shown)) << k.text;
    }
    EXPECT_TRUE(keyboardShown());
}

TEST_F(Keyboard, TheDigitPadTypesOnlyDigits) {
    auto out = open(QStringLiteral("4"), true);
    EXPECT_EQ(app.focused(), QStringLiteral("kb-0:0"));
    EXPECT_EQ(label("0:0"), QStringLiteral("1"));
    EXPECT_EQ(label("L:1"), QStringLiteral("0"));
    EXPECT_EQ(label("L:2"), QStringLiteral("OK"));
    EXPECT_TRUE(app.t->keyDown(LogicalKey::character, {}, QStringLiteral("a")));  // swallowed
    EXPECT_TRUE(app.t->keyDown(LogicalKey::digit5, {}, QStringLiteral("5")));
    app.t->pump();
    EXPECT_EQ(shown(), QStringLiteral("45"));
    // Straight down from 1: 4, 7, erase.
    for (const char* p : {"kb-1:0", "kb-2:0", "kb-L:0"}) {
        app.press(LogicalKey::arrowDown);
        EXPECT_EQ(app.focused(), QString::fromLatin1(p));
    }
    app.press(LogicalKey::enter);
    EXPECT_EQ(shown(), QStringLiteral("4"));
}

TEST_F(Keyboard, ADoubleOkClosesOnce) {
    auto out = open(QStringLiteral("ab"));
    tap("L:6");
    app.t->press(LogicalKey::select);
    settle();
    EXPECT_EQ(out->results, 1);
    EXPECT_EQ(app.navigator().routes().size(), 1u);
}

TEST_F(Keyboard, ThroughAFieldOkSubmitsBackKeepsTheEditsAndActionNextMovesOn) {
    int submitted = 0;
    app.push([&](ui::BuildContext&) { return ui::ViewPtr(Form{&first, &second, &firstNode, &secondNode, &submitted}); });
    ASSERT_TRUE(firstNode.hasFocus());

    // OK on the first field opens the keyboard; typing and OK give the text and move on.
    app.press(LogicalKey::enter);
    app.t->pumpAndSettle();
    ASSERT_TRUE(keyboardShown());
    app.t->keyDown(LogicalKey::character, {}, QStringLiteral("n"));
    app.t->keyDown(LogicalKey::character, {}, QStringLiteral("v"));
    tap("L:6");
    settle();
    EXPECT_EQ(first.text(), QStringLiteral("nv"));
    EXPECT_EQ(first.selection(), ui::TextSelection::caret(2));
    EXPECT_TRUE(secondNode.hasFocus());

    // Back on the second keeps the edit and does not submit; OK submits.
    app.press(LogicalKey::enter);
    app.t->pumpAndSettle();
    app.t->keyDown(LogicalKey::character, {}, QStringLiteral("7"));
    app.t->pump(400ms);  // past the Back debounce
    app.press(LogicalKey::escape);
    settle();
    EXPECT_FALSE(keyboardShown());
    EXPECT_EQ(second.text(), QStringLiteral("7"));
    EXPECT_EQ(submitted, 0);
    app.press(LogicalKey::enter);
    app.t->pumpAndSettle();
    EXPECT_EQ(shown(), QStringLiteral("7"));
    app.press(LogicalKey::enter);  // the focus is on q: types it
    tap("L:6");
    settle();
    EXPECT_EQ(second.text(), QStringLiteral("7q"));
    EXPECT_EQ(submitted, 1);
}

TEST_F(Keyboard, OnChangedHearsBackAndOkAlike) {
    c.setText(QStringLiteral("ab"));
    int changed = 0, submitted = 0;
    auto run = [&](LogicalKey close) {
        async::start(tv_keyboard::appKeyboardForField(*page, c, [&submitted](const QString&) { ++submitted; }, QStringLiteral("x"),
                                                      {.onChanged = [&changed](const QString&) { ++changed; }}),
                     QStringLiteral("test"));
        app.t->pumpAndSettle();
        app.t->keyDown(LogicalKey::character, {}, QStringLiteral("c"));
        app.t->pump(400ms);
        if (close == LogicalKey::escape) app.press(LogicalKey::escape);
        else tap("L:6");
        settle();
    };
    run(LogicalKey::escape);
    EXPECT_EQ(c.text(), QStringLiteral("abc"));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(submitted, 0);
    run(LogicalKey::select);
    EXPECT_EQ(c.text(), QStringLiteral("abcc"));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(submitted, 1);
}

TEST_F(Keyboard, ARequestSoonAfterACloseIsIgnoredOneLaterOpensEvenOnAnIdlePage) {
    auto request = [&] { async::start(tv_keyboard::appKeyboardForField(*page, c, {}, QStringLiteral("x")), QStringLiteral("test")); };
    request();
    app.t->pumpAndSettle();
    ASSERT_TRUE(keyboardShown());
    tap("L:6");
    app.t->pump(50ms);
    request();  // the OK that closed it, seen by the field
    app.t->pumpAndSettle();
    EXPECT_FALSE(keyboardShown());
    // Ten seconds of an idle page: no frame is drawn, the request still opens it. (A home
    // page with a row of its own: without a catalogue its loading line spins.)
    auto catalog = std::make_shared<Catalog>();
    catalog->liveCats = {Category{QStringLiteral("1"), QStringLiteral("News")}};
    catalog->live = {LiveStream{.streamId = QStringLiteral("1"), .name = QStringLiteral("News"), .categoryId = QStringLiteral("1")}};
    app.session->catalog = catalog;
    app.session->notifyListeners();
    app.t->pumpAndSettle();
    const int frames = app.t->frames();
    app.t->pump(10s);
    EXPECT_EQ(app.t->frames(), frames);
    request();
    app.t->pumpAndSettle();
    EXPECT_TRUE(keyboardShown());
}

TEST_F(Keyboard, OnlyATelevisionUsesIt) {
    EXPECT_TRUE(tv_keyboard::usesAppKeyboard(*page));
    app.show(false);
    EXPECT_FALSE(tv_keyboard::usesAppKeyboard(*app.find(QStringLiteral("home"))));
}

}  // namespace
