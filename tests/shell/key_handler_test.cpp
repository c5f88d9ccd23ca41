#include "model/doc.h"
#include "support/fake_bridge.h"
#include "ui/shell/key_handler.h"
#include "workspace/workspace.h"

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

// A window with a focusable widget and a text field, a workspace with one project holding two
// items, the first one selected, and the handler with recorded shell hooks.
struct KeyHandlerTest : ::testing::Test
{
    FakeBridge bridge;
    Workspace workspace{bridge};
    Doc* doc = workspace.newDoc();
    QWidget window;
    QWidget* plain = new QWidget(&window);
    QLineEdit* field = new QLineEdit(&window);
    bool aboutOpen = false;
    int aboutOpened = 0;
    QList<Doc*> renames;
    bool picking = false;
    // The board's first say: keys it was asked about, and whether it takes them.
    QList<int> boardAsked;
    bool boardTakes = false;
    bool helpOpen = false;
    int crops = 0;
    KeyHandler handler{
        window, workspace,
        ShellActions{[this] { return aboutOpen; },
                     [this] {
                         aboutOpen = true;
                         ++aboutOpened;
                     },
                     [this] { aboutOpen = false; }, [this](Doc* d) { renames.append(d); },
                     [this] { picking = true; }, [this] { return std::exchange(picking, false); },
                     [this](const QKeyEvent& event) {
                         boardAsked.append(event.key());
                         return boardTakes;
                     },
                     [this] { return helpOpen; }, [this] { helpOpen = true; },
                     [this] { helpOpen = false; }, [this] { ++crops; }}};

    KeyHandlerTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(plain);
        layout->addWidget(field);
        plain->setFocusPolicy(Qt::StrongFocus);
        workspace.setViewport(Viewport{800, 600});
        doc->setItems({Item{u"a"_s, u"x"_s, 0, 0, 10, 10}, Item{u"b"_s, u"x"_s, 50, 50, 10, 10}});
        doc->select({u"a"_s});
        window.show();
        plain->setFocus();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = window.focusWidget();
        QTest::keyClick(target ? target : &window, static_cast<Qt::Key>(key), modifiers);
    }

    QPointF first() const { return {doc->items().front().x, doc->items().front().y}; }
};

TEST(KeyValue, CharactersAreLowerCasedAndNamedKeysNamed)
{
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
        doc->select({u"a"_s});
        const qsizetype items = doc->items().size();
        press(Qt::Key_D, command);
        EXPECT_EQ(doc->items().size(), items + 1);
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

    for (int i = 0; i < 40; ++i)
        press(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, MAX_ZOOM);
    for (int i = 0; i < 40; ++i)
        press(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, MIN_ZOOM);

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
    bridge.saveAnswers.append(std::nullopt);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bridge.saveDialogProposals.size() == 1; }, 2000));
}

