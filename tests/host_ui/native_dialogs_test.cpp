/*
 * Drives the message boxes and file dialogs as a user would, and checks the answer that each way
 * out gives. A test starts the dialog's coroutine, looks up the dialog now on the screen, acts on
 * it, and only then waits for the result; waiting first would block with nothing to close the
 * dialog. The base fixture ties the dialogs to a window, and the derived one adds a temporary
 * folder holding two files. Cases run one after another in the same fixture, so each dialog has to
 * be gone before the next one is looked up.
 */
#include "host/main_window.h"
#include "host/native_dialogs.h"
#include "host_ui/ui_test_support.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class NativeDialogsTest : public testing::Test
{
protected:
    // Set before a test asks for any dialog, because the boxes are expected to have this window as
    // their parent.
    NativeDialogsTest() { m_dialogs.setWindow(&m_window); }

    // Finds a button by its exact label, and gives nullptr if the box has none with it.
    static QAbstractButton* button(const QMessageBox& box, const QString& label)
    {
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == label)
                return candidate;
        }
        return nullptr;
    }

    // A warning of the program's own about `text`, shown as plain text over its window.
    void expectWarning(const QMessageBox& box, const QString& text, qsizetype buttons) const
    {
        EXPECT_EQ(box.windowTitle(), u"Olvarent"_s);
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(box.text(), text);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.parentWidget(), &m_window);
        EXPECT_EQ(box.buttons().size(), buttons);
    }

    // Declared before m_dialogs, which is handed its address, so that the window is built first
    // and destroyed last.
    MainWindow m_window;
    NativeDialogs m_dialogs;
};

// How the user leaves a box: a click on the button with that label, or the title bar's close
// button for an empty label.
void leave(QMessageBox& box, const QString& label)
{
    if (label.isEmpty()) {
        box.close();
        return;
    }
    for (QAbstractButton* candidate : box.buttons()) {
        if (candidate->text() == label) {
            // The click may end the box, so the loop is left straight after it.
            candidate->click();
            return;
        }
    }
    // FAIL returns without a value, which is why this helper has to be a void function.
    FAIL() << "no button " << label.toStdString();
}

TEST_F(NativeDialogsTest, SaveChangesBoxMapsEachWayOutToItsAnswer)
{
    const struct
    {
        QString leaveBy;
        SaveAnswer answer;
    } cases[] = {
        {u"Save"_s, SaveAnswer::Save},
        {u"Don't Save"_s, SaveAnswer::Discard},
        {u"Cancel"_s, SaveAnswer::Cancel},
        {QString(), SaveAnswer::Cancel},
    };
    for (const auto& [leaveBy, answer] : cases) {
        // The name carries markup and quotes of its own, to show that both reach the user
        // unchanged and are not rendered as rich text.
        QCoro::Task<SaveAnswer> asking = m_dialogs.askSaveChanges(u"Plan <b>\"A\"</b>"_s);
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        expectWarning(*box, u"Save changes to \"Plan <b>\"A\"</b>\"?"_s, 3);
        // The box arranges its buttons by role and not by the order in which they were added, so
        // the roles are checked along with the labels.
        EXPECT_EQ(box->buttonRole(button(*box, u"Save"_s)), QMessageBox::YesRole);
        EXPECT_EQ(box->buttonRole(button(*box, u"Don't Save"_s)), QMessageBox::NoRole);
        EXPECT_EQ(box->buttonRole(button(*box, u"Cancel"_s)), QMessageBox::RejectRole);
        // The task must stay open until the user acts, or the answer would not come from the
        // button.
        EXPECT_FALSE(asking.isReady());

        leave(*box, leaveBy);
        EXPECT_EQ(QCoro::waitFor(asking), answer) << "left by " << leaveBy.toStdString();
        // A box left over from this case could be taken for the next case's box.
        EXPECT_EQ(shownDialog<QMessageBox>(), nullptr);
    }
}

