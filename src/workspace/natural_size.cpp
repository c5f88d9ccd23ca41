/*
 * Fills in missing image sides one by one, so a stored 0 x 40 comes out as 300 x 40.
 */
#include "workspace/natural_size.h"

#include "workspace/decoded_image.h"

QSize withStandIn(QSize size)
{
    return {size.width() > 0 ? size.width() : STAND_IN_SIZE.width(),
            size.height() > 0 ? size.height() : STAND_IN_SIZE.height()};
}

QSize headerNaturalSize(const QByteArray& bytes)
{
    const QSize stored = imageHeaderSize(bytes);
    return stored.isValid() ? withStandIn(stored) : QSize();
}
