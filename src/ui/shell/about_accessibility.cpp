/*
 * Gives Qt's accessibility layer special interfaces for the about dialog, its links and widgets
 * marked as hidden. Once the factory is installed, Qt calls it with a class name and an object
 * when it needs an interface; a null answer leaves the object to other factories. The hidden mark
 * travels as a dynamic property on the widget, set by one function and read in the factory.
 */
#include "ui/shell/about_accessibility.h"

#include "ui/shell/about_dialog.h"
#include "ui/shell/about_link.h"

#include <QAccessibleWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr char HIDDEN_FROM_READERS[] = "olvarentHiddenFromReaders";

// The dialog's area for a reader is its box: a reader that outlines or explores what it reads
// stays on the box, off the veil.
class AboutDialogAccessible final : public QAccessibleWidget
{
public:
    explicit AboutDialogAccessible(AboutDialog* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {}

    QRect rect() const override
    {
        const auto* dialog = static_cast<const AboutDialog*>(widget());
        const QRect box = dialog->boxRect();
        // Only the corner is mapped to the screen; the size carries over unchanged.
        return QRect(dialog->mapToGlobal(box.topLeft()), box.size());
    }
};

class AboutLinkAccessible final : public QAccessibleWidget
{
public:
    explicit AboutLinkAccessible(AboutLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return link()->text();
        case QAccessible::Description:
        case QAccessible::Value:
            return link()->address();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override
    {
        // The press action offered here is the one doAction handles itself; the two have to stay
        // in step.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            link()->activate();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    const AboutLink* link() const { return static_cast<const AboutLink*>(widget()); }
};

class HiddenAccessible final : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return QString(); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

QAccessibleInterface* aboutInterface(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Tested before the class names, so a marked dialog or link is hidden as well.
    if (widget->property(HIDDEN_FROM_READERS).toBool())
        return new HiddenAccessible(widget);
    // Qt also tries the names of base classes, so a subclass gets here too. The matching name is
    // what makes the cast valid.
    if (className == u"AboutDialog"_s)
        return new AboutDialogAccessible(static_cast<AboutDialog*>(widget));
    if (className == u"AboutLink"_s)
        return new AboutLinkAccessible(static_cast<AboutLink*>(widget));
    return nullptr;
}

} // namespace

void hideFromReaders(QWidget* widget)
{
    // Qt keeps the interface it has made for an object, so the mark has to be set before one is
    // first asked for.
    widget->setProperty(HIDDEN_FROM_READERS, true);
}

void installAboutAccessibility()
{
    // The static's initialiser runs once, however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(aboutInterface);
        return true;
    }();
    Q_UNUSED(installed);
}
