// Images whose bytes were lost with the mapped project file they were opened from (another program
// changed the file before the program could copy it), and what the user is told of them. Pure
// functions over assets; any thread.
#pragma once

#include "model/asset.h"

#include <QList>
#include <QString>
#include <QStringList>

// The assets' bytes, as mappedBytesIntact takes them.
QList<QByteArray> imageBytes(const QList<Asset>& assets);
// The ids of the assets whose bytes were lost, in the order given.
QStringList lostImageIds(const QList<Asset>& assets);
// "N images of "<title>" were lost when another program changed its file: <id>, <id>, ..." with the
// first few ids; no full stop.
QString lostImagesText(const QString& title, const QStringList& ids);
// Throws the AppError a refused save shows when any of the assets' bytes are known to be lost.
void refuseLostImages(const QString& title, const QList<Asset>& assets);
