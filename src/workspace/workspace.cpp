/*
 * Keeps the list of projects and the window-wide state, and reports changes by signal. The setters
 * store the new value before they emit, so a slot that reads the workspace sees it; all but
 * setDocs stay silent when nothing changed. The active project is held as an id and looked up in
 * the list on each call. News of lost images arrives on another thread and is queued to this
 * object's thread before it touches the projects.
 */
#include "workspace/workspace.h"

#include "model/app_error.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "workspace/lost_images.h"

Workspace::Workspace(HostBridge& bridge, QObject* parent) : QObject(parent), m_bridge(bridge)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(NOTICE_MS);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { setNotice(QString()); });
    // Called on another thread; the queued call is dropped with the workspace.
    m_lossListener = addMappingLossListener([this] {
        QMetaObject::invokeMethod(
            this, [this] { tellLostImages(); }, Qt::QueuedConnection);
    });
}

Workspace::~Workspace()
{
    // The listener captures this workspace, so it must be gone before the members are. The
    // projects are only disposed here; as children of this object they are deleted by QObject
    // afterwards.
    removeMappingLossListener(m_lossListener);
    for (Doc* doc : std::as_const(m_docs))
        doc->dispose();
}

// Null when the id matches no project in the list, as after the active one was retired.
Doc* Workspace::active() const
{
    for (Doc* doc : m_docs) {
        if (doc->id() == m_activeId)
            return doc;
    }
    return nullptr;
}

bool Workspace::anyDirty() const
{
    return std::any_of(m_docs.begin(), m_docs.end(), [](const Doc* doc) { return doc->dirty(); });
}

void Workspace::setViewport(Viewport viewport)
{
    if (viewport == m_viewport)
        return;
    m_viewport = viewport;
    emit viewportChanged(m_viewport);
}

void Workspace::setAnimationPaused(bool paused)
{
    if (paused == m_animationPaused)
        return;
    m_animationPaused = paused;
    emit animationPausedChanged(paused);
}

void Workspace::setPointer(const std::optional<QPointF>& pointer)
{
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    emit pointerChanged(m_pointer);
}

void Workspace::setDocs(const QList<Doc*>& docs)
{
    m_docs = docs;
    emit docsChanged(m_docs);
}

void Workspace::setActiveId(const QString& id)
{
    if (id == m_activeId)
        return;
    m_activeId = id;
    emit activeIdChanged(m_activeId);
}

void Workspace::setNotice(const QString& notice)
{
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged(m_notice);
}

void Workspace::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(m_busy);
}

Doc* Workspace::newDoc()
{
    ++m_counter;
    auto* doc = new Doc(QStringLiteral("Project %1").arg(m_counter), this);
    addDoc(doc);
    return doc;
}

void Workspace::addDoc(Doc* doc)
{
    doc->setParent(this);
    // The list changes first, so that slots of activeIdChanged already find the project through
    // active().
    setDocs(m_docs + QList<Doc*>{doc});
    setActiveId(doc->id());
}

void Workspace::activate(Doc* doc)
{
    setActiveId(doc->id());
}

void Workspace::cycle(int step)
{
    const qsizetype n = m_docs.size();
    if (n <= 1)
        return;
    const qsizetype i = m_docs.indexOf(active());
    // The second modulo keeps the index in range for negative steps: with three projects, -1 from
    // index 0 gives (-1 + 3) % 3 = 2.
    activate(m_docs[((i + step) % n + n) % n]);
}

void Workspace::flash(const QString& text)
{
    setNotice(text);
    // Starting a running timer restarts it, so a repeated notice gets its full time again.
    m_noticeTimer.start();
}

QCoro::Task<> Workspace::guard(std::function<QCoro::Task<>()> operation)
{
    // A handler cannot hold a co_await, so the message is carried out of it and shown below. Busy
    // is cleared only after the error box has been awaited.
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const AppError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        co_await m_bridge.showError(*failure);
    setBusy(false);
}

void Workspace::tellLostImages()
{
    for (const Doc* doc : std::as_const(m_docs)) {
        QStringList untold;
        for (const QString& id : lostImageIds(snapshotProject(*doc).assets)) {
            // The project's id is part of the key, so an image lost in two projects is told for
            // each.
            const QString key = doc->id() + QLatin1Char('/') + id;
            if (!m_toldLost.contains(key)) {
                m_toldLost.insert(key);
                untold.append(id);
            }
        }
        if (!untold.isEmpty())
            m_bridge.showError(
                lostImagesText(doc->title(), untold) +
                QStringLiteral(". The project cannot be saved while it shows them."));
    }
}

// The active id is left alone, so active() gives null after the active project goes, until another
// is activated.
void Workspace::retire(Doc* doc)
{
    QList<Doc*> rest = m_docs;
    rest.removeOne(doc);
    setDocs(rest);
    doc->dispose();
    doc->deleteLater();
}