TEST_F(NativeDialogsTest, QuitBoxSaysYesOnlyForQuit)
{
    for (const QString& leaveBy : {u"Quit"_s, u"Cancel"_s, QString()}) {
        QCoro::Task<bool> asking = m_dialogs.confirmQuit();
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), u"Olvarent"_s);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->text(), u"Some projects have unsaved changes. Quit anyway?"_s);
        EXPECT_EQ(box->buttons().size(), 2);
        EXPECT_EQ(box->buttonRole(button(*box, u"Quit"_s)), QMessageBox::AcceptRole);
        EXPECT_EQ(box->buttonRole(button(*box, u"Cancel"_s)), QMessageBox::RejectRole);

        leave(*box, leaveBy);
        // The expected value is worked out from the way out: true for the Quit button, false for
        // Cancel and for the title bar.
        EXPECT_EQ(QCoro::waitFor(asking), leaveBy == u"Quit"_s) << leaveBy.toStdString();
    }
}

TEST_F(NativeDialogsTest, ReplaceChangedBoxMapsEachWayOutToItsAnswer)
{
    // The Save As label ends in the single character U+2026. Since leave() compares labels
    // exactly, three full stops would find no button.
    const struct
    {
        QString leaveBy;
        ReplaceAnswer answer;
    } cases[] = {
        {u"Replace"_s, ReplaceAnswer::Replace},
        {u"Save As\u2026"_s, ReplaceAnswer::SaveAs},
        {u"Cancel"_s, ReplaceAnswer::Cancel},
        {QString(), ReplaceAnswer::Cancel},
    };
    for (const auto& [leaveBy, answer] : cases) {
        QCoro::Task<ReplaceAnswer> asking = m_dialogs.askReplaceChanged(u"Plan <b>A</b>"_s);
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        expectWarning(*box,
                      u"\"Plan <b>A</b>\" was changed by another program since it was "
                      u"opened. Replace it?"_s,
                      3);

        leave(*box, leaveBy);
        EXPECT_EQ(QCoro::waitFor(asking), answer) << "left by " << leaveBy.toStdString();
        EXPECT_EQ(shownDialog<QMessageBox>(), nullptr);
    }
}

// Enter gives the default button's answer and Escape the cancelling one: neither may ever throw
// away a project or another program's save.
TEST_F(NativeDialogsTest, EnterAndEscapeNeverGiveADestructiveAnswer)
{
    // What the box gave, as a text; the dialog is asked for by the case.
    using Ask = std::function<QCoro::Task<QString>(NativeDialogs&)>;
    // Each of these wrappers turns a dialog's own answer type into a text, so that one table can
    // hold all four boxes. They capture nothing and take the dialogs as a parameter: a coroutine
    // lambda's captures live in the lambda object and not in the coroutine, so they could be gone
    // when it resumes.
    const Ask quit = [](NativeDialogs& dialogs) -> QCoro::Task<QString> {
        // co_await binds tighter than the conditional, so the choice is made on the awaited bool.
        co_return co_await dialogs.confirmQuit() ? u"quit"_s : u"stay"_s;
    };
    const Ask saveChanges = [](NativeDialogs& dialogs) -> QCoro::Task<QString> {
        const SaveAnswer answer = co_await dialogs.askSaveChanges(u"Plan"_s);
        co_return answer == SaveAnswer::Save ? u"save"_s
        : answer == SaveAnswer::Discard      ? u"discard"_s
                                             : u"cancel"_s;
    };
    const Ask replace = [](NativeDialogs& dialogs) -> QCoro::Task<QString> {
        const ReplaceAnswer answer = co_await dialogs.askReplaceChanged(u"Plan"_s);
        co_return answer == ReplaceAnswer::Replace ? u"replace"_s
        : answer == ReplaceAnswer::SaveAs          ? u"save as"_s
                                                   : u"cancel"_s;
    };
    const Ask restore = [](NativeDialogs& dialogs) -> QCoro::Task<QString> {
        const RestoreAnswer answer = co_await dialogs.askRestore(1);
        co_return answer == RestoreAnswer::Restore ? u"restore"_s
        : answer == RestoreAnswer::Discard         ? u"discard"_s
                                                   : u"later"_s;
    };
    // Enter agrees only where agreeing loses nothing, which is saving and restoring. Where
    // agreeing would give up unsaved changes or overwrite another program's file, Enter gives the
    // same answer as Escape.
    const struct
    {
        const char* box;
        Ask ask;
        Qt::Key key;
        QString answer;
    } cases[] = {
        {"quit", quit, Qt::Key_Return, u"stay"_s},
        {"quit", quit, Qt::Key_Escape, u"stay"_s},
        {"save changes", saveChanges, Qt::Key_Return, u"save"_s},
        {"save changes", saveChanges, Qt::Key_Escape, u"cancel"_s},
        {"replace changed", replace, Qt::Key_Return, u"cancel"_s},
        {"replace changed", replace, Qt::Key_Escape, u"cancel"_s},
        {"restore", restore, Qt::Key_Return, u"restore"_s},
        {"restore", restore, Qt::Key_Escape, u"later"_s},
    };
    for (const auto& c : cases) {
        QCoro::Task<QString> asking = c.ask(m_dialogs);
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr) << c.box;
        // A real key press goes to the widget with the focus, usually a button, and from there up
        // to the box if it is not used. The box itself takes the key when nothing in it has the
        // focus.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key);
        // This wait has a time limit, unlike QCoro::waitFor below, which would hang the test run
        // if the key did nothing. After a timeout the box is rejected so that the task can end and
        // the remaining cases still run.
        if (!QTest::qWaitFor([&asking] { return asking.isReady(); })) {
            ADD_FAILURE() << c.box << ": the box stayed open after key " << c.key;
            box->reject();
        }
        EXPECT_EQ(QCoro::waitFor(asking), c.answer) << c.box << ", key " << c.key;
        EXPECT_EQ(shownDialog<QMessageBox>(), nullptr) << c.box;
    }
}

