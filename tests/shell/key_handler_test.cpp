/*
 * Sends key presses, drags and clipboard contents to a window watched by the KeyHandler and checks
 * what becomes of them: a workspace command, a call to a shell hook, normal delivery to the
 * focused widget, or nothing at all. Each fixture test starts with items a and b, a selected, and
 * the plain widget focused; moving the focus to the text field is what switches most keys from
 * commands to typing. Saving, closing and pasting may finish after the key press returns, so those
 * tests poll with a time limit before they look at the result.
 */
#include "shell/key_handler_fixture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Encodes a plain red image of the given size in memory, for tests that need real PNG data. The
// buffer writes into bytes, so it must be open before save.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(KeyValue, CharactersAreLowerCasedAndNamedKeysNamed)
{
    // With Ctrl held the text is a control character, so the Ctrl+S rows depend on the key code.
    // Shift+Tab arrives as Backtab, and both Enter keys share one name. A lone modifier key yields
    // an empty value.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString value;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, u"\x13"_s, u"s"_s},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, u"\x13"_s, u"s"_s},
        // Shift with "=" on a US layout: the key code is the plus sign it produces.
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, QString(), u"+"_s},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QString(), u"!"_s},
        {Qt::Key_Backtab, Qt::ShiftModifier, QString(), u"Tab"_s},
        {Qt::Key_Enter, Qt::KeypadModifier, u"\r"_s, u"Enter"_s},
        {Qt::Key_Return, Qt::NoModifier, u"\r"_s, u"Enter"_s},
        {Qt::Key_F12, Qt::NoModifier, QString(), u"F12"_s},
        {Qt::Key_PageUp, Qt::NoModifier, QString(), u"PageUp"_s},
        {Qt::Key_Shift, Qt::ShiftModifier, QString(), QString()},
        // A key of a non-Latin layout comes through its text.
        {Qt::Key_unknown, Qt::NoModifier, u"\u0416"_s, u"\u0436"_s},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(keyValue(event), c.value) << c.key;
    }
}

TEST_F(KeyHandlerTest, PlainKeysActOnTheSelection)
{
    // Plain arrows move by 1 and Shift makes it 10; Alt changes nothing. From (0, 0): right to (1,
    // 0), down to (1, 10), left to (0, 10), up to (0, 9).
    press(Qt::Key_Right);
    EXPECT_EQ(first(), QPointF(1, 0));
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(first(), QPointF(1, 10));
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(first(), QPointF(0, 10));
    press(Qt::Key_Up);
    EXPECT_EQ(first(), QPointF(0, 9));
    // With the command modifier the arrows, Delete and F2 do nothing.
    press(Qt::Key_Right, Qt::ControlModifier);
    press(Qt::Key_Delete, Qt::ControlModifier);
    press(Qt::Key_F2, Qt::MetaModifier);
    EXPECT_EQ(first(), QPointF(0, 9));
    EXPECT_EQ(doc->items().size(), 2);
    EXPECT_TRUE(renames.isEmpty());

    press(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(doc->items().back().id, u"a"_s);
    press(Qt::Key_PageDown);
    EXPECT_EQ(doc->items().front().id, u"a"_s);
    press(Qt::Key_F2);
    EXPECT_EQ(renames, QList<Doc*>{doc});

    press(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(doc->items().size(), 1);
    // The deleted item was the selected one, so b is selected before each of the next two keys.
    doc->select({u"b"_s});
    press(Qt::Key_Escape);
    EXPECT_TRUE(doc->selection().isEmpty());
    doc->select({u"b"_s});
    press(Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_TRUE(doc->items().isEmpty());
}

TEST_F(KeyHandlerTest, CommandKeysWithCtrlOrMeta)
{
    for (const Qt::KeyboardModifier command : {Qt::ControlModifier, Qt::MetaModifier}) {
        // Ctrl+A at the end of a pass selects everything, so without this the second pass would
        // duplicate three items in place of one.
        doc->select({u"a"_s});
        const qsizetype items = doc->items().size();
        press(Qt::Key_D, command);
        EXPECT_EQ(doc->items().size(), items + 1);
        // From 2 items: duplicate gives 3, undo 2, redo 3, undo 2, and redo by Y 3. The second
        // pass runs the same way from 3. Alt does not stop undo, while Shift turns Z into redo.
        press(Qt::Key_Z, command | Qt::AltModifier);
        EXPECT_EQ(doc->items().size(), items);
        press(Qt::Key_Z, command | Qt::ShiftModifier);
        EXPECT_EQ(doc->items().size(), items + 1);
        press(Qt::Key_Z, command);
        press(Qt::Key_Y, command | Qt::ShiftModifier);
        EXPECT_EQ(doc->items().size(), items + 1);
        press(Qt::Key_A, command);
        EXPECT_EQ(doc->selection().size(), items + 1);
    }
}

TEST_F(KeyHandlerTest, ZoomAndFitKeys)
{
    // Each step multiplies or divides by 1.25: from 1 to 1.25, to 1.5625, and back to 1.25. The
    // equals key zooms in as plus does.
    press(Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1.25);
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1.5625);
    press(Qt::Key_Minus, Qt::MetaModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1.25);
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1);
    // Shift with 1 produces "!", which has no entry.
    doc->setZoom(2, workspace.viewport());
    press(Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 2);

    // Forty steps are a factor of about 7500, enough to run into the limit, where the zoom must
    // stop at exactly that value.
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, MAX_ZOOM);
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, MIN_ZOOM);

    // Reference documents compute the expected views by calling fit themselves, with false for all
    // items and true for the selection.
    Doc fitAll(u"fit"_s);
    fitAll.setItems(doc->items());
    fitAll.fit(workspace.viewport(), false);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(doc->view(), fitAll.view());
    Doc fitSelected(u"fit"_s);
    fitSelected.setItems(doc->items());
    fitSelected.select({u"a"_s});
    fitSelected.fit(workspace.viewport(), true);
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(doc->view(), fitSelected.view());
}

