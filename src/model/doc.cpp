/*
 * Holds a document's state and its undo history. Setters store a value and signal it, most of them
 * only when it differs. Edits run through edit(), which records the current list with checkpoint()
 * before setItems() replaces it. undo() and redo() move whole lists between two stacks and hand
 * the result to restore(), which also trims the selection. Membership tests share a selection
 * index that is built on demand and discarded when the selection changes.
 */
#include "model/doc.h"

#include "model/ids.h"

#include <vector>

Doc::Doc(const QString& title, QObject* parent) : QObject(parent), m_id(newId()), m_title(title) {}

ItemList Doc::selectedItems() const
{
    ItemList selected;
    if (m_selection.isEmpty())
        return selected;
    const SelectionIndex& index = selectionIndex();
    for (const Item& item : m_items) {
        if (index.contains(item.id))
            selected.append(item);
    }
    return selected;
}

const SelectionIndex& Doc::selectionIndex() const
{
    // Built on first use after a selection change, so several lookups on one selection pay for a
    // single build.
    if (!m_selectionIndex)
        m_selectionIndex.emplace(m_selection);
    return *m_selectionIndex;
}

bool Doc::isBlank() const
{
    return !m_dirty && m_filePath.isEmpty() && m_items.isEmpty();
}

void Doc::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void Doc::setFilePath(const QString& path)
{
    if (path == m_filePath)
        return;
    m_filePath = path;
    emit filePathChanged(m_filePath);
}

void Doc::setFileStamp(const std::optional<FileStamp>& stamp)
{
    if (stamp == m_fileStamp)
        return;
    m_fileStamp = stamp;
    emit fileStampChanged();
}

void Doc::setItems(const ItemList& items)
{
    // Unlike the other setters there is no equality test, so itemsChanged fires even for an equal
    // list.
    m_items = items;
    emit itemsChanged(m_items);
}

void Doc::setView(const View& view)
{
    if (view == m_view)
        return;
    m_view = view;
    emit viewChanged(m_view);
}

void Doc::setDirty(bool dirty)
{
    if (dirty == m_dirty)
        return;
    m_dirty = dirty;
    emit dirtyChanged(m_dirty);
}

void Doc::setSelection(const Selection& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    // Must go before the signal, or a listener that asks for selected items would be answered from
    // the old selection.
    m_selectionIndex.reset();
    emit selectionChanged(m_selection);
}

void Doc::addAsset(const Asset& asset)
{
    m_assets.insert(asset.id(), asset);
}

void Doc::checkpoint()
{
    checkpoint(m_items);
}

void Doc::checkpoint(const ItemList& before)
{
    m_undoStack.push(before);
    // With 200 steps held, the next push makes 201 and the oldest one goes.
    while (m_undoStack.count() > HISTORY_LIMIT)
        m_undoStack.dropOldest();
    m_redoStack.clear();
    setDirty(true);
}

void Doc::edit(const std::function<ItemList(const ItemList&)>& change)
{
    // The step is taken first, while m_items is still the list that undo must bring back.
    checkpoint();
    setItems(change(m_items));
}

void Doc::undo()
{
    if (m_undoStack.isEmpty())
        return;
    const ItemList snapshot = m_undoStack.pop();
    // Pushed directly, since checkpoint() would clear the redo stack that this step has to join.
    m_redoStack.push(m_items);
    restore(snapshot);
}

void Doc::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const ItemList snapshot = m_redoStack.pop();
    m_undoStack.push(m_items);
    restore(snapshot);
}

void Doc::restore(const ItemList& list)
{
    setItems(list);
    // selectionWithin() still reads the old selection and its index here; ids that the restored
    // list lacks drop out.
    setSelection(selectionWithin(list));
    setDirty(true);
}

Selection Doc::selectionWithin(const ItemList& list) const
{
    if (m_selection.isEmpty())
        return {};
    // Most often every selected id is still there, each found by the address of its characters:
    // the selection stays as it is, without a new set of as many ids.
    const SelectionIndex& index = selectionIndex();
    std::vector<bool> found(std::size_t(index.size()));
    qsizetype distinct = 0;
    for (const Item& item : list) {
        const qsizetype slot = index.sharedSlot(item.id);
        // The found marks keep an id that occurs twice in the list from counting twice, which
        // could hide a missing one.
        if (slot >= 0 && !found[std::size_t(slot)]) {
            found[std::size_t(slot)] = true;
            ++distinct;
        }
    }
    if (distinct == index.size())
        return m_selection;
    Selection kept;
    for (const Item& item : list) {
        if (index.contains(item.id))
            kept.insert(item.id);
    }
    return kept;
}

void Doc::select(const QList<QString>& ids)
{
    setSelection(Selection(ids.begin(), ids.end()));
}

void Doc::toggle(const QString& id)
{
    Selection next = m_selection;
    // remove() returns false when the id was not selected, and only then is it inserted.
    if (!next.remove(id))
        next.insert(id);
    setSelection(next);
}

void Doc::selectAll()
{
    Selection all;
    all.reserve(m_items.size());
    for (const Item& item : m_items)
        all.insert(item.id);
    setSelection(all);
}

void Doc::dispose()
{
    // Handles go back to the store before the table that names them is emptied.
    for (const Asset& asset : std::as_const(m_assets))
        BlobStore::instance().release(asset.url());
    m_assets.clear();
    m_undoStack.clear();
    m_redoStack.clear();
}
