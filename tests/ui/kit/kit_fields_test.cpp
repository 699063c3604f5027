// The text field and the search pill: faces by focus and error, the field's reveal at 0.4
// (on focus, animated; when the platform's keyboard appears, at once), the obscured field's
// input hints and refused copy and cut, the search hint and its remote-mode border, and on a
// television the read-only box that opens the on-screen keyboard through the kit's seam.
#include "platform/ui/clipboard.h"
#include "platform/ui/decorated_box.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/scroll_controller.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/field_keyboard.h"
#include "ui/kit/krv_env.h"
#include "ui/kit/v2_field.h"
#include "ui/kit/v2_search.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ui::LogicalKey;

namespace {

// Gives each test its own window with the key handling of TvKeys wired in. TvKeys is reached
// through static calls, so what it holds is not tied to one tester; the constructor resets it so
// that a remote mode switched on in one test does not carry into the next. Tests declare their
// controllers and focus nodes before this object: locals are destroyed in reverse order, so the
// tree that points at them goes first.
struct Keys {
    ui::Tester t;
    explicit Keys(QSizeF size = {1000, 600}) : t(size) {
        TvKeys::install(false);
        TvKeys::resetForTests();
        t.host().focusManager().setDefaultShortcuts(TvKeys::shortcutsFor());
        t.host().focusManager().defaultActions().merge(TvKeys::actions());
    }
    QString focused() {
        ui::FocusNode* p = t.host().focusManager().primaryFocus();
        return p ? p->debugLabel() : QString();
    }
};

// The decoration of the first decorated box under a finder.
ui::BoxDecoration decorationUnder(ui::Tester& t, const ui::Finder& f) {
    ui::BoxDecoration found;
    bool done = false;
    if (ui::Element* e = t.element(f))
        e->visitDescendants([&](ui::Element& d) {
            // The flag is tested on entry as well as returned at the end, so a later visit can't
            // replace the first box found, whichever way the walk treats a false result.
            if (done) return false;
            // The second condition accepts only elements that are render elements themselves, not
            // others through which the same box can be reached.
            if (auto* b = dynamic_cast<ui::RenderDecorated*>(d.renderBox()); b && d.asRenderElement()) {
                found = b->decoration();
                done = true;
            }
            return !done;
        });
    return found;
}

// When no paragraph shows the text, this returns an invalid QColor, whose rgba() is opaque black.
// No test here expects that value, so a missing text fails the comparison too.
QColor textColor(ui::Tester& t, const QString& text) {
    auto* p = dynamic_cast<ui::RenderParagraph*>(t.box(ui::Finder::byText(text)));
    return p ? p->color() : QColor();
}

// Records what the fields ask of the on-screen keyboard.
struct FakeKeyboard {
    std::vector<kit::FieldKeyboardRequest> asked;
    FakeKeyboard() {
        // The request is taken by value and copied into the list, so it can be read after the call
        // has ended. The co_return makes the lambda a coroutine that finishes without waiting, as
        // if the keyboard closed straight away.
        kit::setFieldKeyboard([this](ui::BuildContext&, kit::FieldKeyboardRequest r) -> QCoro::Task<void> {
            asked.push_back(r);
            co_return;
        });
    }
    // Clears the handler, which would otherwise keep a pointer to a destroyed object and be called
    // by a later test.
    ~FakeKeyboard() { kit::setFieldKeyboard(nullptr); }
};

// Lets the child keep its own size in the corner: a 600-wide field measures 600 on the 1000-wide
// window instead of being stretched to fill it.
ui::ViewPtr topLeft(ui::ViewPtr child) { return ui::Align{.alignment = ui::Alignment::topLeft(), .child = std::move(child)}; }

}  // namespace

