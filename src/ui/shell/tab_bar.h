// The row at the top of the window: the project tabs on the left and the toolbar group on the
// right. Owned by the window's shell; UI thread. Holds which tab is being renamed.
#pragma once

#include <QWidget>

class Doc;
class TabStrip;
class Toolbar;
class Workspace;

class TabBar final : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(Workspace& workspace, QWidget* parent = nullptr);

    TabStrip* strip() const { return m_strip; }
    Toolbar* toolbar() const { return m_toolbar; }

    // The id of the project whose tab shows the rename field; empty when none does.
    const QString& renaming() const;
    void startRename(Doc* doc);
    void finishRename(Doc* doc, const QString& text, bool commit);

signals:
    void renamingChanged(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TabStrip* m_strip = nullptr;
    Toolbar* m_toolbar = nullptr;
};
