// The scrolling row of project tabs with the new-project button after the last tab, and the
// rename field of one tab at a time; the active tab is kept in view. Owned by the tab bar; UI
// thread. Reads and drives the workspace.
#pragma once

#include "model/doc.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class TabStrip;
class Workspace;

// What the second click of a double-click does, by where its first click landed: the two may land
// on different widgets when the first one made, closed or scrolled tabs.
enum class SecondClick {
    Own,        // on the same widget: a double-click there
    NewProject, // the first made a project: so does the second, wherever the tabs moved
    Press,      // anything else: a press of its own
};

// One project's tab: title or rename field, and the close button.
class Tab final : public QWidget
{
public:
    Tab(Doc* doc, TabStrip& strip, QWidget* parent);

    Doc* doc() const { return m_doc; }
    TabStrip& strip() const { return m_strip; }
    QAbstractButton* closeButton() const { return m_close; }
    // The rename field while this tab is being renamed, else null.
    QLineEdit* renameField() const { return m_field; }
    bool isActive() const;
    // Shows or removes the rename field.
    void setEditing(bool editing);
    // Takes the project's title and file path: width, tooltip and drawing.
    void refresh();
    // Tells assistive technology when the tab has become, or stopped being, the active one.
    void noteSelected();
    // The title as drawn: cut with an ellipsis only when it does not fit.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect titleRect() const;
    void placeParts();

    QPointer<Doc> m_doc;
    TabStrip& m_strip;
    QAbstractButton* m_close = nullptr;
    QLineEdit* m_field = nullptr;
    // Whether assistive technology was last told that this tab is the active one.
    bool m_selected = false;
};

class TabStrip final : public QScrollArea
{
    Q_OBJECT
public:
    explicit TabStrip(Workspace& workspace, QWidget* parent = nullptr);

    Workspace& workspace() const { return m_workspace; }
    const QList<Tab*>& tabs() const { return m_tabs; }
    QAbstractButton* newButton() const { return m_newButton; }

    // The id of the project whose tab shows the rename field; empty when none does.
    const QString& renaming() const { return m_renaming; }
    void startRename(Doc* doc);
    // Ends the rename of the project (if it is the one being renamed), keeping the trimmed text as
    // its title when `commit` is set and the text is neither blank nor the current title.
    void finishRename(Doc* doc, const QString& text, bool commit);

    // Scrolls the strip as little as it takes to show the whole active tab.
    void revealActive();

    // Every press on the strip's parts is noted, for the double-click that may follow.
    void notePress(QWidget* target);
    SecondClick secondClick(const QWidget* target) const;

signals:
    void renamingChanged(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void syncTabs();
    // Qt tells widgets where the pointer is only when it moves; after the tabs move under a still
    // pointer, its position is replayed so the hover looks follow.
    void queuePointerReplay();
    void replayPointer();
    void setRenaming(const QString& id);
    void updateTabs();

    Workspace& m_workspace;
    QWidget* m_content = nullptr;
    QHBoxLayout* m_row = nullptr;
    QAbstractButton* m_newButton = nullptr;
    QList<Tab*> m_tabs;
    QString m_renaming;
    QPointer<QWidget> m_lastPress;
    bool m_replayQueued = false;
};