TEST(V2Field, FaceFollowsFocusAndError) {
    struct Case {
        bool focused, error;
        QRgb caption, border, fill;
        std::optional<QRgb> glow;
    };
    // Colours are 0xAARRGGBB, so the idle border 0x14FFFFFF is white at alpha 20 of 255. Error
    // decides caption and border even when focused, focus alone decides the fill, and the glow is
    // absent only when neither holds.
    const std::vector<Case> cases = {
        {false, false, 0xFF8C929E, 0x14FFFFFF, 0xFF1A1E27, std::nullopt},
        {true, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF232834, 0xFFFFFFFF},
        {false, true, 0xFFFF8A92, 0xFFFF8A92, 0xFF1A1E27, 0xFFFF8A92},
        {true, true, 0xFFFF8A92, 0xFFFF8A92, 0xFF232834, 0xFFFFFFFF},  // the glow stays white
    };
    for (const Case& c : cases) {
        ui::TextEditingController text("someone");
        ui::FocusNode node("field");
        Keys k;
        k.t.setRoot(topLeft(ui::SizedBox{.width = 600,
                                         .child = ui::keyed("f", V2Field{.label = "User", .icon = "user", .controller = &text, .error = c.error, .focusNode = &node})}));
        if (c.focused) node.requestFocus();
        k.t.pump(200ms);
        const std::string what = std::string(c.focused ? "focused" : "idle") + (c.error ? " error" : "");
        // The label is given as "User" but drawn in capitals, so the finder has to look for
        // "USER".
        EXPECT_EQ(textColor(k.t, "USER").rgba(), c.caption) << what;
        const ui::BoxDecoration d = decorationUnder(k.t, ui::Finder::byKey("f"));
        EXPECT_EQ(d.border.color.rgba(), c.border) << what;
        EXPECT_EQ(d.border.width, 2) << what;
        ASSERT_TRUE(d.color) << what;
        EXPECT_EQ(d.color->rgba(), c.fill) << what;
        // An ASSERT, because the first shadow is read below; a wrong count leaves the whole test,
        // including the remaining cases.
        ASSERT_EQ(d.shadows.size(), c.glow ? 1u : 0u) << what;
        if (c.glow) {
            EXPECT_EQ(d.shadows[0].color.rgba(), *c.glow) << what;
            EXPECT_EQ(d.shadows[0].spread, 2) << what;
            EXPECT_EQ(d.shadows[0].blur, 0) << what;
        }
        // Geometry: 24 above, the caption (22 high), 10, the 72-high box.
        const QRectF field = k.t.rect(ui::Finder::byKey("f"));
        const QRectF caption = k.t.rect(ui::Finder::byText("USER"));
        EXPECT_NEAR(caption.top() - field.top(), 24, 0.5) << what;
        // With a caption 22 high this is 24 + 22 + 10 + 72 = 128, the field height behind the
        // scroll offsets in the tests below.
        EXPECT_NEAR(field.height(), 24 + caption.height() + 10 + 72, 0.5) << what;
        EXPECT_NEAR(field.width(), 600, 0.01);
    }
}

TEST(V2Field, FocusRevealsTheFieldAt04OfItsScrollView) {
    ui::TextEditingController text;
    ui::FocusNode node("field");
    ui::ScrollController list;
    Keys k;
    k.t.setRoot(ui::ScrollView{.controller = &list,
                               .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                   .children = {ui::SizedBox{.width = 1000, .height = 900},
                                                                ui::SizedBox{.width = 600, .child = ui::keyed("f", V2Field{.label = "Password", .icon = "lock", .controller = &text, .focusNode = &node})},
                                                                ui::SizedBox{.width = 1000, .height = 900}}}});
    // Measured while the offset is still 0, so the top equals the field's position in the content,
    // 900. Taken after the focus it would already include the scroll.
    const QRectF before = k.t.rect(ui::Finder::byKey("f"));
    node.requestFocus();
    k.t.pump(80ms);
    // Shows only that the scroll is under way after 80 ms; where it ends is checked at 280 ms.
    EXPECT_GT(list.offset(), 0);
    k.t.pump(200ms);
    // Alignment 0.4: the field's top at 0.4 of the room the viewport leaves around it.
    const double expected = before.top() - 0.4 * (600 - before.height());
    EXPECT_NEAR(list.offset(), expected, 0.5);
    // Already shown: a new focus reveals it all the same (nothing to move here).
    node.unfocus();
    k.t.pump();
    // At 611.2 the field lies wholly in view, from about 289 to 417, yet not at its resting place.
    // The new focus must still move it the last 100, so being visible is no reason to skip the
    // reveal.
    list.jumpTo(expected - 100);
    k.t.pump();
    node.requestFocus();
    k.t.pump(300ms);
    EXPECT_NEAR(list.offset(), expected, 0.5);
}

