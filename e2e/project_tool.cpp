// Writes and reads project files for the end-to-end suite through the program's own project code:
//   project_tool make <out.olvarent> <title> <image> <x> <y> <w> <h>
//       a project showing one PNG image as one item at the given world rectangle, view at origin;
//   project_tool dump <file.olvarent>
//       the file's title, items (every field the program's item table names) and stored images
//       as JSON on stdout (exit status 1 and the reader's message on stderr when the file is
//       refused);
//   project_tool record <file.record>
//       a recovery record read by the program's own reader: its title, file path, where each
//       image's bytes are kept, and its project header's items, as JSON on stdout (exit status 1
//       when the record is refused).
#include "model/app_error.h"
#include "model/asset.h"
#include "model/item_fields.h"
#include "project/project_file.h"
#include "recovery/plain_file.h"
#include "recovery/recovery_record.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

int make(const QStringList& args)
{
    const QByteArray bytes = readAll(args[3]);
    const Asset asset =
        makeAsset(Blob{bytes, QStringLiteral("image/png")}, args[6].toDouble(), args[7].toDouble());
    ProjectSnapshot snapshot;
    snapshot.title = args[2];
    snapshot.items = {Item{QStringLiteral("item-1"), asset.id(), args[4].toDouble(),
                           args[5].toDouble(), args[6].toDouble(), args[7].toDouble()}};
    snapshot.assets = {asset};
    QFile out(args[1]);
    if (!out.open(QIODevice::WriteOnly) || out.write(encodeProject(snapshot)) < 0)
        throw AppError(QStringLiteral("cannot write %1").arg(args[1]));
    return 0;
}

int dump(const QString& path)
{
    const ProjectContent content = readProject(readAll(path), QString());
    QJsonArray items;
    for (const Item& item : content.items) {
        QJsonObject entry;
        forEachItemField([&](const auto& field, std::size_t) {
            entry.insert(QString::fromLatin1(field.name.data(), qsizetype(field.name.size())),
                         item.*field.member);
        });
        items.append(entry);
    }
    QJsonArray images;
    for (const StoredImage& image : content.images) {
        const QByteArray digest =
            QCryptographicHash::hash(image.blob.bytes, QCryptographicHash::Sha256).toHex();
        images.append(QJsonObject{{QStringLiteral("id"), image.id},
                                  {QStringLiteral("type"), image.blob.type},
                                  {QStringLiteral("sha256"), QString::fromLatin1(digest)},
                                  {QStringLiteral("width"), image.width},
                                  {QStringLiteral("height"), image.height}});
    }
    const QJsonObject root{{QStringLiteral("title"), content.title},
                           {QStringLiteral("items"), items},
                           {QStringLiteral("images"), images}};
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

int record(const QString& path)
{
    // Read as the program reads it: a link or a pipe in the folder is refused, never waited on.
    const std::optional<QByteArray> bytes = readPlainFile(path, RECORD_LIMIT);
    if (!bytes)
        throw AppError(QStringLiteral("cannot read %1 as a record").arg(path));
    const RecoveryRecord record = decodeRecord(*bytes);
    QJsonArray sources;
    for (const ImageSource& source : record.sources) {
        QJsonObject entry{{QStringLiteral("length"), double(source.length)}};
        if (source.storeKey.isEmpty()) {
            entry.insert(QStringLiteral("fileOffset"), double(source.fileOffset));
            if (!source.fileDigest.isEmpty())
                entry.insert(QStringLiteral("digest"), QString::fromLatin1(source.fileDigest));
        } else {
            entry.insert(QStringLiteral("store"), QString::fromLatin1(source.storeKey));
        }
        sources.append(entry);
    }
    // The header is the project file's first part: its JSON follows the 16-byte prefix.
    if (record.projectHeader.size() < HEADER_SIZE)
        throw AppError(QStringLiteral("the record's project header is cut short"));
    const QJsonDocument header = QJsonDocument::fromJson(record.projectHeader.sliced(HEADER_SIZE));
    const QJsonObject root{
        {QStringLiteral("title"), record.title},
        {QStringLiteral("filePath"), record.filePath},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("items"), header.object().value(QStringLiteral("items"))}};
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 8 && args[0] == QLatin1String("make"))
            return make(args);
        if (args.size() == 2 && args[0] == QLatin1String("dump"))
            return dump(args[1]);
        if (args.size() == 2 && args[0] == QLatin1String("record"))
            return record(args[1]);
    } catch (const AppError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::fputs("usage: project_tool make <out> <title> <image> <x> <y> <w> <h>\n"
               "       project_tool dump <file>\n"
               "       project_tool record <file.record>\n",
               stderr);
    return 2;
}
