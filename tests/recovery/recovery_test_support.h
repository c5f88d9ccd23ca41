// Shared set-up for the recovery tests: a recovery folder of its own per test, images made of
// plain bytes (the store never decodes them), copies of projects built from them, and the folder's
// contents as the tests look at them. Plain functions; the test thread.
#pragma once

#include "model/asset.h"
#include "recovery/recovery_store.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline Asset imageAsset(const char* id, const QByteArray& bytes)
{
    return makeAsset(Blob{bytes, QStringLiteral("image/png")}, 40, 30, QString::fromLatin1(id));
}

// Bytes that differ from those of every other seed.
inline QByteArray payload(char seed, qsizetype size)
{
    QByteArray bytes(size, seed);
    for (qsizetype i = 0; i < size; i += 97)
        bytes[i] = char(i * 31 + seed);
    return bytes;
}

// A project showing each asset once, side by side.
inline RecoveryCopy copyOf(const QString& docId, const QString& title, const QList<Asset>& assets,
                           const QString& filePath = {})
{
    ProjectSnapshot snapshot;
    snapshot.title = title;
    snapshot.view = View{12.5, -3, 0.5};
    for (qsizetype i = 0; i < assets.size(); ++i) {
        snapshot.items.append(
            Item{QStringLiteral("item%1").arg(i), assets[i].id(), 50.0 * double(i), 20, 40, 30});
    }
    snapshot.assets = assets;
    return RecoveryCopy{docId, filePath, snapshot, std::nullopt, std::nullopt};
}

inline QStringList entriesIn(const QString& folder)
{
    return QDir(folder + QStringLiteral("/images")).entryList(QDir::Files, QDir::Name);
}

// Every record of every run under the folder, as paths relative to its sessions folder.
inline QStringList recordsUnder(const QString& folder)
{
    const QDir sessions(folder + QStringLiteral("/sessions"));
    QStringList records;
    for (const QString& run : sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString& name :
             QDir(sessions.filePath(run))
                 .entryList({QStringLiteral("*.record")}, QDir::Files, QDir::Name))
            records.append(run + QLatin1Char('/') + name);
    }
    return records;
}

inline QStringList runsUnder(const QString& folder)
{
    return QDir(folder + QStringLiteral("/sessions"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}
