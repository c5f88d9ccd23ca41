// Whether ids are selected, most often without hashing their text: the ids of a board's items and
// those of its selection mostly share their characters, so the address of an id's characters
// tells first. Made by a document for its selection of the moment; UI thread.
#pragma once

#include <QSet>
#include <QString>

#include <vector>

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
    struct Place
    {
        const QChar* characters = nullptr;
        qsizetype length = 0;
        qsizetype slot = -1; // -1: a free place
    };
    QSet<QString> m_selection;
    std::vector<Place> m_places;
    std::size_t m_mask = 0;
};
