// How olvarent-tool's commands split their arguments into file operands and flags. A plain value
// and a free function; the tool's main thread.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

struct ToolArguments
{
    // The arguments that are no flag, in their order.
    QStringList operands;
    QSet<QString> flags;
};

// Takes every argument that begins with "-" (but "-" alone, which names a file) as a flag, up to a
// "--", after which all are operands; the same flag twice counts once. Throws UsageError for a
// flag outside `known`, and when the operands are fewer than `least` or more than `most` (-1: no
// upper bound).
ToolArguments parseToolArguments(const QStringList& arguments, const QStringList& known,
                                 qsizetype least, qsizetype most);
