// A board view of 800 x 600 over a workspace with one fresh project, the one shown, and the
// in-memory host: what most board tests draw on and press. Base of their fixtures; test thread.
#pragma once

#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QImage>
#include <QSizeF>

#include <gtest/gtest.h>

struct BoardFixture : testing::Test
{
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache{64 * 1024 * 1024};
    BoardView view{workspace, cache};
    Doc* doc = workspace.newDoc();

    BoardFixture()
    {
        view.resize(800, 600);
        view.setDoc(doc);
    }

    // The board as drawn on screen, in device pixels.
    QImage grab()
    {
        const qreal ratio = view.devicePixelRatioF();
        QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        view.render(&image);
        return image;
    }
};
