// What the tests of the file commands start from: a temporary folder of their own and a channel
// with the file commands registered as the program registers them. Test thread only.
#pragma once

#include "host/command_channel.h"
#include "host/file_commands.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class FileCommandsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        registerFileCommands(m_channel, {QStringLiteral("olvarent")});
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    CommandReply call(CommandCall request) { return m_channel.call(std::move(request)).result(); }

    QTemporaryDir m_dir;
    CommandChannel m_channel;
};