// The field starts at 560 in a 600-high viewport, so only its top 40 show. Scrolling just far
// enough to show all of it would stop at 560 + 128 - 600 = 88; the expected rest is 560 - 0.4 *
// 472 = 371.2, which tells the two apart.
TEST(V2Field, ReachedByAnArrowTheFieldStillComesToRestAt04) {
    for (bool tv : {false, true}) {
        ui::TextEditingController text;
        ui::FocusNode node("field"), above("above");
        ui::ScrollController list;
        Keys k;
        k.t.setRoot(KrvEnv{.tv = tv,
                           .child = ui::ScrollView{.controller = &list,
                                                   .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                       .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                       .children = {ui::Focus{.node = &above, .child = ui::SizedBox{.width = 300, .height = 560}},
                                                                                    ui::SizedBox{.width = 600, .child = ui::keyed("f", V2Field{.label = "Password", .icon = "lock", .controller = &text, .focusNode = &node})},
                                                                                    ui::SizedBox{.width = 1000, .height = 900}}}}});
        const QRectF before = k.t.rect(ui::Finder::byKey("f"));
        above.requestFocus();
        k.t.pump(300ms);
        // Focusing the first box must leave the list at its start, so that all the movement
        // measured later comes from the arrow key.
        ASSERT_EQ(list.offset(), 0);
        k.t.press(LogicalKey::arrowDown);
        k.t.pump(400ms);
        ASSERT_TRUE(node.hasPrimaryFocus()) << tv;
        EXPECT_NEAR(list.offset(), before.top() - 0.4 * (600 - before.height()), 0.5) << tv;
    }
}

TEST(V2Field, ThePlatformKeyboardAppearingRevealsTheFocusedFieldAtOnce) {
    ui::TextEditingController text;
    ui::FocusNode node("field");
    ui::ScrollController list;
    Keys k;
    k.t.setRoot(ui::ScrollView{.controller = &list,
                               .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                   .children = {ui::SizedBox{.width = 1000, .height = 900},
                                                                ui::SizedBox{.width = 600, .child = ui::keyed("f", V2Field{.label = "Password", .icon = "lock", .controller = &text, .focusNode = &node})},
                                                                ui::SizedBox{.width = 1000, .height = 900}}}});
    node.requestFocus();
    k.t.pump(300ms);
    // The resting offset of the focus reveal serves as the target for the keyboard's reveal. The
    // two agree only while the inset leaves the scroll view's height alone: a viewport 300 high
    // would give about 831 instead of 711.
    const double revealed = list.offset();
    // Puts the field out of view while it keeps the focus, so only the inset can bring it back.
    list.jumpTo(0);
    k.t.pump();
    ui::MediaInfo m = k.t.host().media();
    m.viewInsets.bottom = 300;
    k.t.host().setMedia(m);
    k.t.pump();  // the frame that sees the inset, then the reveal after it, without animation
    k.t.pump();
    EXPECT_NEAR(list.offset(), revealed, 0.5);
    // The keyboard going away does not scroll.
    list.jumpTo(10);
    // The field is still focused and out of view at offset 10, so a reveal on any change of inset
    // would show here; the 300 ms leave time for an animated one.
    m.viewInsets.bottom = 0;
    k.t.host().setMedia(m);
    k.t.pump(300ms);
    EXPECT_EQ(list.offset(), 10);
}

