/*
 * Draws a flat button from a text or an icon; when both are set, the text wins in the size hint
 * and in the painting alike. The setters store their value and ask for a new layout, a repaint or
 * both, and paintEvent() then works out colours and positions from the palette, the enabled state
 * and the pointer. Measuring and painting share digitCell(), so the width reserved is the width
 * filled.
 */
#include "ui/shell/tool_button.h"

#include "drawing/palette.h"
#include "ui/shell/shell_style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int BUTTON_HEIGHT = 24;
constexpr int SIDE_PADDING = 5;
constexpr qreal RADIUS = 3;
constexpr qreal DISABLED_OPACITY = 0.4;

} // namespace

ToolButton::ToolButton(const QString& toolTip, QWidget* parent) : QAbstractButton(parent)
{
    setToolTip(toolTip);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent() reads hovered()
    // afresh and would otherwise show a stale look.
    setAttribute(Qt::WA_Hover);
    connect(&Palette::instance(), &Palette::changed, this, qOverload<>(&QWidget::update));
}

void ToolButton::setIconMaker(IconMaker maker)
{
    m_iconMaker = std::move(maker);
    updateGeometry();
    update();
}

void ToolButton::setLabel(const QString& label, int pixelSize)
{
    m_label = label;
    // Kept as the widget's font so that digitCell(), labelWidth() and paintEvent() measure and
    // draw with the same one.
    setFont(baseFont(pixelSize));
    updateGeometry();
    update();
}

void ToolButton::setMinimumButtonWidth(int width)
{
    m_minimumWidth = width;
    updateGeometry();
}

qreal ToolButton::digitCell() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = qMax(widest, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
    return widest;
}

// With 7-pixel digit cells and a percent sign of 10, both "100%" and "125%" measure 3 * 7 + 10 =
// 31, however narrow the 1 is.
qreal ToolButton::labelWidth() const
{
    const QFontMetricsF metrics(font());
    const qreal cell = digitCell();
    qreal width = 0;
    for (const QChar c : m_label)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

QSize ToolButton::sizeHint() const
{
    int content = 0;
    if (!m_label.isEmpty())
        content = int(std::ceil(labelWidth()));
    else if (m_iconMaker)
        content = m_iconMaker(Qt::black, 1.0).deviceIndependentSize().toSize().width();
    return {qMax(m_minimumWidth, content + 2 * SIDE_PADDING), BUTTON_HEIGHT};
}

void ToolButton::paintEvent(QPaintEvent*)
{
    const Palette& palette = Palette::instance();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(DISABLED_OPACITY);
    if (hovered()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), RADIUS, RADIUS);
        painter.fillPath(background, palette.color(PaletteRole::Hover));
    }
    const QColor colour = palette.color(hovered() ? PaletteRole::Text : PaletteRole::TextDim);

    if (!m_label.isEmpty()) {
        painter.setFont(font());
        painter.setPen(colour);
        const QFontMetricsF metrics(font());
        const qreal cell = digitCell();
        qreal x = (width() - labelWidth()) / 2;
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        for (const QChar c : m_label) {
            const qreal advance = c.isDigit() ? cell : metrics.horizontalAdvance(c);
            // A digit narrower than its cell is centred in it: 5 wide in a cell of 7 starts 1
            // pixel in, while x still advances by 7.
            const qreal offset = c.isDigit() ? (cell - metrics.horizontalAdvance(c)) / 2 : 0;
            painter.drawText(QPointF(x + offset, baseline), QString(c));
            x += advance;
        }
        return;
    }
    if (m_iconMaker) {
        const QPixmap icon = m_iconMaker(colour, devicePixelRatioF());
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2),
                           icon);
    }
}

void ToolButton::changeEvent(QEvent* event)
{
    // A disabled button shows the arrow: the hand would promise a click that does nothing.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::changeEvent(event);
}
