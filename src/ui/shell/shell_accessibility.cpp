/*
 * Describes the shell's hand-painted widgets to Qt as trees of accessible objects. Qt hands the
 * factory at the bottom an object; it answers for a tab, the strip's row of tabs or the status
 * bar, and returns null for others so that Qt looks elsewhere. Names, states and rectangles are
 * read from the live widgets and projects at each request, so nothing here needs refreshing. Tabs
 * are widgets and get their interfaces through the factory, whereas status cells have no QObject,
 * so the bar's interface registers and deletes theirs itself.
 */
#include "ui/shell/shell_accessibility.h"

#include "model/doc.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/tab_strip.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

#include <vector>

namespace {

// One project's tab: named by its project's title, selected while its project is the active one.
class TabAccessible final : public QAccessibleWidget
{
public:
    explicit TabAccessible(Tab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override
    {
        const Doc* doc = tab()->doc();
        // With no project to read, the base class answers from the widget's own properties.
        if (!doc)
            return QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name)
            return doc->title();
        if (kind == QAccessible::Description) {
            // Heard first: whether closing it would lose work matters more than where it lives.
            const QString place = tab()->toolTip();
            return doc->dirty() ? QStringLiteral("modified, ") + place : place;
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = tab()->isActive();
        return state;
    }

private:
    Tab* tab() const { return static_cast<Tab*>(widget()); }
};

// The strip's row: the tabs in their order, then the new-project button, whatever order the
// widgets were made in.
class TabListAccessible final : public QAccessibleWidget
{
public:
    TabListAccessible(QWidget* row, TabStrip* strip)
        : QAccessibleWidget(row, QAccessible::PageTabList), m_strip(strip)
    {}

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> all = parts();
        if (index < 0 || index >= all.size())
            return nullptr;
        // For a tab this leads back through shellInterface, or to the interface Qt already caches
        // for it, so the row neither creates nor owns its children's interfaces.
        return QAccessible::queryAccessibleInterface(all[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        // An interface without a widget, or for one outside the row, is not found, and indexOf's
        // -1 is passed on.
        return int(parts().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> parts() const
    {
        QList<QWidget*> all;
        if (!m_strip)
            return all;
        for (Tab* tab : m_strip->tabs())
            all.append(tab);
        all.append(m_strip->newButton());
        return all;
    }

    // Guarded because the row may still be asked about while the strip is being destroyed; parts()
    // is then empty.
    QPointer<TabStrip> m_strip;
};

// One cell of the status bar, by its place: a static text whose name is the text it shows.
class StatusCellAccessible final : public QAccessibleInterface
{
public:
    StatusCellAccessible(StatusBar* bar, int index) : m_bar(bar), m_index(index) {}

    // The number of cells varies: with a selection there are six and index 5 is the saved state;
    // without one there are five, so index 5 turns invalid while its interface stays registered.
    // An index names a place, not a kind of cell: 3 is then the zoom instead of the pointer.
    bool isValid() const override { return m_bar && m_index < m_bar->cells().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        // With no QObject of its own, a cell can reach the tree only through the bar; once the bar
        // is gone this gives null, which window() checks for.
        return QAccessible::queryAccessibleInterface(m_bar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return m_bar->cells()[m_index].text;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_bar->cellRects().value(m_index);
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        // The order matters: isValid() is false for a destroyed bar, so isVisible() is not called
        // on a null pointer.
        if (!isValid() || !m_bar->isVisible())
            state.invisible = true;
        return state;
    }

private:
    QPointer<StatusBar> m_bar;
    int m_index;
};

// The status bar and its cells. The cells' interfaces are kept by place, made as they are first
// asked for, and handed back to the cache with the bar's.
class StatusBarAccessible final : public QAccessibleWidget
{
public:
    explicit StatusBarAccessible(StatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    ~StatusBarAccessible() override
    {
        // Qt's cache drops an interface when its object dies, but cells have no object, so their
        // entries would outlive the bar.
        for (const QAccessible::Id id : m_cells)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(bar()->cells().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills every place up to the one asked for, so that slot i holds cell i: a first request
        // for child 3 registers 0, 1, 2 and 3. The list never shrinks, and a cell that comes back
        // gets its earlier interface and id again.
        while (m_cells.size() <= size_t(index)) {
            auto* cell = new StatusCellAccessible(bar(), int(m_cells.size()));
            m_cells.push_back(QAccessible::registerAccessibleInterface(cell));
        }
        return QAccessible::accessibleInterface(m_cells[size_t(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Searches only the interfaces made so far, since a cell not yet asked for has none to
        // compare. One whose place is now past the last cell counts as no child.
        for (size_t i = 0; i < m_cells.size(); ++i)
            if (QAccessible::accessibleInterface(m_cells[i]) == child)
                return int(i) < childCount() ? int(i) : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
        const QList<QRect> rects = bar()->cellRects();
        // Cell rectangles start at y = 1, so a point on the bar's top border line hits no cell.
        for (qsizetype i = 0; i < rects.size(); ++i)
            if (rects[i].contains(local))
                return child(int(i));
        return nullptr;
    }

private:
    StatusBar* bar() const { return static_cast<StatusBar*>(widget()); }

    mutable std::vector<QAccessible::Id> m_cells;
};

QAccessibleInterface* shellInterface(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* tab = dynamic_cast<Tab*>(widget))
        return new TabAccessible(tab);
    if (auto* bar = qobject_cast<StatusBar*>(widget))
        return new StatusBarAccessible(bar);
    // The row of tabs is the scroll area's content: its parent is the strip's viewport.
    QWidget* viewport = widget->parentWidget();
    auto* strip = viewport ? qobject_cast<TabStrip*>(viewport->parentWidget()) : nullptr;
    // Having the strip as grandparent is not enough, as other widgets can sit two levels below it;
    // only the scroll area's content is the row.
    if (strip && strip->widget() == widget)
        return new TabListAccessible(widget, strip);
    return nullptr;
}

} // namespace

void installShellAccessibility()
{
    // The static's initialiser runs on the first call only, so later calls skip the installation.
    static const bool installed = [] {
        QAccessible::installFactory(shellInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
