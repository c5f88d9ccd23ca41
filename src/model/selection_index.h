// Whether ids are selected, most often without hashing their text: the ids of a board's items and
// those of its selection mostly share their characters, so the address of an id's characters
// tells first. Made by a document for its selection of the moment; UI thread.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <utility>

class SelectionIndex final
{
public:
    explicit SelectionIndex(const QSet<QString>& selection);

    bool contains(const QString& id) const;
    // The position of an id among the selection's ids when it shares their characters, else -1
    // (it may still be selected: see contains).
    qsizetype sharedSlot(const QString& id) const;
    qsizetype size() const { return m_selection.size(); }

private:
    using Characters = std::pair<const QChar*, qsizetype>;
    QSet<QString> m_selection;
    QHash<Characters, qsizetype> m_slots;
};
