// The single-line editable text: the editing model (surrogate-safe moves and erasing,
// selection), editing keys through the focus, submit and next, obscured mode (bullets, hidden
// and sensitive hints, no copy or cut), read-only mode and the input method's pre-edit.
#include "platform/ui/clipboard.h"
#include "platform/ui/editable_text.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <QInputMethodEvent>
#include <gtest/gtest.h>

using ui::LogicalKey;

// The first test works on a TextEditingController alone. The others mount an EditableText on a
// controller and focus node that the test owns, request focus, pump, and then send keys or input
// method events through the tester. Results are read from several sides: the controller's text,
// the text shown, the callbacks and the answers to input method queries. Focus has to come after
// mounting and before the first key, because keys go to the focused node. Later tests move the
// node or swap the controller to check that nothing of the former pairing stays behind.
TEST(TextEditing, ErasingAndMovingNeverSplitASurrogatePair) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    ui::TextEditingController c(QStringLiteral("a") + smile + QStringLiteral("b"));
    // Offsets count UTF-16 code units: 1 for a, 2 for the pair and 1 for b put the starting caret
    // at 4.
    EXPECT_EQ(c.selection(), ui::TextSelection::caret(4));
    c.backspace();
    EXPECT_EQ(c.text(), QStringLiteral("a") + smile);
    // Erases both halves of the pair at once, taking the length from 3 to 1.
    c.backspace();
    EXPECT_EQ(c.text(), QStringLiteral("a"));
    c.setText(smile + smile);
    c.moveLeft();
    // setText leaves the caret at the end, 4, and one step left crosses a whole pair to 2.
    EXPECT_EQ(c.selection().extent, 2);
    c.moveHome();
    c.deleteForward();
    EXPECT_EQ(c.text(), smile);
    c.setSelection(ui::TextSelection::caret(1));  // inside the pair: moved before it
    EXPECT_EQ(c.selection().extent, 0);
    c.setText("hello");
    c.moveLeft(true);
    c.moveLeft(true);
    // Passing true extends the selection: the anchor stays at 5 while the caret goes to 3.
    EXPECT_EQ(c.selectedText(), "lo");
    // Inserting replaces the selected text, so hel and p! make help!.
    c.insert("p!");
    EXPECT_EQ(c.text(), "help!");
    c.selectAll();
    c.backspace();
    EXPECT_EQ(c.text(), "");
    c.backspace();  // nothing to erase
    EXPECT_EQ(c.text(), "");
}

namespace {
// Holds a field with its controller, node and callback records. The controller and node outlive
// each mounted view, so show can be called again with other options while text and node carry
// over.
struct Field {
    ui::Tester t{{600, 200}};
    ui::TextEditingController c{"abc"};
    ui::FocusNode node{"field"};
    std::vector<QString> changed, submitted;
    // Mounts the field above a second focusable box, the only other place the focus can go. The
    // callbacks record each call in order, so a test can check the last one or the whole list.
    void show(bool obscure = false, bool readOnly = false, ui::TextInputAction action = ui::TextInputAction::done) {
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                            .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min,
                                                .children = {ui::SizedBox{.width = 200, .child = ui::EditableText{
                                                                              .controller = &c, .focusNode = &node,
                                                                              .style = {.size = 24}, .obscure = obscure,
                                                                              .readOnly = readOnly, .action = action,
                                                                              .onChanged = [this](const QString& s) { changed.push_back(s); },
                                                                              .onSubmitted = [this](const QString& s) { submitted.push_back(s); }}},
                                                             ui::keyed("after", ui::Focus{.debugLabel = "after", .child = ui::SizedBox{.width = 50, .height = 50}})}}});
        // The node can take the focus only once the tree above has attached it.
        node.requestFocus();
        t.pump();
    }
    // Sends one key press per code unit, which suits text without surrogate pairs.
    void type(const QString& s) {
        for (QChar ch : s) t.press(LogicalKey::character, {}, QString(ch));
    }
};
}  // namespace

TEST(TextField, EditingKeysSubmitAndTheArrowsThatLeave) {
    Field f;
    f.show(false, false, ui::TextInputAction::next);
    ASSERT_TRUE(f.node.hasPrimaryFocus());
    f.type("de");
    EXPECT_EQ(f.c.text(), "abcde");
    EXPECT_TRUE(f.t.press(LogicalKey::arrowLeft));
    EXPECT_TRUE(f.t.press(LogicalKey::arrowLeft));
    // Two steps left took the caret from 5 to 3, so this erases c before it; the delete below then
    // erases d after it.
    f.t.press(LogicalKey::backspace);
    EXPECT_EQ(f.c.text(), "abde");
    f.t.press(LogicalKey::del);
    EXPECT_EQ(f.c.text(), "abe");
    f.t.press(LogicalKey::home);
    f.t.press(LogicalKey::arrowRight, {.shift = true});
    EXPECT_EQ(f.c.selectedText(), "a");
    f.t.press(LogicalKey::character, {.control = true}, "c");
    EXPECT_EQ(ui::clipboard::text(), "a");
    // The last edit was the delete. Had Control+C also typed its letter, a later change would be
    // recorded here.
    EXPECT_EQ(f.changed.back(), "abe");
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"abe"});
    // Up and down are not the field's: the directional intent is off while it has focus.
    EXPECT_FALSE(f.t.press(LogicalKey::arrowDown));
    // The press was reported as unhandled and the focus did not move to the box below.
    EXPECT_TRUE(f.node.hasPrimaryFocus());
    // Enter submits; action next moves the focus on.
    EXPECT_TRUE(f.t.press(LogicalKey::enter));
    EXPECT_EQ(f.submitted, std::vector<QString>{"abe"});
    EXPECT_EQ(f.t.host().focusManager().primaryFocus()->debugLabel(), "after");
}

