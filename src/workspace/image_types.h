// The MIME type an image that enters a project is stored with, from its file name and its bytes.
// Pure functions for whatever reads the file (any thread).
#pragma once

#include <QByteArray>
#include <QString>

// The type of the image format the bytes hold when they are one the program opens (PNG, JPEG, GIF,
// WebP, BMP, SVG, AVIF, ICO); empty otherwise.
QString sniffedImageMime(const QByteArray& bytes);

// The type of the image format the bytes hold when they are one the program opens (PNG, JPEG,
// GIF, WebP, BMP, SVG, AVIF, ICO), whatever the name says. Otherwise the type of the name's
// extension when the program opens that, else the type the system's MIME database finds for the
// name and bytes, else "application/octet-stream".
QString imageMimeFor(const QString& name, const QByteArray& bytes);
