// A saved board of three gradient PNGs side by side, written to a file for the tests that open it
// mapped, and the opening itself. Plain functions; test thread.
#pragma once

#include "board/test_images.h"
#include "model/doc.h"
#include "project/mapped_file.h"
#include "project/project_file.h"
#include "support/fake_bridge.h"
#include "workspace/workspace.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

struct GradientBoard
{
    QByteArray file;
    QStringList ids;          // the images' ids in the board's order
    QList<QByteArray> images; // their PNG bytes, in the same order
};

// Writes the board to `path`; its file's bytes and its images into `board`.
inline void writeGradientBoard(const QString& path, GradientBoard& board)
{
    Doc doc(QStringLiteral("board"));
    for (int i = 0; i < 3; ++i) {
        const Asset asset =
            makeAsset({gradientPng(300 + 40 * i, 200 + 10 * i), QStringLiteral("image/png")},
                      300 + 40 * i, 200 + 10 * i);
        doc.addAsset(asset);
    }
    ItemList items;
    for (const Asset& asset : doc.assets()) {
        items.append(Item{asset.id() + QStringLiteral("-item"), asset.id(), 400.0 * items.size(), 0,
                          asset.width(), asset.height()});
        board.ids.append(asset.id());
        board.images.append(asset.blob().bytes);
    }
    doc.setItems(items);
    board.file = encodeProject(doc);
    doc.dispose();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(board.file), board.file.size());
}

// Opens `path` through the workspace with projects mapped, as the program opens it; the active
// project, whose images must be views of the mapped file.
inline Doc* openMapped(FakeBridge& host, Workspace& workspace, const QString& path)
{
    host.mapProjects = true;
    QCoro::waitFor(workspace.openPaths({path}));
    Doc* doc = workspace.active();
    for (const Asset& asset : doc->assets())
        EXPECT_TRUE(isMappedFile(asset.blob().bytes)) << "the project was read, not mapped";
    return doc;
}