TEST(TextField, ObscuredShowsBulletsHidesInputAndRefusesCopy) {
    Field f;
    f.show(true);
    // One bullet for each of the three characters.
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{QString(3, QChar(0x2022))});
    const int hints = f.t.host().inputMethodQuery(Qt::ImHints).toInt();
    EXPECT_TRUE(hints & Qt::ImhHiddenText);
    EXPECT_TRUE(hints & Qt::ImhSensitiveData);
    // The hints alone would not keep the content back, so the surrounding text is answered as
    // empty.
    EXPECT_EQ(f.t.host().inputMethodQuery(Qt::ImSurroundingText).toString(), "");
    // A known clipboard text makes a wrongful copy visible. Selecting everything matters too: with
    // no selection there would be nothing to copy and the check would prove little.
    ui::clipboard::setText("before");
    f.c.selectAll();
    f.t.press(LogicalKey::character, {.control = true}, "c");
    f.t.press(LogicalKey::character, {.control = true}, "x");
    EXPECT_EQ(ui::clipboard::text(), "before");
    // A refused cut must leave the text in place as well as the clipboard.
    EXPECT_EQ(f.c.text(), "abc");
}

TEST(TextField, PreeditCommitAndReadOnly) {
    Field f;
    f.show();
    EXPECT_TRUE(f.t.host().inputMethodQuery(Qt::ImEnabled).toBool());
    QInputMethodEvent pre(QStringLiteral("ni"), {});
    f.t.host().sendInputMethod(pre);
    f.t.pump();
    EXPECT_EQ(f.c.text(), "abc");
    // The pre-edit is drawn at the caret, after abc, while the controller's text above stays as it
    // was.
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"abcni"});
    // This event has no pre-edit of its own, so it ends the composition as its commit string goes
    // into the text.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE4\xBD\xA0"));
    f.t.host().sendInputMethod(commit);
    f.t.pump();
    EXPECT_EQ(f.c.text(), QString::fromUtf8("abc\xE4\xBD\xA0"));
    EXPECT_EQ(f.c.preedit(), "");
    f.c.setText("fixed");
    // Updates the mounted field to read-only. The text was set through the controller, which still
    // accepts changes from code.
    f.show(false, true);
    EXPECT_FALSE(f.t.host().inputMethodQuery(Qt::ImEnabled).toBool());
    f.type("zz");
    f.t.press(LogicalKey::backspace);
    EXPECT_EQ(f.c.text(), "fixed");
    // A read-only field leaves the arrows to the focus.
    EXPECT_TRUE(f.t.press(LogicalKey::arrowDown));
    EXPECT_EQ(f.t.host().focusManager().primaryFocus()->debugLabel(), "after");
}

// A caller's node that moves from a field to a plain box must not keep the field's key handler:
// the field's state is gone by the next key.
TEST(TextField, CallerNodeMovedToAPlainBoxForgetsTheFieldsKeyHandler) {
    ui::Tester t{{600, 200}};
    ui::TextEditingController c{"abc"};
    ui::FocusNode node{"shared"};
    auto field = [&] { return ui::ViewPtr(ui::EditableText{.controller = &c, .focusNode = &node, .style = {.size = 24}}); };
    // An empty onKey makes the box plain; otherwise the box brings its own handler for the shared
    // node.
    auto box = [&](std::function<ui::KeyResult(ui::FocusNode&, const ui::KeyEvent&)> onKey = {}) {
        return ui::ViewPtr(ui::Focus{.node = &node, .onKey = std::move(onKey), .child = ui::SizedBox{.width = 50, .height = 50}});
    };
    struct Case {
        const char* what;
        // Null marks the case in which the node is first released altogether and only then given
        // to a box.
        std::function<ui::ViewPtr()> next;  // what the node moves to after the field
    };
    int boxKeys = 0;
    const std::vector<Case> cases{
        {"a plain box", [&] { return box(); }},
        {"a box with its own handler", [&] { return box([&](ui::FocusNode&, const ui::KeyEvent& e) {
             // Counts presses only, so a release event cannot raise the count for a single key.
             if (e.isPress()) ++boxKeys;
             return ui::KeyResult::handled;
         }); }},
        {"nothing, then a plain box", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // All cases share the controller, node and tester, so text and count start afresh each
        // time.
        c.setText("abc");
        boxKeys = 0;
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(), .child = ui::SizedBox{.width = 200, .child = field()}});
        node.requestFocus();
        t.pump();
        ASSERT_TRUE(node.hasPrimaryFocus());
        t.press(LogicalKey::character, {}, "d");
        // Shows that the field's handler was at work before the move; otherwise its absence
        // afterwards would mean nothing.
        ASSERT_EQ(c.text(), "abcd");
        if (!k.next) {
            t.setRoot(ui::SizedBox{});
            EXPECT_FALSE(node.attached());
            EXPECT_FALSE(node.onKey) << "a released node keeps no handler";
            t.setRoot(box());
        } else {
            t.setRoot(k.next());
        }
        // Asked for again so that the next key reaches the node whatever the move did to its
        // focus.
        node.requestFocus();
        t.pump();
        ASSERT_TRUE(node.hasPrimaryFocus());
        const bool handled = t.press(LogicalKey::character, {}, "e");
        EXPECT_EQ(c.text(), "abcd") << "the field's handler ran after the field was gone";
        // With its own handler the box handles the key and counts 1; a plain box counts 0 and the
        // key must go unhandled.
        EXPECT_EQ(handled, boxKeys == 1);
        // The input method no longer sees a field behind the node, and the arrows are the
        // focus's again.
        EXPECT_FALSE(t.host().inputMethodQuery(Qt::ImEnabled).toBool());
        EXPECT_FALSE(node.isTextInput());
        // Releases the node before the next case mounts a field on it.
        t.setRoot(ui::SizedBox{});
    }
    EXPECT_FALSE(node.onKey);
}