TEST_F(NativeDialogsTest, RestoreBoxMapsEachWayOutToItsAnswer)
{
    // Escape and the close button give no answer, so the copies are offered again at the next
    // start; neither may leave the box on the screen.
    const struct
    {
        // A button's label, the word Escape for the key, or an empty text for the title bar's
        // close button.
        QString leaveBy;
        RestoreAnswer answer;
    } cases[] = {
        {u"Restore"_s, RestoreAnswer::Restore},
        {u"Discard"_s, RestoreAnswer::Discard},
        {u"Escape"_s, RestoreAnswer::Later},
        {QString(), RestoreAnswer::Later},
    };
    for (const auto& [leaveBy, answer] : cases) {
        QCoro::Task<RestoreAnswer> asking = m_dialogs.askRestore(2);
        QMessageBox* box = shownDialog<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), u"Olvarent"_s);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->text(), u"Olvarent closed before 2 project(s) were saved. Restore them?"_s);
        EXPECT_EQ(box->parentWidget(), &m_window);
        EXPECT_EQ(box->buttons().size(), 2);
        // The default button is the one Enter presses, so a hasty Enter brings the projects back
        // instead of discarding them.
        EXPECT_EQ(box->defaultButton(), button(*box, u"Restore"_s));

        // No button is labelled Escape, so this case is sent as a key press and does not go
        // through leave().
        if (leaveBy == u"Escape"_s)
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
        else
            leave(*box, leaveBy);
        // Waits with a limit first, so that a box which ignores the way out is reported as a
        // failure and then closed, instead of blocking the wait below.
        if (!QTest::qWaitFor([&asking] { return asking.isReady(); })) {
            ADD_FAILURE() << "the box stayed open, left by " << leaveBy.toStdString();
            box->reject();
        }
        EXPECT_EQ(QCoro::waitFor(asking), answer) << "left by " << leaveBy.toStdString();
        EXPECT_EQ(shownDialog<QMessageBox>(), nullptr);
    }
}

