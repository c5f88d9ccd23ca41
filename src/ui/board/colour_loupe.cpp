#include "ui/board/colour_loupe.h"

#include "drawing/palette.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr int MARGIN = 4;
constexpr int LENS = ColourSample::SPAN * ColourLoupe::MAGNIFICATION;
constexpr int LABEL_HEIGHT = 20;
// How far the loupe keeps from the pointer, so that it never covers the pixel being picked.
constexpr int OFFSET = 18;

QFont labelFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setStyleHint(QFont::Monospace);
    font.setFamily(QStringLiteral("monospace"));
    return font;
}

} // namespace

ColourLoupe::ColourLoupe(QWidget* board) : QWidget(board)
{
    // It shows the board and is no target of its own: presses and the wheel go to the board.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel of it is painted, so that its repaints leave the board beneath alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(LENS + 2 * MARGIN, LENS + 2 * MARGIN + LABEL_HEIGHT);
    connect(&Palette::instance(), &Palette::changed, this, qOverload<>(&QWidget::update));
    hide();
}

void ColourLoupe::setSample(ColourSample sample)
{
    if (sample.pixels == m_sample.pixels)
        return;
    m_sample = std::move(sample);
    update();
}

void ColourLoupe::follow(QPointF point)
{
    const QWidget* board = parentWidget();
    const QPoint at = point.toPoint();
    int x = at.x() + OFFSET;
    int y = at.y() + OFFSET;
    if (x + width() > board->width())
        x = at.x() - OFFSET - width();
    if (y + height() > board->height())
        y = at.y() - OFFSET - height();
    move(x, y);
}

void ColourLoupe::paintEvent(QPaintEvent*)
{
    const Palette& palette = Palette::instance();
    QPainter painter(this);
    painter.fillRect(rect(), palette.color(PaletteRole::Menu));
    painter.setPen(palette.color(PaletteRole::Border));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QRect lens(MARGIN, MARGIN, LENS, LENS);
    if (!m_sample.pixels.isNull()) {
        // Each pixel a solid square: no smoothing between them.
        painter.drawImage(lens, m_sample.pixels);
        // The picked pixel outlined in black and white, which shows on any colour.
        constexpr int HALF = ColourSample::SPAN / 2;
        const QRect centre(lens.left() + HALF * MAGNIFICATION, lens.top() + HALF * MAGNIFICATION,
                           MAGNIFICATION, MAGNIFICATION);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        painter.drawRect(centre.adjusted(-1, -1, 0, 0));
        painter.setPen(Qt::white);
        painter.drawRect(centre.adjusted(0, 0, -1, -1));
    }
    const QRect label(MARGIN, lens.bottom() + 1, LENS, height() - lens.bottom() - 1 - MARGIN / 2);
    painter.setFont(labelFont());
    painter.setPen(palette.color(PaletteRole::Text));
    painter.drawText(label, Qt::AlignCenter,
                     m_sample.centre.isValid() ? colourCode(m_sample.centre) : QString());
}