TEST_F(KeyHandlerTest, ProjectKeys)
{
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_N, Qt::MetaModifier);
    ASSERT_EQ(workspace.docs().size(), 3);
    Doc* third = workspace.active();
    // The third project is the last, so going forward wraps to the first and going back wraps to
    // the third. The page keys do the same.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(workspace.active(), doc);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(workspace.active(), third);
    press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(workspace.active(), doc);
    press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(workspace.active(), third);

    // Closing an unchanged project does not ask.
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 2; }, 2000));
    press(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace.docs().size() == 1; }, 2000));
    // Alt+F4 is left to the system.
    press(Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(workspace.docs().size(), 1);
}

TEST_F(KeyHandlerTest, SaveAndSaveAs)
{
    doc->setFilePath(u"/b/board.olv"_s);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bridge.disk.contains(u"/b/board.olv"_s); }, 2000));
    EXPECT_TRUE(bridge.saveDialogProposals.isEmpty());
    // An answer without a path stands for a cancelled dialog. Save As must ask although the
    // project has a path, so the count of proposals is what matters.
    bridge.saveAnswers.append(std::nullopt);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bridge.saveDialogProposals.size() == 1; }, 2000));
}

TEST_F(KeyHandlerTest, OpenDialogAndCopy)
{
    // The queued answer names no files. Its disappearance from the queue proves that the dialog
    // was asked, and that happens before the key press returns.
    bridge.openAnswers.append(QStringList());
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(bridge.openAnswers.isEmpty());
    QGuiApplication::clipboard()->clear();
    press(Qt::Key_C, Qt::ControlModifier);
    // Copying a selected item whose image is unknown says nothing and puts nothing there.
    EXPECT_TRUE(bridge.errors.isEmpty());
}

