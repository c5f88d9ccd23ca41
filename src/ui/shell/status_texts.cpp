/*
 * Builds the status bar's strings from the workspace and a project, keeping no state of its own.
 * The pointer position and the item size go through one rounding helper, so they round alike. The
 * other functions return raw text and displayedText turns it into what is drawn, so the two can
 * differ in spacing.
 */
#include "ui/shell/status_texts.h"

#include "model/doc.h"
#include "model/ids.h"
#include "workspace/workspace.h"

using namespace Qt::StringLiterals;

namespace {

const QString TIMES = u" \u00D7 "_s;

} // namespace

QString roundedText(double value)
{
    // Adding zero turns a negative zero into a positive one.
    return QString::number(static_cast<qint64>(roundHalfUp(value) + 0.0));
}

QString pointerText(const std::optional<QPointF>& pointer)
{
    if (!pointer)
        return {};
    return u"X: "_s + roundedText(pointer->x()) + u"    Y: "_s + roundedText(pointer->y());
}

QString selectionInfo(const Doc* doc)
{
    if (!doc)
        return {};
    const ItemList selected = doc->selectedItems();
    if (selected.size() != 1)
        return {};
    const Item& item = selected.front();
    QString text = roundedText(item.w) + TIMES + roundedText(item.h);
    // An image that is not found only leaves out the bracketed part. An item of 200.5 by 100 then
    // gives "201 × 100".
    const auto asset = doc->assets().constFind(item.assetId);
    if (asset != doc->assets().cend())
        text += u"  (original "_s + QString::number(static_cast<qint64>(asset->width())) + TIMES +
                QString::number(static_cast<qint64>(asset->height())) + u')';
    return text;
}

QString countsText(const Doc& doc)
{
    return imagesText(doc) + u"\u00A0\u00A0\u00A0"_s + selectedText(doc);
}

QString messageText(const Workspace& workspace, const Doc& doc)
{
    if (!workspace.notice().isEmpty())
        return workspace.notice();
    if (!doc.filePath().isEmpty())
        return doc.filePath();
    return u"Unsaved project"_s;
}

QString savedStateText(const Doc& doc)
{
    return doc.dirty() ? u"Modified"_s : u"Saved"_s;
}

QString displayedText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    // Set only by an ordinary space; a non-breaking one clears it. Two ordinary spaces, a
    // non-breaking one and another ordinary one therefore come out as three.
    bool afterSpace = false;
    for (const QChar c : text) {
        if (c == u' ') {
            if (!afterSpace)
                shown += c;
            afterSpace = true;
            continue;
        }
        afterSpace = false;
        shown += c == QChar(0x00A0) ? QChar(u' ') : c;
    }
    return shown;
}