TEST(V2Field, AnObscuredFieldAsksForHiddenSensitiveInputAndRefusesCopyAndCut) {
    ui::TextEditingController text("s3cret");
    ui::FocusNode node("field");
    // Declared ahead of the tester although used only by the second root, because that tree points
    // at them until the tester is destroyed.
    ui::TextEditingController plain("name");
    ui::FocusNode other("other");
    Keys k;
    k.t.setRoot(topLeft(ui::SizedBox{.width = 600, .child = V2Field{.label = "Password", .icon = "lock", .controller = &text, .obscure = true, .focusNode = &node}}));
    node.requestFocus();
    k.t.pump();
    // Asks the host the way an input method would, so the hints checked are those the platform
    // receives.
    const auto hints = Qt::InputMethodHints(k.t.host().inputMethodQuery(Qt::ImHints).toInt());
    EXPECT_TRUE(hints.testFlag(Qt::ImhHiddenText));
    EXPECT_TRUE(hints.testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
    // The surrounding text is another way for the input method to read the content, so it must be
    // empty although the controller holds six characters.
    EXPECT_EQ(k.t.host().inputMethodQuery(Qt::ImSurroundingText).toString(), QString());
    EXPECT_FALSE(k.t.texts(ui::Finder::byType<V2Field>()).join("").contains("s3cret"));
    // A known value makes a refusal visible: any copy or cut that got through would replace it.
    ui::clipboard::setText("before");
    // Selects everything first. With no selection, copy and cut would have nothing to take and the
    // checks would pass without proving a refusal.
    k.t.press(LogicalKey::character, {.control = true}, "a");
    k.t.press(LogicalKey::character, {.control = true}, "c");
    EXPECT_EQ(ui::clipboard::text(), "before");
    k.t.press(LogicalKey::character, {.control = true}, "x");
    EXPECT_EQ(ui::clipboard::text(), "before");
    // A refused cut must also leave the text in place, not merely keep it off the clipboard.
    EXPECT_EQ(text.text(), "s3cret");
    // A plain field asks for no predictive text either.
    k.t.setRoot(topLeft(ui::SizedBox{.width = 600, .child = V2Field{.label = "User", .icon = "user", .controller = &plain, .focusNode = &other}}));
    other.requestFocus();
    k.t.pump();
    const auto plainHints = Qt::InputMethodHints(k.t.host().inputMethodQuery(Qt::ImHints).toInt());
    EXPECT_TRUE(plainHints.testFlag(Qt::ImhNoPredictiveText));
    EXPECT_FALSE(plainHints.testFlag(Qt::ImhHiddenText));
}

TEST(V2Field, OnATelevisionTheBoxOpensTheOnScreenKeyboardAndNeverTheTextInput) {
    // Set up before the tester, so the handler is in place before the tree is built and is removed
    // only after the tree is gone.
    FakeKeyboard keyboard;
    ui::TextEditingController text("me");
    ui::FocusNode node("field");
    std::vector<QString> submitted;
    Keys k;
    k.t.setRoot(KrvEnv{.tv = true,
                       .child = topLeft(ui::SizedBox{.width = 600,
                                                     .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                                         .children = {ui::keyed("f", V2Field{.label = "Password", .icon = "lock", .controller = &text, .obscure = true,
                                                                                                             .focusNode = &node, .autofocus = true,
                                                                                                             .onSubmitted = [&](const QString& s) { submitted.push_back(s); },
                                                                                                             .action = ui::TextInputAction::next})}}})});
    k.t.pump();
    ASSERT_TRUE(node.hasPrimaryFocus());
    EXPECT_FALSE(node.isTextInput());
    // OK opens the keyboard instead of a text input.
    k.t.press(LogicalKey::select);
    ASSERT_EQ(keyboard.asked.size(), 1u);
    EXPECT_EQ(keyboard.asked[0].caption, "Password");
    // Compares addresses: the keyboard is handed the caller's own controller, not a copy of its
    // text.
    EXPECT_EQ(keyboard.asked[0].controller, &text);
    EXPECT_TRUE(keyboard.asked[0].obscure);
    EXPECT_FALSE(keyboard.asked[0].numeric);
    EXPECT_EQ(keyboard.asked[0].action, ui::TextInputAction::next);
    ASSERT_TRUE(keyboard.asked[0].onSubmitted);
    // Plays the keyboard's part by calling the recorded callback. The list then holds exactly "x",
    // so opening the keyboard and its immediate return submitted nothing by themselves.
    keyboard.asked[0].onSubmitted("x");
    EXPECT_EQ(submitted, std::vector<QString>{"x"});
    // A tap on the box does the same; the focus stays on the box, never on a text input.
    k.t.tap(ui::Finder::byKey("f"), ui::PointerKind::touch);
    EXPECT_EQ(keyboard.asked.size(), 2u);
    ui::FocusNode* p = k.t.host().focusManager().primaryFocus();
    EXPECT_EQ(p, &node);
    EXPECT_FALSE(p->isTextInput());
    // Typing goes nowhere.
    k.t.press(LogicalKey::character, {}, "z");
    EXPECT_EQ(text.text(), "me");
}