TEST_F(KeyHandlerTest, SwallowedAndUnknownKeysChangeNothing)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier},
        {Qt::Key_F, Qt::ControlModifier},
        {Qt::Key_G, Qt::MetaModifier},
        {Qt::Key_R, Qt::ControlModifier},
        {Qt::Key_U, Qt::ControlModifier},
        {Qt::Key_J, Qt::ControlModifier},
        {Qt::Key_H, Qt::ControlModifier},
        {Qt::Key_F3, Qt::NoModifier},
        {Qt::Key_F5, Qt::ShiftModifier},
        {Qt::Key_F7, Qt::ControlModifier},
        {Qt::Key_Q, Qt::NoModifier},
        {Qt::Key_B, Qt::ControlModifier},
        // The image keys with the command modifier are not the image commands.
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_3, Qt::ControlModifier},
        {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier},
    };
    // One snapshot serves the whole table, because no row may change anything the next one starts
    // from.
    const ItemList items = doc->items();
    for (const auto& c : cases) {
        press(c.key, c.modifiers);
        EXPECT_EQ(doc->items(), items) << c.key;
        EXPECT_EQ(doc->selection().size(), 1) << c.key;
        EXPECT_EQ(workspace.docs().size(), 1) << c.key;
        EXPECT_TRUE(workspace.notice().isEmpty()) << c.key;
        EXPECT_EQ(aboutOpened, 0) << c.key;
        EXPECT_FALSE(helpOpen) << c.key;
        EXPECT_EQ(crops, 0) << c.key;
    }
}

// Records the key presses other than the modifier keys that reach a widget.
struct KeyRecorder : QObject
{
    QList<int> keys;
    // Filters see events before the widget does, and returning false passes each one on, so
    // recording does not alter the outcome.
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto* key = static_cast<QKeyEvent*>(event);
        // QTest sends a held modifier as a key press of its own, which would otherwise land in the
        // list. The type is tested first, so key is read just for real key presses.
        if (event->type() == QEvent::KeyPress && key->key() != Qt::Key_Control &&
            key->key() != Qt::Key_Alt)
            keys.append(key->key());
        return false;
    }
};

TEST_F(KeyHandlerTest, SwallowedKeysDoNotReachTheFocusedWidgetButOthersDo)
{
    KeyRecorder recorder;
    plain->installEventFilter(&recorder);
    // F5 and Ctrl+P are swallowed, and Delete is used up as a command. Q has no meaning and
    // passes. Alt+Tab passes too, and as Qt does not move the focus with Alt held, the later keys
    // still go to the same widget.
    press(Qt::Key_F5);
    press(Qt::Key_P, Qt::ControlModifier);
    press(Qt::Key_Delete);
    press(Qt::Key_Q);
    press(Qt::Key_Tab, Qt::AltModifier);
    // The image keys with Ctrl stay swallowed; R alone turns.
    press(Qt::Key_R, Qt::ControlModifier);
    press(Qt::Key_H, Qt::ControlModifier);
    press(Qt::Key_G, Qt::ControlModifier);
    // Delete has emptied the selection, so R has nothing to turn, yet it must still not reach the
    // widget.
    press(Qt::Key_R);
    EXPECT_EQ(recorder.keys, (QList<int>{Qt::Key_Q, Qt::Key_Tab}));
}

TEST_F(KeyHandlerTest, KeysInTheTextFieldGoToTheField)
{
    field->setFocus();
    field->setText(u"Plan"_s);
    press(Qt::Key_Backspace);
    press(Qt::Key_X);
    EXPECT_EQ(field->text(), u"Plax"_s);
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), u"Plax"_s);
    press(Qt::Key_Delete);
    press(Qt::Key_Escape);
    press(Qt::Key_F2);
    press(Qt::Key_Z, Qt::ControlModifier);
    // Delete, Escape, F2 and Ctrl+Z were all pressed in the field, so the project keeps its items
    // and selection and no rename starts.
    EXPECT_EQ(doc->items().size(), 2);
    EXPECT_EQ(doc->selection().size(), 1);
    EXPECT_TRUE(renames.isEmpty());
    // F1 still opens the About dialog.
    press(Qt::Key_F1);
    EXPECT_TRUE(aboutOpen);
    EXPECT_EQ(window.focusWidget(), field);
}

