/*
 * Makes a label behave as a link: entering and leaving toggle the font's underline, and a left
 * press arms a flag that the release consumes before running the callback given at construction.
 */
#include "ui/shell/about_link.h"

#include <QMouseEvent>

#include <utility>

AboutLink::AboutLink(const QString& text, const QString& address, std::function<void()> activate,
                     QWidget* parent)
    : QLabel(text, parent), m_address(address), m_activate(std::move(activate))
{
    setCursor(Qt::PointingHandCursor);
}

void AboutLink::enterEvent(QEnterEvent*)
{
    setUnderlined(true);
}

void AboutLink::leaveEvent(QEvent*)
{
    setUnderlined(false);
}

void AboutLink::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void AboutLink::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // The exchange disarms on every release, so letting go outside the label cancels the click.
    if (std::exchange(m_pressed, false) && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        m_activate();
}

void AboutLink::setUnderlined(bool underlined)
{
    QFont f = font();
    f.setUnderline(underlined);
    setFont(f);
}
