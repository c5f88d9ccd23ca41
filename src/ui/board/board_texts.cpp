/*
 * Words a document's item count, selection size and zoom; boardSummary() joins the single texts,
 * so its wording follows theirs.
 */
#include "ui/board/board_texts.h"

#include "model/doc.h"
#include "model/ids.h"

using namespace Qt::StringLiterals;

QString imagesText(const Doc& doc)
{
    return u"images: "_s + QString::number(doc.items().size());
}

QString selectedText(const Doc& doc)
{
    return u"selected: "_s + QString::number(doc.selection().size());
}

int zoomPercent(const View& view)
{
    // A zoom of 0.125 is 12.5 percent and gives 13.
    return int(roundHalfUp(view.zoom * 100));
}

QString zoomText(int percent)
{
    return u"Zoom: "_s + QString::number(percent) + u'%';
}

QString boardSummary(const Doc& doc)
{
    return imagesText(doc) + u", "_s + selectedText(doc) + u", "_s +
           zoomText(zoomPercent(doc.view()));
}