TEST_F(KeyHandlerTest, WhileAboutIsOpenOnlyTabPassesAndEscapeOrEnterClose)
{
    press(Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(aboutOpen);
    doc->setFilePath(u"/b/board.olv"_s);
    press(Qt::Key_S, Qt::ControlModifier);
    press(Qt::Key_Delete);
    press(Qt::Key_F1);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(aboutOpened, 1);
    EXPECT_EQ(doc->items().size(), 2);
    EXPECT_TRUE(workspace.notice().isEmpty());
    EXPECT_TRUE(bridge.disk.isEmpty());
    EXPECT_TRUE(aboutOpen);

    press(Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), field);
    press(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(aboutOpen);
    press(Qt::Key_F1);
    // The earlier Tab left the focus in the text field, so this also shows that Enter closes the
    // dialog from there.
    press(Qt::Key_Return);
    EXPECT_FALSE(aboutOpen);
    EXPECT_EQ(aboutOpened, 2);
}

// Counts the context-menu requests and drops that reach it.
struct Target final : QWidget
{
    int menus = 0;
    int drops = 0;
    // Accepts drops and drag proposals on its own, so a refusal seen by the test must come from
    // the handler.
    explicit Target(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent*) override { ++drops; }
};

TEST_F(KeyHandlerTest, NoContextMenuDragOrDropOffTheBoard)
{
    // Created after the handler, so the handler must also cover widgets added to the window later.
    auto* target = new Target(&window);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(target, &menu);
    EXPECT_EQ(target->menus, 0);

    EXPECT_TRUE(window.acceptDrops());
    QMimeData text;
    text.setText(u"dropped"_s);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(u"/tmp/photo.png"_s)});
    QDragEnterEvent textEnter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // A drag of plain text is refused, while the one with files below is accepted even over the
    // text field.
    QApplication::sendEvent(target, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDragEnterEvent filesEnter(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(field, &filesEnter);
    EXPECT_TRUE(filesEnter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // The same drop goes to a widget that would count it and to a line edit that would insert its
    // text; neither may get it.
    QApplication::sendEvent(target, &drop);
    QApplication::sendEvent(field, &drop);
    EXPECT_EQ(target->drops, 0);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(KeyHandlerTest, PasteOfImageDataPlacesOneImageAtThePointer)
{
    const QByteArray png = pngBytes(40, 20);
    // The clipboard takes ownership of the data, so the test does not delete it.
    auto* data = new QMimeData;
    data->setData(u"image/png"_s, png);
    QGuiApplication::clipboard()->setMimeData(data);
    workspace.setPointer(QPointF(300, 200));
    doc->select({});
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->items().size() == 3; }, 5000));
    const Item& placed = doc->items().back();
    // At 40 by 20, a centre of (300, 200) puts the item's corner at (280, 190).
    EXPECT_DOUBLE_EQ(placed.x + placed.w / 2, 300);
    EXPECT_DOUBLE_EQ(placed.y + placed.h / 2, 200);
    EXPECT_EQ(doc->assets().value(placed.assetId).blob().bytes, png);
}

TEST_F(KeyHandlerTest, PasteOfAFileListReadsAndPlacesTheFiles)
{
    // The directory is deleted when the test ends, and the wait below keeps that from happening
    // before the file is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes(30, 30));
    file.close();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(data);
    press(Qt::Key_V, Qt::MetaModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->items().size() == 3; }, 5000));
    EXPECT_EQ(doc->items().back().w, 30);
}

TEST_F(KeyHandlerTest, PasteWithNothingUsableSaysSo)
{
    // Plain text has neither image data nor files, so the user gets a notice and the two items
    // stay.
    QGuiApplication::clipboard()->setText(u"just words"_s);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(workspace.notice(), u"Clipboard has no image"_s);
    EXPECT_EQ(doc->items().size(), 2);
}

TEST_F(KeyHandlerTest, PasteIntoTheTextFieldIsTheField)
{
    QGuiApplication::clipboard()->setText(u"words"_s);
    field->setFocus();
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), u"words"_s);
    EXPECT_TRUE(workspace.notice().isEmpty());
}

} // namespace
