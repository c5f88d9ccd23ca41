/*
 * Default file versioning for hosts that have none, where a checked write is a plain one, and the
 * reading of save dialog answers.
 */
#include "workspace/host_bridge.h"

#include "workspace/paths.h"

// A host that keeps no versions: nothing is ever known to have changed.
QCoro::Task<std::optional<FileStamp>> HostBridge::fileStamp(QString)
{
    co_return std::nullopt;
}

// Ignores the expected stamp, so a host that reports stamps must override this too, or changed
// files are overwritten.
QCoro::Task<CheckedWrite> HostBridge::writeFileUnlessChanged(QString path, QList<QByteArray> parts,
                                                             std::optional<FileStamp>)
{
    co_await writeFile(std::move(path), std::move(parts));
    co_return CheckedWrite{};
}

QString withProjectExtension(const QString& path)
{
    // Another extension is kept: "a.png" becomes "a.png.olvarent".
    return extOf(path) == PROJECT_EXT ? path : path + QLatin1Char('.') + PROJECT_EXT;
}

SaveAnswer saveAnswerFromButton(const QString& buttonText)
{
    if (buttonText == QLatin1String("Yes") || buttonText == QLatin1String("Save"))
        return SaveAnswer::Save;
    if (buttonText == QLatin1String("No") || buttonText == QLatin1String("Don't Save"))
        return SaveAnswer::Discard;
    // Unrecognised or empty text cancels, so it never discards changes.
    return SaveAnswer::Cancel;
}