TEST_F(KeyHandlerTest, OpenDialogAndCopy)
{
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
    bool eventFilter(QObject*, QEvent* event) override
    {
        const auto* key = static_cast<QKeyEvent*>(event);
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
    press(Qt::Key_F5);
    press(Qt::Key_P, Qt::ControlModifier);
    press(Qt::Key_Delete);
    press(Qt::Key_Q);
    press(Qt::Key_Tab, Qt::AltModifier);
    // The image keys with Ctrl stay swallowed; R alone turns.
    press(Qt::Key_R, Qt::ControlModifier);
    press(Qt::Key_H, Qt::ControlModifier);
    press(Qt::Key_G, Qt::ControlModifier);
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
    press(Qt::Key_Return);
    EXPECT_FALSE(aboutOpen);
    EXPECT_EQ(aboutOpened, 2);
}

// Counts the context-menu requests and drops that reach it.
struct Target final : QWidget
{
    int menus = 0;
    int drops = 0;
    explicit Target(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent*) override { ++drops; }
};

TEST_F(KeyHandlerTest, NoContextMenuDragOrDropOffTheBoard)
{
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
    QApplication::sendEvent(target, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDragEnterEvent filesEnter(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton,
                               Qt::NoModifier);
    QApplication::sendEvent(field, &filesEnter);
    EXPECT_TRUE(filesEnter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::sendEvent(field, &drop);
    EXPECT_EQ(target->drops, 0);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(KeyHandlerTest, PasteOfImageDataPlacesOneImageAtThePointer)
{
    const QByteArray png = pngBytes(40, 20);
    auto* data = new QMimeData;
    data->setData(u"image/png"_s, png);
    QGuiApplication::clipboard()->setMimeData(data);
    workspace.setPointer(QPointF(300, 200));
    doc->select({});
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->items().size() == 3; }, 5000));
    const Item& placed = doc->items().back();
    EXPECT_DOUBLE_EQ(placed.x + placed.w / 2, 300);
    EXPECT_DOUBLE_EQ(placed.y + placed.h / 2, 200);
    EXPECT_EQ(doc->assets().value(placed.assetId).blob().bytes, png);
}

TEST_F(KeyHandlerTest, PasteOfAFileListReadsAndPlacesTheFiles)
{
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
    aboutOpen = true;
    press(Qt::Key_I);
    EXPECT_FALSE(picking);
    aboutOpen = false;

    press(Qt::Key_I, Qt::ShiftModifier);
    EXPECT_TRUE(picking);
    press(Qt::Key_Escape);
    EXPECT_FALSE(picking);
    EXPECT_EQ(doc->selection(), Selection({u"a"_s})) << "Escape only left picking";
    press(Qt::Key_Escape);
    EXPECT_TRUE(doc->selection().isEmpty());

    // Escape in the text field is the field's own, also while picking.
    press(Qt::Key_I);
    doc->select({u"a"_s});
    field->setFocus();
    press(Qt::Key_Escape);
    EXPECT_TRUE(picking);
    EXPECT_EQ(doc->selection(), Selection({u"a"_s}));
}

TEST_F(KeyHandlerTest, TheBoardHasTheFirstSayOutsideTextFields)
{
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
    boardTakes = false;
    press(Qt::Key_Delete);
    EXPECT_EQ(boardAsked, QList<int>({Qt::Key_Delete}));
    EXPECT_EQ(doc->items().size(), 1) << "a key the board leaves is a command as before";
}

TEST_F(KeyHandlerTest, ImageKeysActOnTheSelectionOneStepEach)
{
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
        EXPECT_EQ(doc->undoCount(), ++steps) << QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(doc->items().back(), (Item{u"b"_s, u"x"_s, 50, 50, 10, 10})) << "not selected";
    }
    EXPECT_EQ(doc->items().front().x, 0) << "turned and reset about its own centre";

    Item cropped = doc->items().front();
    cropped.cropW = 0.5;
    doc->setItems({cropped, doc->items().back()});
    press(Qt::Key_C, Qt::ShiftModifier);
    EXPECT_EQ(doc->items().front().cropW, 1);
    EXPECT_EQ(doc->items().front().w, 20);
    press(Qt::Key_C);
    EXPECT_EQ(crops, 1);
    // Nothing selected: the keys do nothing, not even start cropping.
    doc->select({});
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
    QGuiApplication::clipboard()->setText(u"words"_s);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(workspace.notice(), u"Clipboard has no image"_s);
    doc->setZoom(3, workspace.viewport());
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(doc->view().zoom, 1);
    press(Qt::Key_2, Qt::ControlModifier);
    EXPECT_NE(doc->view().zoom, 1);
    press(Qt::Key_0, Qt::MetaModifier);
    Doc fitAll(u"fit"_s);
    fitAll.setItems(doc->items());
    fitAll.fit(workspace.viewport(), false);
    EXPECT_EQ(doc->view(), fitAll.view());
    const Item a = doc->items().front();
    EXPECT_FALSE(a.flipX || a.flipY || a.grey || a.rotation != 0 || a.opacity != 1);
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
        plain->setFocus();
        press(closer, closer == Qt::Key_Question ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_FALSE(helpOpen);
        EXPECT_EQ(doc->selection(), Selection({u"a"_s})) << "Escape only closed the help";
    }
}
