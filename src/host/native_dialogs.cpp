#include "host/native_dialogs.h"

#include "app_identity.h"
#include "workspace/paths.h"

#include <QAbstractButton>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A dialog made for one question. It may still be busy delivering its own signals when the
// coroutine is done with it, so it is deleted from the event loop.
struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename Dialog> using DialogPtr = std::unique_ptr<Dialog, DeleteLater>;

QCoro::Task<int> runDialog(QDialog& dialog)
{
    dialog.open();
    co_return co_await qCoro(&dialog, &QDialog::finished);
}

QString filter(const QString& name, const QStringList& extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(u"*."_s + extension);
    return name + u" ("_s + patterns.join(u' ') + u')';
}

QStringList openFilters()
{
    return {filter(u"Projects and images"_s, QStringList{PROJECT_EXT} + IMAGE_EXTS),
            filter(u"Olvarent project"_s, {PROJECT_EXT}), filter(u"Images"_s, IMAGE_EXTS)};
}

// Paths in the platform's own form, as the command line gives them too, so that a project opened
// both ways is recognised as the same file.
QStringList nativePaths(const QStringList& paths)
{
    QStringList native;
    for (const QString& path : paths)
        native.append(QDir::toNativeSeparators(path));
    return native;
}

// A message box that Escape and its window's close button dismiss without an answer although
// none of its buttons cancels: a plain QMessageBox ignores both unless one of its buttons does.
class DismissibleBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel))
            reject();
        else
            QMessageBox::keyPressEvent(event);
    }

    // The dialog's own handling: the box is rejected, with no button clicked.
    void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

template <typename Box = QMessageBox>
DialogPtr<QMessageBox> messageBox(QMessageBox::Icon icon, const QString& text, QWidget* window)
{
    DialogPtr<QMessageBox> box(new Box(window));
    box->setIcon(icon);
    box->setWindowTitle(QString::fromUtf8(APP_PRODUCT_NAME));
    // Titles and host messages are shown as written, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

} // namespace

void NativeDialogs::setWindow(QWidget* window)
{
    m_window = window;
}

QCoro::Task<QStringList> NativeDialogs::pickOpenPaths()
{
    const DialogPtr<QFileDialog> dialog(new QFileDialog(m_window));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(openFilters());
    const int result = co_await runDialog(*dialog);
    if (result != QDialog::Accepted)
        co_return QStringList();
    co_return nativePaths(dialog->selectedFiles());
}

QCoro::Task<std::optional<QString>> NativeDialogs::pickSavePath(QString defaultName)
{
    QString proposal = std::move(defaultName);
    QString folder;
    for (;;) {
        const DialogPtr<QFileDialog> dialog(new QFileDialog(m_window));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(filter(u"Olvarent project"_s, {PROJECT_EXT}));
        // The dialog adds the extension to a name typed without one before it asks whether to
        // replace an existing file, so the question is about the file that will be written.
        dialog->setDefaultSuffix(PROJECT_EXT);
        if (!folder.isEmpty())
            dialog->setDirectory(folder);
        dialog->selectFile(proposal);
        const int result = co_await runDialog(*dialog);
        if (result != QDialog::Accepted)
            co_return std::nullopt;
        const QStringList chosen = nativePaths(dialog->selectedFiles());
        if (chosen.isEmpty())
            co_return std::nullopt;
        const QString path = withProjectExtension(chosen.first());
        // A name with another extension ("plan.png") gets the project's extension only now, after
        // the dialog's own question: the file it then names is asked about here.
        if (path == chosen.first() || !QFileInfo::exists(path))
            co_return path;
        const bool replace = co_await confirmReplace(path);
        if (replace)
            co_return path;
        const QFileInfo typed(chosen.first());
        folder = typed.absolutePath();
        proposal = typed.fileName();
    }
}

QCoro::Task<bool> NativeDialogs::confirmReplace(QString path)
{
    const auto box = messageBox(
        QMessageBox::Warning,
        QFileInfo(path).fileName() + u" already exists.\nDo you want to replace it?"_s, m_window);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    co_await runDialog(*box);
    co_return box->clickedButton() == box->button(QMessageBox::Yes);
}

QCoro::Task<SaveAnswer> NativeDialogs::askSaveChanges(QString title)
{
    const auto box =
        messageBox(QMessageBox::Warning, u"Save changes to \""_s + title + u"\"?"_s, m_window);
    const std::pair<QString, QMessageBox::ButtonRole> buttons[] = {
        {u"Save"_s, QMessageBox::YesRole},
        {u"Don't Save"_s, QMessageBox::NoRole},
        {u"Cancel"_s, QMessageBox::RejectRole},
    };
    QHash<const QAbstractButton*, QString> labels;
    for (const auto& [label, role] : buttons) {
        QPushButton* added = box->addButton(label, role);
        labels.insert(added, label);
        // Enter keeps the changes; throwing them away is always a choice of its own.
        if (role == QMessageBox::YesRole)
            box->setDefaultButton(added);
    }
    co_await runDialog(*box);
    // Mapped by the label the button was made with: some platform themes add keyboard accelerators
    // to the text a button shows.
    co_return saveAnswerFromButton(labels.value(box->clickedButton()));
}

QCoro::Task<bool> NativeDialogs::confirmQuit()
{
    const auto box = messageBox(QMessageBox::Warning,
                                u"Some projects have unsaved changes. Quit anyway?"_s, m_window);
    const QAbstractButton* quit = box->addButton(u"Quit"_s, QMessageBox::AcceptRole);
    // Quitting drops every unsaved change and its recovery copy: Enter and Escape both cancel.
    QPushButton* cancel = box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    co_await runDialog(*box);
    co_return box->clickedButton() == quit;
}

QCoro::Task<ReplaceAnswer> NativeDialogs::askReplaceChanged(QString title)
{
    const auto box = messageBox(
        QMessageBox::Warning,
        u"\""_s + title + u"\" was changed by another program since it was opened. Replace it?"_s,
        m_window);
    const QAbstractButton* replace = box->addButton(u"Replace"_s, QMessageBox::DestructiveRole);
    const QAbstractButton* saveAs = box->addButton(u"Save As\u2026"_s, QMessageBox::ActionRole);
    // Replacing loses the other program's save: Enter and Escape both leave the file alone.
    QPushButton* cancel = box->addButton(u"Cancel"_s, QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    co_await runDialog(*box);
    if (box->clickedButton() == replace)
        co_return ReplaceAnswer::Replace;
    co_return box->clickedButton() == saveAs ? ReplaceAnswer::SaveAs : ReplaceAnswer::Cancel;
}

QCoro::Task<RestoreAnswer> NativeDialogs::askRestore(int count)
{
    const auto box = messageBox<DismissibleBox>(
        QMessageBox::Question,
        u"Olvarent closed before %1 project(s) were saved. Restore them?"_s.arg(count), m_window);
    QPushButton* restore = box->addButton(u"Restore"_s, QMessageBox::AcceptRole);
    const QAbstractButton* discard = box->addButton(u"Discard"_s, QMessageBox::DestructiveRole);
    box->setDefaultButton(restore);
    co_await runDialog(*box);
    if (box->clickedButton() == restore)
        co_return RestoreAnswer::Restore;
    co_return box->clickedButton() == discard ? RestoreAnswer::Discard : RestoreAnswer::Later;
}

QCoro::Task<> NativeDialogs::showError(QString message)
{
    const auto box = messageBox(QMessageBox::Critical, message, m_window);
    box->setStandardButtons(QMessageBox::Ok);
    co_await runDialog(*box);
}
