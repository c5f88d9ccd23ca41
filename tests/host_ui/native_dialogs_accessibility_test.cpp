/*
 * Opens each native message box in turn and reads it through Qt's accessibility interface, as a
 * screen reader would. For each case the box is started, found, compared with the expected
 * caption, text and buttons, and then rejected so that its coroutine can end before the next box
 * opens.
 */
#include "host/main_window.h"
#include "host/native_dialogs.h"
#include "host_ui/ui_test_support.h"

#include <QAccessible>
#include <QMessageBox>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a reader presents of a box, in order: every visible object without children that has a
// name, as its role and name.
void walk(QAccessibleInterface* node, QList<std::pair<QAccessible::Role, QString>>& reads)
{
    // An invisible node hides its whole subtree, so its children are not visited.
    if (node->state().invisible)
        return;
    if (node->childCount() == 0) {
        const QString name = node->text(QAccessible::Name);
        if (!name.isEmpty())
            reads.append({node->role(), name});
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), reads);
}

TEST(NativeDialogsForReaders, EachBoxReadsItsCaptionItsTextAndItsButtons)
{
    MainWindow window;
    NativeDialogs dialogs;
    dialogs.setWindow(&window);
    const QString caption = u"Olvarent"_s;
    const struct
    {
        // Wrapping each call gives the boxes one type although their answers differ, and delays
        // opening until the loop calls it. The captures live in the function object, not in the
        // coroutine, so the table must outlast the tasks.
        std::function<QCoro::Task<>()> ask;
        QString text;
        QStringList buttons;
    } cases[] = {
        {[&]() -> QCoro::Task<> { co_await dialogs.showError(u"/tmp/a.olvarent: Denied"_s); },
         u"/tmp/a.olvarent: Denied"_s,
         {u"OK"_s}},
        {[&]() -> QCoro::Task<> { co_await dialogs.askSaveChanges(u"Plan <b>A</b>"_s); },
         u"Save changes to \"Plan <b>A</b>\"?"_s,
         {u"Save"_s, u"Don't Save"_s, u"Cancel"_s}},
        {[&]() -> QCoro::Task<> { co_await dialogs.confirmQuit(); },
         u"Some projects have unsaved changes. Quit anyway?"_s,
         {u"Quit"_s, u"Cancel"_s}},
        {[&]() -> QCoro::Task<> { co_await dialogs.askRestore(2); },
         u"Olvarent closed before 2 project(s) were saved. Restore them?"_s,
         {u"Restore"_s, u"Discard"_s}},
    };
    for (const auto& [ask, text, buttons] : cases) {
        QCoro::Task<> asking = ask();
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr) << text.toStdString();
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::AlertMessage) << text.toStdString();
        EXPECT_EQ(reader->text(QAccessible::Name), caption);
        // The caption is the box's name and the message its value. The "<b>" in the project title
        // must come back as written, not be taken as markup.
        EXPECT_EQ(reader->text(QAccessible::Value), text);

        QList<std::pair<QAccessible::Role, QString>> reads;
        walk(reader, reads);
        // The order counts: the text comes first, then the buttons as listed in the case.
        QList<std::pair<QAccessible::Role, QString>> expected{{QAccessible::StaticText, text}};
        for (const QString& button : buttons)
            expected.append({QAccessible::Button, button});
        EXPECT_EQ(reads, expected) << text.toStdString();

        box->reject();
        // Rejecting only closes the box; waiting lets the coroutine finish before its task is
        // destroyed.
        QCoro::waitFor(asking);
    }
}

} // namespace
