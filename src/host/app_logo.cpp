/*
 * Builds a new QIcon from one embedded icon on each call.
 */
#include "host/app_logo.h"

QIcon appIcon()
{
    // The leading colon names a Qt resource, not a disk file.
    return QIcon(QStringLiteral(":/olvarent/olvarent.ico"));
}
