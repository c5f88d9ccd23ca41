#include "model/doc.h"

#include "model/ids.h"

Doc::Doc(const QString& title, QObject* parent) : QObject(parent), m_id(newId()), m_title(title) {}

ItemList Doc::selectedItems() const
{
    ItemList selected;
    if (m_selection.isEmpty())
        return selected;
    for (const Item& item : m_items) {
        if (m_selection.contains(item.id))
            selected.append(item);
    }
    return selected;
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

void Doc::setItems(const ItemList& items)
{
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
    emit selectionChanged(m_selection);
}

void Doc::addAsset(const Asset& asset)
{
    m_assets.insert(asset.id(), asset);
}

void Doc::checkpoint()
{
    m_undoStack.push(m_items);
    while (m_undoStack.count() > HISTORY_LIMIT)
        m_undoStack.dropOldest();
    m_redoStack.clear();
    setDirty(true);
}

void Doc::edit(const std::function<ItemList(const ItemList&)>& change)
{
    checkpoint();
    setItems(change(m_items));
}

void Doc::undo()
{
    if (m_undoStack.isEmpty())
        return;
    const ItemList snapshot = m_undoStack.pop();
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
    Selection kept;
    if (!m_selection.isEmpty()) {
        for (const Item& item : list) {
            if (m_selection.contains(item.id))
                kept.insert(item.id);
        }
    }
    setSelection(kept);
    setDirty(true);
}

void Doc::select(const QList<QString>& ids)
{
    setSelection(Selection(ids.begin(), ids.end()));
}

void Doc::toggle(const QString& id)
{
    Selection next = m_selection;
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
    for (const Asset& asset : std::as_const(m_assets))
        BlobStore::instance().release(asset.url());
    m_assets.clear();
    m_undoStack.clear();
    m_redoStack.clear();
}
