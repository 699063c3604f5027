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

// Positions count UTF-16 code units: a, the two halves of the pair and b make 4, so the caret
// starts at 4. The first erase takes b, and the second takes both halves at once and leaves a.
TEST(TextEditing, ErasingAndMovingNeverSplitASurrogatePair) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
    ui::TextEditingController c(QStringLiteral("a") + smile + QStringLiteral("b"));
    EXPECT_EQ(c.selection(), ui::TextSelection::caret(4));
    c.backspace();
    EXPECT_EQ(c.text(), QStringLiteral("a") + smile);
    c.backspace();
    EXPECT_EQ(c.text(), QStringLiteral("a"));
    c.setText(smile + smile);
    // The text is now two pairs, 4 units, with the caret at its end. One step left crosses a whole
    // pair, from 4 to 2.
    c.moveLeft();
    EXPECT_EQ(c.selection().extent, 2);
    c.moveHome();
    // Erasing forward from 0 takes both units of the first pair, so one whole character remains.
    c.deleteForward();
    EXPECT_EQ(c.text(), smile);
    c.setSelection(ui::TextSelection::caret(1));  // inside the pair: moved before it
    EXPECT_EQ(c.selection().extent, 0);
    c.setText("hello");
    // Extending the selection twice moves its end from 5 to 3 while its start stays at 5, which
    // selects lo. The insertion then replaces those two letters: hel + p! = help!.
    c.moveLeft(true);
    c.moveLeft(true);
    EXPECT_EQ(c.selectedText(), "lo");
    c.insert("p!");
    EXPECT_EQ(c.text(), "help!");
    c.selectAll();
    c.backspace();
    EXPECT_EQ(c.text(), "");
    c.backspace();  // nothing to erase
    EXPECT_EQ(c.text(), "");
}

namespace {
// An editable field above a second focusable box labelled after, which gives the focus somewhere
// to go. The callbacks collect their texts, so a test can check what was reported as well as what
// the controller holds.
struct Field {
    ui::Tester t{{600, 200}};
    ui::TextEditingController c{"abc"};
    ui::FocusNode node{"field"};
    std::vector<QString> changed, submitted;
    // Can be called again with other flags: the controller and the focus node belong to this
    // struct, so the text carries over to the new tree.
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
        // Asked for once the field is mounted with this node. The pump that follows lets the
        // change take effect before any key is sent.
        node.requestFocus();
        t.pump();
    }
    // Sends one key press per UTF-16 code unit, so it suits only text without surrogate pairs.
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
    // From the end of abcde two steps left put the caret at 3. Backspace then takes c, giving abde
    // with the caret at 2, and the delete key takes d, giving abe.
    EXPECT_TRUE(f.t.press(LogicalKey::arrowLeft));
    EXPECT_TRUE(f.t.press(LogicalKey::arrowLeft));
    f.t.press(LogicalKey::backspace);
    EXPECT_EQ(f.c.text(), "abde");
    f.t.press(LogicalKey::del);
    EXPECT_EQ(f.c.text(), "abe");
    f.t.press(LogicalKey::home);
    f.t.press(LogicalKey::arrowRight, {.shift = true});
    EXPECT_EQ(f.c.selectedText(), "a");
    // With control held, the letter is a command and is not typed: the clipboard gets the selected
    // a, while the text and the last reported change stay abe.
    f.t.press(LogicalKey::character, {.control = true}, "c");
    EXPECT_EQ(ui::clipboard::text(), "a");
    EXPECT_EQ(f.changed.back(), "abe");
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"abe"});
    // Up and down are not the field's: the directional intent is off while it has focus.
    EXPECT_FALSE(f.t.press(LogicalKey::arrowDown));
    EXPECT_TRUE(f.node.hasPrimaryFocus());
    // Enter submits; action next moves the focus on.
    EXPECT_TRUE(f.t.press(LogicalKey::enter));
    EXPECT_EQ(f.submitted, std::vector<QString>{"abe"});
    EXPECT_EQ(f.t.host().focusManager().primaryFocus()->debugLabel(), "after");
}

TEST(TextField, ObscuredShowsBulletsHidesInputAndRefusesCopy) {
    Field f;
    f.show(true);
    // One bullet for each of the three letters of abc.
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{QString(3, QChar(0x2022))});
    // The hints are bit flags, so each is tested on its own and others may be set beside them.
    const int hints = f.t.host().inputMethodQuery(Qt::ImHints).toInt();
    EXPECT_TRUE(hints & Qt::ImhHiddenText);
    EXPECT_TRUE(hints & Qt::ImhSensitiveData);
    // The input method asks for the text around the caret through this query, so it must get
    // nothing while the field is obscured.
    EXPECT_EQ(f.t.host().inputMethodQuery(Qt::ImSurroundingText).toString(), "");
    // The clipboard is shared by the whole process, so it gets a known text first. Selecting
    // everything then gives copy and cut something to take; without a selection, an unchanged
    // clipboard would prove nothing.
    ui::clipboard::setText("before");
    f.c.selectAll();
    f.t.press(LogicalKey::character, {.control = true}, "c");
    f.t.press(LogicalKey::character, {.control = true}, "x");
    EXPECT_EQ(ui::clipboard::text(), "before");
    // The refused cut must not erase the selection either.
    EXPECT_EQ(f.c.text(), "abc");
}

TEST(TextField, PreeditCommitAndReadOnly) {
    Field f;
    f.show();
    EXPECT_TRUE(f.t.host().inputMethodQuery(Qt::ImEnabled).toBool());
    // Text still being composed is drawn after abc but is not yet part of the controller's text.
    QInputMethodEvent pre(QStringLiteral("ni"), {});
    f.t.host().sendInputMethod(pre);
    f.t.pump();
    EXPECT_EQ(f.c.text(), "abc");
    EXPECT_EQ(f.t.texts(ui::Finder::byType<ui::EditableText>()), QStringList{"abcni"});
    QInputMethodEvent commit;
    // The committed character takes the place of the composed letters. This event carries no
    // pre-edit text of its own, so the old one is cleared and ni never reaches the controller.
    commit.setCommitString(QString::fromUtf8("\xE4\xBD\xA0"));
    f.t.host().sendInputMethod(commit);
    f.t.pump();
    EXPECT_EQ(f.c.text(), QString::fromUtf8("abc\xE4\xBD\xA0"));
    EXPECT_EQ(f.c.preedit(), "");
    // Set through the controller, before the field is shown again as read-only. From there on,
    // neither typing nor backspace may change it.
    f.c.setText("fixed");
    f.show(false, true);
    EXPECT_FALSE(f.t.host().inputMethodQuery(Qt::ImEnabled).toBool());
    f.type("zz");
    f.t.press(LogicalKey::backspace);
    EXPECT_EQ(f.c.text(), "fixed");
    // A read-only field leaves the arrows to the focus.
    EXPECT_TRUE(f.t.press(LogicalKey::arrowDown));
    EXPECT_EQ(f.t.host().focusManager().primaryFocus()->debugLabel(), "after");
}
