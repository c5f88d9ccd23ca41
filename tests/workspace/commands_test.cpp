#include "model/doc.h"
#include "support/fake_bridge.h"
#include "workspace/commands.h"
#include "workspace/workspace.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every combination a row answers to: its own keys and the platform's keys of its standard key.
QList<QKeyCombination> combinationsOf(const CommandRow& row)
{
    QList<QKeyCombination> all = row.keys;
    // A row without a standard key has no platform bindings to add and answers to its own keys
    // alone.
    if (row.standardKey != QKeySequence::UnknownKey) {
        for (const QKeySequence& sequence : QKeySequence::keyBindings(row.standardKey))
            all.append(sequence[0]);
    }
    return all;
}

QString named(QKeyCombination key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

TEST(CommandTable, EachCommandIsFoundAtItsOwnRow)
{
    const QList<CommandRow>& table = commandTable();
    // The size must be one more than the value of Reserved. Together with the loop this proves
    // that a command's value is its row's index, with no gap and no row out of order.
    ASSERT_EQ(table.size(), qsizetype(Command::Reserved) + 1);
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(qsizetype(table[i].command), i) << table[i].label.toStdString();
}

TEST(CommandTable, EveryKeyRunsTheOneCommandBoundToIt)
{
    QHash<int, Command> owners;
    for (const CommandRow& row : commandTable()) {
        for (const QKeyCombination key : combinationsOf(row)) {
            // A key may turn up twice within one row, once as its own and once as a platform
            // binding. It is a clash when the earlier owner is another command.
            const auto owner = owners.constFind(key.toCombined());
            if (owner != owners.constEnd() && *owner != row.command)
                ADD_FAILURE() << named(key).toStdString() << " is bound to two commands";
            owners.insert(key.toCombined(), row.command);
            // The platform's standard keys are looked up first; none may take another's key.
            EXPECT_EQ(commandForKey(KeyPress{key, key}), row.command) << named(key).toStdString();
        }
    }
}

TEST(CommandTable, EveryShortcutTextNamesKeysOfItsCommand)
{
    for (const CommandRow& row : commandTable()) {
        if (row.shortcut.isEmpty())
            continue;
        // The menu spells Page Down as "PgDn", beside "PgUp"; Qt's own name is "PgDown".
        QString text = row.shortcut;
        text.replace(QStringLiteral("PgDn"), QStringLiteral("PgDown"));
        const QKeySequence shown = QKeySequence::fromString(text, QKeySequence::PortableText);
        // A text that Qt cannot parse, or one that names a sequence of several keys, stops the
        // test here, before the first combination is used.
        ASSERT_EQ(shown.count(), 1) << row.shortcut.toStdString();
        EXPECT_TRUE(combinationsOf(row).contains(shown[0]))
            << row.label.toStdString() << " shows " << row.shortcut.toStdString();
    }
}

// The texts the menu and tooltips have always shown, made from each row's keys.
TEST(CommandTable, ShortcutTextsAreMadeFromTheKeys)
{
    using C = Command;
    const QHash<Command, QString> shown{
        {C::NewProject, u"Ctrl+T"_s},
        {C::CloseProject, u"Ctrl+W"_s},
        {C::Open, u"Ctrl+O"_s},
        {C::Save, u"Ctrl+S"_s},
        {C::SaveAs, u"Ctrl+Shift+S"_s},
        {C::SelectAll, u"Ctrl+A"_s},
        {C::Copy, u"Ctrl+C"_s},
        {C::Duplicate, u"Ctrl+D"_s},
        {C::Delete, u"Del"_s},
        {C::BringToFront, u"PgUp"_s},
        {C::SendToBack, u"PgDn"_s},
        {C::FitAll, u"Ctrl+0"_s},
        {C::ActualSize, u"Ctrl+1"_s},
        {C::ZoomToSelection, u"Ctrl+2"_s},
        {C::ZoomIn, u"Ctrl++"_s},
        {C::ZoomOut, u"Ctrl+-"_s},
        {C::About, u"F1"_s},
        {C::PickColour, u"I"_s},
        {C::ToggleAnimation, u"P"_s},
        {C::FullScreen, u"F11"_s},
        {C::MoreTransparent, u"F9"_s},
        {C::LessTransparent, u"F10"_s},
        {C::TurnClockwise, u"R"_s},
        {C::TurnCounterClockwise, u"Shift+R"_s},
        {C::MirrorHorizontally, u"H"_s},
        {C::MirrorVertically, u"V"_s},
        {C::Crop, u"C"_s},
        {C::ResetCrop, u"Shift+C"_s},
        {C::ToggleGrey, u"G"_s},
        {C::Opacity10, u"1"_s},
        {C::Opacity20, u"2"_s},
        {C::Opacity30, u"3"_s},
        {C::Opacity40, u"4"_s},
        {C::Opacity50, u"5"_s},
        {C::Opacity60, u"6"_s},
        {C::Opacity70, u"7"_s},
        {C::Opacity80, u"8"_s},
        {C::Opacity90, u"9"_s},
        {C::Opacity100, u"0"_s},
        {C::ResetImage, u"X"_s},
        {C::KeyboardHelp, u"?"_s},
    };
    for (const CommandRow& row : commandTable())
        EXPECT_EQ(row.shortcut.toStdString(), shown.value(row.command).toStdString())
            << row.label.toStdString();
    EXPECT_EQ(commandTip(C::FitAll).toStdString(), "Fit all (Ctrl+0)");
    EXPECT_EQ(commandTip(C::Undo).toStdString(), "Undo");
}

TEST(CommandTable, ShiftFallsBackToTheKeyAloneOnlyWhereNoRowTakesIt)
{
    const auto run = [](QKeyCombination key) { return commandForKey(KeyPress{key, key}); };
    EXPECT_EQ(run(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_T), Command::NewProject);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z), Command::Redo);
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_Left), Command::NudgeLeftFar);
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_Delete), Command::Delete);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::Key_Delete), std::nullopt);
    EXPECT_EQ(run(QKeyCombination(Qt::Key_Q)), std::nullopt);
    // P alone plays and pauses animation; with Ctrl it stays swallowed.
    EXPECT_EQ(run(QKeyCombination(Qt::Key_P)), Command::ToggleAnimation);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::Key_P), Command::Reserved);
    // R and C with Shift have rows of their own; the image keys with Ctrl stay what they were.
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_R), Command::TurnCounterClockwise);
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_C), Command::ResetCrop);
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_X), Command::ResetImage);
    EXPECT_EQ(run(Qt::ShiftModifier | Qt::Key_Question), Command::KeyboardHelp);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_R), Command::Reserved);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C), Command::Copy);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::Key_V), Command::Paste);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::Key_X), std::nullopt);
    EXPECT_EQ(run(Qt::ControlModifier | Qt::Key_3), std::nullopt);
}

