// Shared set-up for workspace tests: a workspace over a fake host, real image bytes and a way to
// run a coroutine to its end.
#pragma once

#include "support/fake_bridge.h"
#include "workspace/workspace.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>

#include <gtest/gtest.h>

inline QByteArray imageBytes(int w, int h, const char* format, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct WorkspaceTest : testing::Test
{
    FakeBridge host;
    Workspace workspace{host};
    Doc* first = workspace.newDoc();

    ~WorkspaceTest() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList titles() const
    {
        QStringList out;
        for (const Doc* doc : workspace.docs())
            out.append(doc->title());
        return out;
    }
};
