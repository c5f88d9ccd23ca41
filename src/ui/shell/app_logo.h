// The program's logo: a tile holding two pictures, the front one showing a sun over mountains,
// drawn from its five shapes in fixed colours. The window icon and the About dialog show it. Free
// functions; UI thread.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// Draws the logo's 1024 x 1024 view box scaled into `target`.
void paintLogo(QPainter& painter, const QRectF& target);
// The logo on a transparent square of `side` device-independent pixels, sharp for `dpr`.
QPixmap logoPixmap(int side, qreal dpr = 1.0);
// The logo as 16, 24, 32, 48, 64 and 256 px images, for the window icon.
QIcon appIcon();