TEST(CommandTable, WithoutAProjectEveryCommandIsSafe)
{
    for (const CommandRow& row : commandTable()) {
        FakeBridge bridge;
        bridge.openAnswers.append(QStringList());
        Workspace workspace(bridge);
        int hooked = 0;
        CommandHooks hooks{[&] { ++hooked; }, [&](Doc*) { ++hooked; }, [&] { ++hooked; },
                           [&] { ++hooked; }, [&] { ++hooked; }};
        runCommand(row.command, workspace, hooks);
        const bool makesOne = row.command == Command::NewProject;
        EXPECT_EQ(workspace.docs().size(), makesOne ? 1 : 0) << row.label.toStdString();
        // Only the hooks that need no project are called.
        const bool needsNone =
            row.command == Command::About || row.command == Command::KeyboardHelp;
        EXPECT_EQ(hooked, needsNone ? 1 : 0) << row.label.toStdString();
    }
}

// A command on the selection leaves a project with nothing selected as it is; with a selection,
// each but Copy (which only fills the clipboard) and Crop (which only starts the board's crop
// mode) is one step of the project's history. The selected image is cropped, turned, faded and
// grey, so that every image command has something to change.
TEST(CommandTable, CommandsOnTheSelectionActOnlyOnOne)
{
    for (const CommandRow& row : commandTable()) {
        if (row.target != Target::SelectedItems)
            continue;
        for (const bool selected : {false, true}) {
            FakeBridge bridge;
            Workspace workspace(bridge);
            Doc* doc = workspace.newDoc();
            doc->addAsset(makeAsset(Blob{QByteArray("png"), u"image/png"_s}, 64, 48, u"asset"_s));
            Item shown{u"a"_s, u"asset"_s, 10, 20, 30, 40};
            shown.rotation = 90;
            shown.cropX = 0.25;
            shown.cropW = 0.5;
            shown.opacity = 0.55;
            shown.grey = true;
            doc->setItems({shown, Item{u"b"_s, u"asset"_s, 50, 60, 30, 40}});
            if (selected)
                doc->select({u"a"_s});
            const ItemList before = doc->items();
            int crops = 0;
            runCommand(row.command, workspace, CommandHooks{{}, {}, {}, [&] { ++crops; }, {}});
            EXPECT_EQ(crops, row.command == Command::Crop && selected ? 1 : 0);
            const bool acts =
                selected && row.command != Command::Copy && row.command != Command::Crop;
            EXPECT_EQ(doc->undoCount(), acts ? 1 : 0)
                << row.label.toStdString() << (selected ? " on a selection" : "");
            if (!acts) {
                EXPECT_EQ(doc->items(), before) << row.label.toStdString();
            }
        }
    }
}

} // namespace