// Swapping the controller keeps the changed callback and the input method's updates.
TEST(TextField, ControllerSwapKeepsChangedAndInputMethodUpdates) {
    ui::Tester t{{600, 200}};
    ui::TextEditingController first{"one"}, second{"two"};
    ui::FocusNode node{"field"};
    std::vector<QString> changed;
    int imeUpdates = 0;
    // Counts only the calls that report an accepting field, not those made when input is off.
    t.host().setInputMethodListener([&](bool accepts) { imeUpdates += accepts ? 1 : 0; });
    // The node, style and tree shape stay the same between calls, so the controller is the one
    // thing that changes.
    auto show = [&](ui::TextEditingController* c) {
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                            .child = ui::SizedBox{.width = 200, .child = ui::EditableText{
                                                                     .controller = c, .focusNode = &node, .style = {.size = 24},
                                                                     .onChanged = [&](const QString& s) { changed.push_back(s); }}}});
    };
    show(&first);
    node.requestFocus();
    t.pump();
    show(&second);
    EXPECT_EQ(t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"two"});
    EXPECT_TRUE(changed.empty()) << "a swap is no edit";
    // Focusing and swapping may have counted already; from zero, the check below can be met only
    // by the typed key.
    imeUpdates = 0;
    t.press(LogicalKey::character, {}, "s");
    EXPECT_EQ(second.text(), "twos");
    EXPECT_EQ(changed, std::vector<QString>{"twos"});
    EXPECT_GE(imeUpdates, 1);
    EXPECT_EQ(t.host().inputMethodQuery(Qt::ImSurroundingText).toString(), "twos");
    // The old controller is no longer heard.
    first.setText("elsewhere");
    t.pump();
    EXPECT_EQ(changed, std::vector<QString>{"twos"});
    EXPECT_EQ(t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"twos"});
}

// The caret takes the text's colour unless the field is given one (the application's accent).
TEST(TextField, CaretColourFollowsTheTextUnlessGiven) {
    // Pairs the caret colour given to the field with the one expected on screen; nullopt expects
    // the text's green.
    struct Case {
        std::optional<QColor> given;
        QColor shown;
    };
    for (const Case& c : {Case{std::nullopt, QColor(0, 200, 0)}, Case{QColor(0x2E, 0x7B, 0xFF), QColor(0x2E, 0x7B, 0xFF)}}) {
        ui::Tester t{{400, 100}};
        ui::TextEditingController ctl{"abc"};
        ui::FocusNode node{"field"};
        t.setRoot(ui::Align{.alignment = ui::Alignment::topLeft(),
                            .child = ui::SizedBox{.width = 200, .child = ui::EditableText{
                                                                     .controller = &ctl, .focusNode = &node,
                                                                     .style = {.size = 24, .color = QColor(0, 200, 0)},
                                                                     .cursorColor = c.given}}});
        node.requestFocus();
        t.pump();
        auto* line = dynamic_cast<ui::RenderEditableLine*>(t.box(ui::Finder::byType<ui::EditableText>()));
        // The cast gives null if the field's box is of another type, and the test stops here
        // before using it.
        ASSERT_TRUE(line);
        // caretRect is relative to the line, so it is moved by the line's place in the page before
        // a pixel is read.
        const QRectF caret = line->caretRect().translated(line->rectInPage().topLeft());
        // Samples the middle of the caret, away from edges that may blend with the background.
        // Names as standard strings let a failure print readable colours.
        EXPECT_EQ(t.colorAt(caret.center()).name().toStdString(), c.shown.name().toStdString());
    }
}
