// The open projects of the running program and which one is active, with the window-wide state:
// board area size, pointer, status notice and the busy flag; and every user-started file operation
// (open, import, save, copy, close). One instance, made by the shell, on the UI thread. Owns its
// documents; a document that leaves the list is disposed and deleted.
#pragma once

#include "model/doc.h"
#include "workspace/host_bridge.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>

class QMimeData;

inline constexpr int NOTICE_MS = 3000;

// A dropped or pasted file: its name, bytes and MIME type (from its bytes where they hold an image
// format the program opens, else from its name or the type the platform offered).
struct DroppedFile
{
    QString name;
    Blob blob;
};

class Workspace final : public QObject
{
    Q_OBJECT
public:
    explicit Workspace(HostBridge& bridge, QObject* parent = nullptr);
    ~Workspace() override;

    const QList<Doc*>& docs() const { return m_docs; }
    const QString& activeId() const { return m_activeId; }
    Doc* active() const;
    Viewport viewport() const { return m_viewport; }
    const std::optional<QPointF>& pointer() const { return m_pointer; }
    const QString& notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    // Whether animated images are held at their first frame, in every board of the window; for
    // this run only.
    bool animationPaused() const { return m_animationPaused; }
    void setAnimationPaused(bool paused);
    int counter() const { return m_counter; }
    bool anyDirty() const;
    HostBridge& bridge() const { return m_bridge; }

    void setViewport(Viewport viewport);
    void setPointer(const std::optional<QPointF>& pointer);

    Doc* newDoc();
    void addDoc(Doc* doc);
    // Takes a project made elsewhere (opened, restored) and makes it active: in place of the only
    // project when that one is blank, else as a new tab.
    void adoptDoc(Doc* doc);
    void activate(Doc* doc);
    void cycle(int step);
    void flash(const QString& text);
    // Runs the operation; a failure is shown in one error box. Clears busy; never fails.
    QCoro::Task<> guard(std::function<QCoro::Task<>()> operation);

    // Opening, importing and saving.
    QCoro::Task<> addFiles(QList<DroppedFile> files, std::optional<QPointF> point);
    QCoro::Task<> addImages(QList<Blob> images, std::optional<QPointF> point);
    QCoro::Task<> openDialog();
    QCoro::Task<> openPaths(QStringList paths);
    void openDoc(Doc* doc, const QString& path);
    // Saves the given project, or the active one; true when it was written.
    QCoro::Task<bool> save(Doc* doc = nullptr, bool saveAs = false);

    // Drops, pastes and the clipboard (mime_exchange.cpp). A drop or a paste hands every local file
    // (in the order given) and else the image data to addFiles at the world point. Returns at once:
    // the data is taken now (a drop's data lasts no longer than its event), files are read after.
    void addMimeData(const QMimeData& data, std::optional<QPointF> point);
    // Adds what the clipboard holds at the pointer, or says that it holds no image.
    void paste();
    // Puts the last selected item's image on the clipboard as PNG.
    QCoro::Task<> copySelected();
    // Puts the text on the clipboard as plain text and shows the notice.
    void copyText(const QString& text, const QString& notice);

    // Closing; true when the project was closed.
    QCoro::Task<bool> close(Doc* doc);

signals:
    void docsChanged(const QList<Doc*>& docs);
    void activeIdChanged(const QString& id);
    void viewportChanged(Viewport viewport);
    void pointerChanged(const std::optional<QPointF>& pointer);
    void noticeChanged(const QString& notice);
    void busyChanged(bool busy);
    void animationPausedChanged(bool paused);
    // A project was opened from the file at its path, which it now shows.
    void projectFileOpened(Doc* doc);

private:
    void setDocs(const QList<Doc*>& docs);
    void setActiveId(const QString& id);
    void setNotice(const QString& notice);
    void setBusy(bool busy);
    // False once the project has left the list (its deletion may still be pending).
    bool isOpen(const Doc* doc) const { return doc && m_docs.contains(doc); }
    // Removes the project from the list, disposes it and deletes it once control is back in the
    // event loop (a coroutine may still be holding a pointer to it).
    void retire(Doc* doc);
    QCoro::Task<> openProjectFile(QString path);
    // Shows which images of the open projects were lost with their mapped file, once each.
    void tellLostImages();
    // The path a save writes to: the project's own, or one chosen in the save dialog; none when
    // the dialog was cancelled or the project closed meanwhile.
    QCoro::Task<std::optional<QString>> savePath(QPointer<Doc> project, bool saveAs);
    // Writes the parts to the path, asking first when the project's file was changed by another
    // program since the project last read or wrote it; none when nothing was written.
    QCoro::Task<std::optional<std::pair<QString, CheckedWrite>>>
    writeProject(QPointer<Doc> project, QString path, QList<QByteArray> parts);

    HostBridge& m_bridge;
    QList<Doc*> m_docs;
    QString m_activeId;
    Viewport m_viewport;
    std::optional<QPointF> m_pointer;
    QString m_notice;
    bool m_busy = false;
    bool m_animationPaused = false;
    int m_counter = 0;
    QTimer m_noticeTimer;
    quint64 m_lossListener = 0;
    // "<project id>/<asset id>" of every lost image the user was told of.
    QSet<QString> m_toldLost;
};