TEST(V2Search, TheWhiteBorderShowsOnlyInRemoteModeAndTheHintOnlyWhileEmpty) {
    ui::TextEditingController text;
    std::vector<QString> changed;
    Keys k;
    k.t.setRoot(topLeft(ui::SizedBox{.width = 700,
                                     .child = ui::keyed("s", V2Search{.hint = "Search films", .controller = &text,
                                                                      .onChanged = [&](const QString& s) { changed.push_back(s); },
                                                                      .autofocus = true})}));
    k.t.pump(200ms);
    const QRectF pill = k.t.rect(ui::Finder::byKey("s"));
    EXPECT_NEAR(pill.height(), 64, 0.01);
    EXPECT_NEAR(pill.width(), 700, 0.01);
    // Looks the border up again at each call, since the decoration is returned as a copy and an
    // earlier one would not show the change of mode.
    auto border = [&] { return decorationUnder(k.t, ui::Finder::byKey("s")).border; };
    // Focused by autofocus, remote mode off on a desktop: no border.
    EXPECT_EQ(border().color.alpha(), 0);
    // The width stays 3 while the colour is transparent, so remote mode changes only the colour of
    // the border.
    EXPECT_EQ(border().width, 3);
    // A radius of 32 is half the height of 64, which makes the ends full half circles.
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("s")).radius, ui::BorderRadius::all(32));
    EXPECT_EQ(k.t.count(ui::Finder::byText("Search films")), 1);
    k.t.press(LogicalKey::arrowRight);  // remote mode on (the caret keeps the arrow)
    k.t.pump(200ms);
    EXPECT_EQ(border().color.rgba(), 0xFFFFFFFF);
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("s")).color->rgba(), 0xFF161B24);
    k.t.press(LogicalKey::character, {}, "h");
    EXPECT_EQ(text.text(), "h");
    // One typed character must give exactly one change callback, carrying the whole new text.
    EXPECT_EQ(changed, std::vector<QString>{"h"});
    EXPECT_EQ(k.t.count(ui::Finder::byText("Search films")), 0);
    EXPECT_EQ(k.t.count(ui::Finder::byText("h")), 1);
    // Emptied through the controller rather than by a key, so the hint has to follow the
    // controller's text and not just typing.
    text.clear();
    k.t.pump();
    EXPECT_EQ(textColor(k.t, "Search films").rgba(), 0xFF8C929E);
}

TEST(V2Search, OnATelevisionThePillOpensTheKeyboardWithItsCallbacks) {
    FakeKeyboard keyboard;
    ui::TextEditingController text;
    std::vector<QString> changed, submitted;
    Keys k;
    k.t.setRoot(KrvEnv{.tv = true,
                       .child = topLeft(ui::SizedBox{.width = 700,
                                                     .child = ui::keyed("s", V2Search{.hint = "Search", .controller = &text,
                                                                                      .onChanged = [&](const QString& s) { changed.push_back(s); },
                                                                                      .onSubmitted = [&](const QString& s) { submitted.push_back(s); },
                                                                                      .autofocus = true, .height = 76, .fontSize = 28})})});
    k.t.pump(200ms);
    EXPECT_NEAR(k.t.rect(ui::Finder::byKey("s")).height(), 76, 0.01);
    // On a television the focused pill is drawn highlighted whatever the mode.
    EXPECT_EQ(decorationUnder(k.t, ui::Finder::byKey("s")).border.color.rgba(), 0xFFFFFFFF);
    k.t.press(LogicalKey::enter);
    ASSERT_EQ(keyboard.asked.size(), 1u);
    // A reference into the recorded list, valid only until another request is added; nothing below
    // opens the keyboard again.
    const kit::FieldKeyboardRequest& r = keyboard.asked[0];
    EXPECT_EQ(r.caption, "Search");
    // The pill was given no action of its own, so this is what it asks for by default.
    EXPECT_EQ(r.action, ui::TextInputAction::done);
    EXPECT_FALSE(r.obscure);
    ASSERT_TRUE(r.onChanged && r.onSubmitted);
    // Calls the recorded callbacks as a keyboard would; each must reach the matching list once,
    // which would reveal the two being swapped or one being called by the other.
    r.onChanged("ab");
    r.onSubmitted("ab");
    EXPECT_EQ(changed, std::vector<QString>{"ab"});
    EXPECT_EQ(submitted, std::vector<QString>{"ab"});
    ui::FocusNode* p = k.t.host().focusManager().primaryFocus();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isTextInput());
}
