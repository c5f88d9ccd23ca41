// The colour picker's magnifier: the board's pixels around the pointer enlarged, the middle one
// outlined, and the colour's code below them. A child of the board view that follows the pointer
// while the board picks a colour; UI thread.
#pragma once

#include "ui/board/colour_sample.h"

#include <QWidget>

class ColourLoupe final : public QWidget
{
    Q_OBJECT
public:
    // How many screen pixels each sampled pixel is drawn as.
    static constexpr int MAGNIFICATION = 10;

    explicit ColourLoupe(QWidget* board);

    const ColourSample& sample() const { return m_sample; }
    void setSample(ColourSample sample);
    // Places the loupe beside the point, on whichever side keeps it inside the board.
    void follow(QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourSample m_sample;
};
