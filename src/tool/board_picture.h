// Drawing a project's whole board into an image for render and thumbnail, with the board's own
// drawing code (item_drawing.h): each image read from the file and decoded once, straight to the
// level it is drawn at, the decodes side by side on every core. A free function; the tool's main
// thread, its decoders on the global thread pool (which read the file one at a time).
#pragma once

#include "tool/board_frame.h"
#include "tool/indexed_project.h"

#include <QImage>
#include <QList>

#include <optional>

// Decoded pixels held at once while a picture is drawn. A board whose items need more is drawn in
// runs of items, each with the images of its own items only, so that many large images stacked on
// one another cost time rather than memory.
inline constexpr qint64 DECODED_BUDGET = qint64(1) << 30;
// The most bytes read at the start of a JPEG to find its preview: an EXIF block is at most 64 KiB,
// and only a JFIF marker comes before it.
inline constexpr qint64 PREVIEW_HEAD = qint64(68) << 10;

struct PictureRequest
{
    BoardFrame frame;
    // Nothing behind the items instead of the palette's board colour.
    bool transparent = false;
    // Per image of the project's content, whether it is read and drawn; the items of an image that
    // is not show the board's placeholder. None: every image is.
    std::optional<QList<bool>> drawn;
    qint64 decodedBudget = DECODED_BUDGET;
    // A JPEG is drawn from the preview in its EXIF block where that is as large as its items: the
    // head of its bytes is read first, the rest only when the preview does not serve.
    bool fromPreviews = false;
};

// The board as the window draws it at the frame's view, without its grid, outlines, handles or
// hint, in the palette version in force. Premultiplied 32-bit pixels. Throws AppError
// ("PATH: reason") when an image's bytes cannot be read; an image that does not decode is drawn
// as the window draws it (its shadow alone). Each image's bytes are read while it is decoded and
// dropped after. `drawnImages`, when given, is set per image of the content to whether the picture
// shows its pixels.
QImage drawBoardPicture(IndexedProject& project, const PictureRequest& request,
                        QList<bool>* drawnImages = nullptr);
