// Keys of the board's own tools beside the window's commands: colour picking, the board's first
// say on keys, the image keys and the keyboard help.
#include "shell/key_handler_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

TEST_F(KeyHandlerTest, IPicksAColourAndEscapeOnlyLeavesPicking)
{
    // Not with a modifier, nor in the text field, nor while About is open.
    press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(picking);
    field->setFocus();
    press(Qt::Key_I);
    EXPECT_FALSE(picking);
    EXPECT_EQ(field->text(), u"i"_s) << "the field takes the letter";
    plain->setFocus();
    // The handler learns of the dialog through the fixture's hook, so setting the flag is enough
    // to make it count as open.
    aboutOpen = true;
    press(Qt::Key_I);
    EXPECT_FALSE(picking);
    aboutOpen = false;

    press(Qt::Key_I, Qt::ShiftModifier);
    EXPECT_TRUE(picking);
    // The leave-picking hook returns whether picking was on. The first Escape gets true and stops
    // there; the second gets false and goes on to clear the selection.
    press(Qt::Key_Escape);
    EXPECT_FALSE(picking);
    EXPECT_EQ(doc->selection(), Selection({u"a"_s})) << "Escape only left picking";
    press(Qt::Key_Escape);
    EXPECT_TRUE(doc->selection().isEmpty());

    // Escape in the text field is the field's own, also while picking.
    press(Qt::Key_I);
    // The earlier Escape emptied the selection, so it is made again to give this Escape something
    // it could wrongly clear.
    doc->select({u"a"_s});
    field->setFocus();
    press(Qt::Key_Escape);
    EXPECT_TRUE(picking);
    EXPECT_EQ(doc->selection(), Selection({u"a"_s}));
}

TEST_F(KeyHandlerTest, TheBoardHasTheFirstSayOutsideTextFields)
{
    // While the board takes keys, each press must be offered to it once and in order, and must
    // then go no further: no deletion, no deselection, no move.
    boardTakes = true;
    press(Qt::Key_Delete);
    press(Qt::Key_Escape);
    press(Qt::Key_Right);
    EXPECT_EQ(boardAsked, QList<int>({Qt::Key_Delete, Qt::Key_Escape, Qt::Key_Right}));
    EXPECT_EQ(doc->items().size(), 2) << "a key the board took is no command";
    EXPECT_EQ(doc->selection(), Selection({u"a"_s}));
    EXPECT_EQ(first(), QPointF(0, 0));

    boardAsked.clear();
    field->setFocus();
    press(Qt::Key_Escape);
    press(Qt::Key_X);
    EXPECT_TRUE(boardAsked.isEmpty()) << "the text field's keys are its own";
    EXPECT_EQ(field->text(), u"x"_s);

    plain->setFocus();
    // The board is still asked, but its refusal lets Delete reach the command that removes item a.
    boardTakes = false;
    press(Qt::Key_Delete);
    EXPECT_EQ(boardAsked, QList<int>({Qt::Key_Delete}));
    EXPECT_EQ(doc->items().size(), 1) << "a key the board leaves is a command as before";
}

TEST_F(KeyHandlerTest, ImageKeysActOnTheSelectionOneStepEach)
{
    // The rows build on each other, so their order matters: Shift+R takes back the turn of R, V
    // adds to the flip H left, and the late R gives X a turn to reset. A digit sets that many
    // tenths of full opacity, 3 giving 0.3, and 0 sets it to 1.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool(const Item&)> done;
    } cases[] = {
        {Qt::Key_R, Qt::NoModifier, [](const Item& i) { return i.rotation == 90; }},
        {Qt::Key_R, Qt::ShiftModifier, [](const Item& i) { return i.rotation == 0; }},
        {Qt::Key_H, Qt::NoModifier, [](const Item& i) { return i.flipX && !i.flipY; }},
        {Qt::Key_V, Qt::ShiftModifier, [](const Item& i) { return i.flipX && i.flipY; }},
        {Qt::Key_G, Qt::NoModifier, [](const Item& i) { return i.grey; }},
        {Qt::Key_G, Qt::NoModifier, [](const Item& i) { return !i.grey; }},
        {Qt::Key_3, Qt::NoModifier, [](const Item& i) { return i.opacity == 0.3; }},
        {Qt::Key_9, Qt::KeypadModifier, [](const Item& i) { return i.opacity == 0.9; }},
        {Qt::Key_1, Qt::NoModifier, [](const Item& i) { return i.opacity == 0.1; }},
        {Qt::Key_0, Qt::NoModifier, [](const Item& i) { return i.opacity == 1; }},
        {Qt::Key_R, Qt::NoModifier, [](const Item& i) { return i.rotation == 90; }},
        {Qt::Key_X, Qt::NoModifier,
         [](const Item& i) { return i.rotation == 0 && !i.flipX && !i.flipY; }},
    };
    qsizetype steps = doc->undoCount();
    for (const auto& c : cases) {
        press(c.key, c.modifiers);
        EXPECT_TRUE(c.done(doc->items().front())) << QKeySequence(c.key).toString().toStdString();
        // Every key press must add exactly one undo step, even where it brings back an earlier
        // state such as no turn.
        EXPECT_EQ(doc->undoCount(), ++steps) << QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(doc->items().back(), (Item{u"b"_s, u"x"_s, 50, 50, 10, 10})) << "not selected";
    }
    // A 10 by 10 item at (0, 0) turns about (5, 5), so its stored position stays as it was.
    EXPECT_EQ(doc->items().front().x, 0) << "turned and reset about its own centre";

    Item cropped = doc->items().front();
    cropped.cropW = 0.5;
    doc->setItems({cropped, doc->items().back()});
    press(Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(doc->items().front().cropW, 1);
    // Half the image's width was shown at 10, so the whole of it at the same scale is 10 / 0.5 =
    // 20 wide.
    EXPECT_EQ(doc->items().front().w, 20);
    press(Qt::Key_C);
    EXPECT_EQ(crops, 1);
    // Nothing selected: the keys do nothing, not even start cropping.
    doc->select({});
    // Taken afresh because clearing the crop may have added a step.
    steps = doc->undoCount();
    for (const int key : {Qt::Key_R, Qt::Key_H, Qt::Key_G, Qt::Key_5, Qt::Key_X, Qt::Key_C})
        press(key);
    EXPECT_EQ(doc->undoCount(), steps);
    EXPECT_EQ(crops, 1);
}