TEST_F(NativeDialogsTest, ErrorBoxFinishesOnlyWhenDismissed)
{
    QCoro::Task<> showing =
        m_dialogs.showError(u"/tmp/a.olvarent: Permission denied (os error 13)"_s);
    QMessageBox* box = shownDialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), u"Olvarent"_s);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), u"/tmp/a.olvarent: Permission denied (os error 13)"_s);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    // Gives a task that would finish by itself the chance to do so before the check that it is
    // still open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(showing.isReady());

    box->button(QMessageBox::Ok)->click();
    QCoro::waitFor(showing);
    EXPECT_EQ(shownDialog<QMessageBox>(), nullptr);
}

// Adds a folder of its own to the dialog fixture, so that the names given to the file dialogs meet
// known files and nothing outside it is touched.
class FileDialogsTest : public NativeDialogsTest
{
protected:
    // Done here and not in a constructor because ASSERT needs a void function, and because a fatal
    // failure in SetUp keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The files stay empty, as only their names and their presence count. The space in the
        // first name tests the quoting of several chosen names.
        for (const QString& name : {u"a b.png"_s, u"plan.olvarent"_s}) {
            QFile file(m_dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The dialog that is open now, showing the test's folder.
    QFileDialog* shownFileDialog()
    {
        QFileDialog* dialog = shownDialog<QFileDialog>();
        // A missing dialog is passed on as nullptr for the caller's own ASSERT to report.
        if (dialog)
            dialog->setDirectory(m_dir.path());
        return dialog;
    }

    // The path of a file in the test's folder, written with the platform's separators, as the
    // picked paths are expected to be.
    QString native(const QString& name) const
    {
        return QDir::toNativeSeparators(m_dir.filePath(name));
    }

    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(FileDialogsTest, OpenDialogOffersTheThreeFiltersAndGivesEveryChosenFile)
{
    QCoro::Task<QStringList> picking = m_dialogs.pickOpenPaths();
    QFileDialog* dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(
        dialog->nameFilters(),
        (QStringList{u"Projects and images (*.olvarent *.png *.jpg *.jpeg *.gif *.webp *.bmp "
                     u"*.svg *.avif *.ico)"_s,
                     u"Olvarent project (*.olvarent)"_s,
                     u"Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.svg *.avif *.ico)"_s}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Several files are given as one text, each name in quotes, just as they would be typed into
    // the name field.
    dialog->selectFile(u"\"plan.olvarent\" \"a b.png\""_s);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so it still
    // runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    // The paths come back in the order in which they were typed and not by name.
    EXPECT_EQ(QCoro::waitFor(picking),
              (QStringList{native(u"plan.olvarent"_s), native(u"a b.png"_s)}));

    picking = m_dialogs.pickOpenPaths();
    dialog = shownFileDialog();
    ASSERT_NE(dialog, nullptr);
    // A cancelled dialog gives an empty list and no error.
    dialog->reject();
    EXPECT_EQ(QCoro::waitFor(picking), QStringList());
}

TEST_F(FileDialogsTest, SaveDialogProposesTheNameAndEnsuresTheProjectExtension)
{
    // The extension counts in any case of letters, so Holiday.OLVARENT stays as typed. Another
    // extension is kept as part of the name: Holiday.png becomes Holiday.png.olvarent.
    const struct
    {
        QString typed;
        QString path;
    } cases[] = {
        {u"Holiday"_s, u"Holiday.olvarent"_s},
        {u"Holiday.OLVARENT"_s, u"Holiday.OLVARENT"_s},
        {u"Holiday.png"_s, u"Holiday.png.olvarent"_s},
    };
    for (const auto& [typed, path] : cases) {
        QCoro::Task<std::optional<QString>> picking = m_dialogs.pickSavePath(u"Plan 1.olvarent"_s);
        // Fetched without shownFileDialog(), which would change the folder before the proposed
        // path has been checked.
        QFileDialog* dialog = shownDialog<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{u"Olvarent project (*.olvarent)"_s});
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        // Qt's file dialog writes paths with forward slashes on every platform, so this needs no
        // native separators.
        EXPECT_TRUE(dialog->selectedFiles().first().endsWith(u"/Plan 1.olvarent"_s));

        dialog->setDirectory(m_dir.path());
        dialog->selectFile(typed);
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_EQ(QCoro::waitFor(picking), native(path)) << typed.toStdString();
    }

    QCoro::Task<std::optional<QString>> picking = m_dialogs.pickSavePath(u"Plan 1.olvarent"_s);
    QFileDialog* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_EQ(QCoro::waitFor(picking), std::nullopt);
}

// Answers the next question box with that button from the event loop, keeping its text: the file
// dialog asks its own question in a loop of its own, inside accept().
void answerNextQuestion(QMessageBox::StandardButton answer, QString* asked)
{
    // Has to be set up before accept() is called: accept() does not return until its question is
    // answered, so only a timer running in the question's own loop can reach the box.
    auto* poll = new QTimer;
    // The pointer asked is captured by value, so the text it points to must live until a box has
    // been answered.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QMessageBox* box = shownDialog<QMessageBox>();
        // No question yet, so the timer keeps running and looks again 5 ms later.
        if (!box)
            return;
        *asked = box->text();
        // Clicked only after the text has been kept, because the box may be gone once the click
        // returns.
        box->button(answer)->click();
        // Deleted later because this code runs inside the timer's own signal, where deleting it at
        // once would destroy the sender.
        poll->deleteLater();
    });
    poll->start(5);
}

TEST_F(FileDialogsTest, ReplacingAnExistingProjectIsAlwaysAsked)
{
    // Opening it for writing creates the file, which is all that is needed for the name to count
    // as taken.
    QFile existing(m_dir.filePath(u"notes.png.olvarent"_s));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    const struct
    {
        QString typed;
        QMessageBox::StandardButton answer;
        QString asked; // the name the question is about
        std::optional<QString> path;
    } cases[] = {
        // Typed without the extension, which the dialog adds before it asks.
        {u"plan"_s, QMessageBox::Yes, u"plan.olvarent"_s, native(u"plan.olvarent"_s)},
        {u"plan"_s, QMessageBox::No, u"plan.olvarent"_s, std::nullopt},
        {u"plan.olvarent"_s, QMessageBox::No, u"plan.olvarent"_s, std::nullopt},
        // Another extension: the project's is appended after the dialog, and then asked about.
        {u"notes.png"_s, QMessageBox::Yes, u"notes.png.olvarent"_s,
         native(u"notes.png.olvarent"_s)},
        {u"notes.png"_s, QMessageBox::No, u"notes.png.olvarent"_s, std::nullopt},
    };
    for (const auto& [typed, answer, askedName, path] : cases) {
        const std::string label =
            typed.toStdString() + (answer == QMessageBox::Yes ? " yes" : " no");
        QCoro::Task<std::optional<QString>> picking = m_dialogs.pickSavePath(u"Plan 1.olvarent"_s);
        QFileDialog* dialog = shownFileDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(typed);
        QString asked;
        // Comes before accept(), which may stay inside the question's loop until the box is
        // answered.
        answerNextQuestion(answer, &asked);
        static_cast<QDialog*>(dialog)->accept();
        if (answer == QMessageBox::No) {
            // Not replacing leaves the user in a save dialog of the same folder, to choose again.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Both parts are needed: the first dialog may still be on the screen before the
                // question has been asked.
                return !asked.isEmpty() && shownDialog<QFileDialog>() != nullptr;
            })) << label;
            // Looked up afresh, because the dialog offered after a refusal need not be the one
            // accepted above.
            QFileDialog* again = shownDialog<QFileDialog>();
            // Compared as canonical paths, since the temporary folder may be reached through a
            // symbolic link.
            EXPECT_EQ(QDir(again->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath())
                << label;
            // Cancelling this second chance is what lets the task end, with no path.
            again->reject();
        }
        EXPECT_EQ(QCoro::waitFor(picking), path) << label;
        EXPECT_EQ(asked, askedName + u" already exists.\nDo you want to replace it?"_s) << label;
    }
}

} // namespace
