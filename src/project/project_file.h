// Reading and writing Olvarent project files: an 8-byte magic, the format version and the JSON
// header's length (little-endian 32-bit), the compact UTF-8 JSON header, then every stored image's
// bytes back to back. Pure functions over memory. Snapshots are taken and documents are built on
// the UI thread; encoding and reading a file's bytes may run on any thread.
#pragma once

#include "model/asset.h"
#include "model/item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Doc;

inline constexpr char PROJECT_MAGIC[] = "OLVARENT";
inline constexpr quint32 FORMAT_VERSION = 1;
inline constexpr qsizetype HEADER_SIZE = 16;
// The longest first part (HEADER_SIZE and the JSON header) that readers of the header alone take
// into memory: a header this long holds millions of items (a million take about 76 MB); one longer
// is refused rather than read, since its length is only a number in the file.
inline constexpr qint64 HEADER_READ_LIMIT = qint64(256) << 20;

// What a project file stores of a document, taken at one moment; shares every byte with it.
struct ProjectSnapshot
{
    QString title;
    View view;
    ItemList items;
    // The assets the items show, in the order of their first use; assets no item uses are left out.
    QList<Asset> assets;
};

// An image stored in a project file, not yet entered in a document.
struct StoredImage
{
    QString id;
    Blob blob;
    double width = 0;
    double height = 0;
};

// The content of a project file, read but not yet made into a document.
struct ProjectContent
{
    QString title;
    std::optional<View> view;
    // Only items whose asset is stored; in file order.
    ItemList items;
    // One per distinct id, the last record of an id winning, in file order of their first record.
    QList<StoredImage> images;
};

// Where one stored image's bytes lie in a project file.
struct ByteRange
{
    qsizetype start = 0;
    qsizetype length = 0;
};

// A project file's header read without its images' bytes: the content with every image's bytes
// left empty, where those bytes are in the file (one place per image, in the same order), the
// format version and the size of the file's first part (the 16 bytes and the JSON header).
struct ProjectIndex
{
    ProjectContent content;
    QList<ByteRange> places;
    quint32 formatVersion = 0;
    qint64 headerSize = 0;
};

ProjectSnapshot snapshotProject(const Doc& doc);
// The file's bytes as parts that follow one another: the 16-byte header with the JSON header,
// then each stored image's bytes, shared with the snapshot instead of copied. Saving writes these
// parts as they are, so a large project is never copied into a second buffer.
QList<QByteArray> encodeProjectParts(const ProjectSnapshot& snapshot);
// An item's record as the file's header stores it: a JSON object with every required field and
// the others only where they differ from their fallback.
void appendItemJson(QByteArray& out, const Item& item);
// The same bytes joined into one buffer.
QByteArray encodeProject(const ProjectSnapshot& snapshot);
QByteArray encodeProject(const Doc& doc);

// Reads a whole project file. The title is `name`, else the stored title, else "Project". The
// images' bytes share the file buffer's memory instead of copying it. Throws AppError with the
// message the user is shown.
ProjectContent readProject(const QByteArray& file, const QString& name);
// How many bytes the file's first part takes, from its first HEADER_SIZE bytes (`prefix`) and
// the file's size: what a reader of the header alone reads. Throws AppError as readProject does.
qint64 projectHeaderSize(QByteArrayView prefix, qint64 fileSize);
// Reads a project file's header (`head`: at least its first projectHeaderSize bytes) of a file of
// `fileSize` bytes, checking everything readProject checks but the images' bytes, which it does
// not need. Throws AppError as readProject does.
ProjectIndex readProjectIndex(QByteArrayView head, qint64 fileSize, const QString& name);
// A new document for read content: not modified, no path, nothing selected, empty history.
std::unique_ptr<Doc> makeProjectDoc(const ProjectContent& content);
std::unique_ptr<Doc> decodeProject(const QByteArray& file, const QString& name);
