// Closing one project: the save-changes question, the save it may need, and which project is shown
// next.
#include "workspace/workspace.h"

QCoro::Task<bool> Workspace::close(Doc* doc)
{
    const QPointer<Doc> project = doc;
    // Asked again after a save that left changes behind: edits made while the file was written
    // are not in it, and closing now would lose them.
    while (isOpen(project) && project->dirty()) {
        activate(project);
        const SaveAnswer answer = co_await m_bridge.askSaveChanges(project->title());
        if (!isOpen(project) || answer == SaveAnswer::Cancel)
            co_return false;
        if (answer == SaveAnswer::Discard)
            break;
        const bool saved = co_await save(project);
        if (!saved)
            co_return false;
    }
    // The list is taken only now: projects may have been opened or closed during the waits.
    const qsizetype position = m_docs.indexOf(project.data());
    if (position < 0)
        co_return false;
    const bool wasActive = project->id() == m_activeId;
    retire(project);
    if (m_docs.isEmpty())
        newDoc();
    else if (wasActive)
        activate(m_docs[std::min(position, m_docs.size() - 1)]);
    co_return true;
}