// The keys that had a meaning before the image commands came keep it: Ctrl with C still copies,
// with V pastes, with 0, 1 and 2 fits and zooms, and with Z undoes a turn.
TEST_F(KeyHandlerTest, CommandKeysKeepTheirMeaningBesideTheImageKeys)
{
    press(Qt::Key_R);
    ASSERT_EQ(doc->items().front().rotation, 90);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->items().front().rotation, 0);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(crops, 0);
    // The notice proves that Ctrl+V went to paste; a flip would have left it empty.
    QGuiApplication::clipboard()->setText(u"words"_s);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(workspace.notice(), u"Clipboard has no image"_s);
    doc->setZoom(3, workspace.viewport());
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1);
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_NE(doc->view().zoom, 1);
    // Meta counts as the command modifier too, so this fits the view and leaves the opacity at 1.
    press(Qt::Key_0, Qt::MetaModifier);
    // A second Doc with the same items does the fit directly and supplies the expected view, so no
    // numbers are fixed here.
    Doc fitAll(u"fit"_s);
    fitAll.setItems(doc->items());
    fitAll.fit(workspace.viewport(), false);
    EXPECT_EQ(doc->view(), fitAll.view());
    const Item a = doc->items().front();
    EXPECT_FALSE(a.flipX || a.flipY || a.grey || a.rotation != 0 || a.opacity != 1);
    // Undo took the one step away again, and copying, zooming and fitting add none.
    EXPECT_EQ(doc->undoCount(), 0);
}

TEST_F(KeyHandlerTest, QuestionMarkOpensTheHelpAndOnlyItsKeysActWhileItIsOpen)
{
    // "?" types into the text field.
    field->setFocus();
    press(Qt::Key_Question, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), u"?"_s);
    EXPECT_FALSE(helpOpen);
    plain->setFocus();

    for (const int closer : {int(Qt::Key_Escape), int(Qt::Key_Question)}) {
        press(Qt::Key_Question, Qt::ShiftModifier);
        ASSERT_TRUE(helpOpen);
        // With a path set, a save that got through would write without asking and show up on the
        // fake disk.
        doc->setFilePath(u"/b/board.olv"_s);
        press(Qt::Key_R);
        press(Qt::Key_Delete);
        press(Qt::Key_S, Qt::ControlModifier);
        press(Qt::Key_F1);
        press(Qt::Key_I);
        EXPECT_EQ(doc->items().front(), (Item{u"a"_s, u"x"_s, 0, 0, 10, 10}));
        EXPECT_EQ(doc->items().size(), 2);
        EXPECT_TRUE(bridge.disk.isEmpty());
        EXPECT_EQ(aboutOpened, 0);
        EXPECT_FALSE(picking);
        EXPECT_TRUE(helpOpen);
        press(Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), field) << "Tab still moves the focus";
        // The next pass opens the help with a question mark again, which the text field would take
        // as text.
        plain->setFocus();
        press(closer, closer == Qt::Key_Question ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(helpOpen);
        EXPECT_EQ(doc->selection(), Selection({u"a"_s})) << "Escape only closed the help";
    }
}

} // namespace
