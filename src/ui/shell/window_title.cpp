/*
 * Composes the window title from the active project and sends it to the host. Changes of the
 * active project, the project list, the title or the unsaved state all end in update().
 */
#include "ui/shell/window_title.h"

#include "app_identity.h"

using namespace Qt::StringLiterals;

QString windowTitleFor(const Doc* active)
{
    const QString product = QString::fromUtf8(APP_PRODUCT_NAME);
    if (!active)
        return product;
    // An unsaved project titled "Plan" gives "● Plan - " and then the product name.
    return (active->dirty() ? u"\u25CF "_s : QString()) + active->title() + u" - "_s + product;
}

WindowTitle::WindowTitle(Workspace& workspace, HostBridge& bridge, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_bridge(bridge)
{
    connect(&workspace, &Workspace::activeIdChanged, this, &WindowTitle::followActive);
    // A project may leave the list while its id is still the active one for a moment.
    connect(&workspace, &Workspace::docsChanged, this, &WindowTitle::followActive);
    followActive();
}

void WindowTitle::followActive()
{
    Doc* active = m_workspace.active();
    // The list can change while the active project stays the same; connecting again then would
    // double each update.
    if (active != m_followed) {
        disconnect(m_titleChanged);
        disconnect(m_dirtyChanged);
        m_followed = active;
        if (active) {
            m_titleChanged = connect(active, &Doc::titleChanged, this, &WindowTitle::update);
            m_dirtyChanged = connect(active, &Doc::dirtyChanged, this, &WindowTitle::update);
        }
    }
    update();
}

void WindowTitle::update()
{
    m_bridge.setWindowTitle(windowTitleFor(m_followed));
}
