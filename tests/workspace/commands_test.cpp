#include "support/fake_bridge.h"
#include "workspace/commands.h"
#include "workspace/workspace.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Every combination a row answers to: its own keys and the platform's keys of its standard key.
QList<QKeyCombination> combinationsOf(const CommandRow& row)
{
    QList<QKeyCombination> all = row.keys;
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
    ASSERT_EQ(table.size(), qsizetype(Command::Reserved) + 1);
    for (qsizetype i = 0; i < table.size(); ++i)
        EXPECT_EQ(qsizetype(table[i].command), i) << table[i].label.toStdString();
}

TEST(CommandTable, EveryKeyRunsTheOneCommandBoundToIt)
{
    QHash<int, Command> owners;
    for (const CommandRow& row : commandTable()) {
        for (const QKeyCombination key : combinationsOf(row)) {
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
        ASSERT_EQ(shown.count(), 1) << row.shortcut.toStdString();
        EXPECT_TRUE(combinationsOf(row).contains(shown[0]))
            << row.label.toStdString() << " shows " << row.shortcut.toStdString();
    }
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
}

TEST(CommandTable, WithoutAProjectEveryCommandIsSafe)
{
    for (const CommandRow& row : commandTable()) {
        FakeBridge bridge;
        bridge.openAnswers.append(QStringList());
        Workspace workspace(bridge);
        int hooked = 0;
        CommandHooks hooks{[&] { ++hooked; }, [&](Doc*) { ++hooked; }};
        runCommand(row.command, workspace, hooks);
        const bool makesOne = row.command == Command::NewProject;
        EXPECT_EQ(workspace.docs().size(), makesOne ? 1 : 0) << row.label.toStdString();
        // Only the hooks that need no project are called.
        EXPECT_EQ(hooked, row.command == Command::About ? 1 : 0) << row.label.toStdString();
    }
}

} // namespace
