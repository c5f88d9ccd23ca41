// The model of one open project: items, assets, pan and zoom, selection, modified flag and the undo
// history of the item list. Owned by the workspace; lives on the UI thread and announces every
// replacement of an observable field with a signal.
#pragma once

#include "model/asset.h"
#include "model/file_stamp.h"
#include "model/history_stack.h"
#include "model/item.h"
#include "model/item_edits.h"
#include "model/selection_index.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

inline constexpr qsizetype HISTORY_LIMIT = 200;
inline constexpr double MIN_ZOOM = 0.02;
inline constexpr double MAX_ZOOM = 32;
inline constexpr double FIT_MAX_ZOOM = 4;
inline constexpr double FIT_MARGIN = 40;

using Selection = QSet<QString>;
using AssetTable = QHash<QString, Asset>;

class Doc final : public QObject
{
    Q_OBJECT
public:
    explicit Doc(const QString& title, QObject* parent = nullptr);

    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    // Empty when the project has no file yet.
    const QString& filePath() const { return m_filePath; }
    // The version of that file the project was last read from or written to; none when the
    // project has no file or the file's identity could not be read.
    const std::optional<FileStamp>& fileStamp() const { return m_fileStamp; }
    const ItemList& items() const { return m_items; }
    const Selection& selection() const { return m_selection; }
    const View& view() const { return m_view; }
    bool dirty() const { return m_dirty; }
    const AssetTable& assets() const { return m_assets; }
    // The steps that undo and redo can take.
    qsizetype undoCount() const { return m_undoStack.count(); }
    qsizetype redoCount() const { return m_redoStack.count(); }
    // The item list an undo step leads back to, 0 being the oldest step and count - 1 the next
    // one. Rebuilt from the history's differences each time: for tests and inspection.
    ItemList undoSnapshot(qsizetype index) const { return m_undoStack.at(index); }

    ItemList selectedItems() const;
    bool isBlank() const;

    // Direct writes, for the project reader, opening and saving, renaming and pointer gestures.
    // None of them records a history step.
    void setTitle(const QString& title);
    void setFilePath(const QString& path);
    void setFileStamp(const std::optional<FileStamp>& stamp);
    void setItems(const ItemList& items);
    void setView(const View& view);
    void setDirty(bool dirty);
    void addAsset(const Asset& asset);

    // History.
    void checkpoint();
    // The history step of a change already shown (a gesture that previews before it commits):
    // `before` is the list as it was, the current items stay.
    void checkpoint(const ItemList& before);
    void edit(const std::function<ItemList(const ItemList&)>& change);
    void undo();
    void redo();
    void restore(const ItemList& list);

    // Selection; never a history step.
    void select(const QList<QString>& ids);
    void toggle(const QString& id);
    void selectAll();

    // Content edits, each one history step. Those on the selection do nothing when it is empty.
    void place(const QList<Asset>& assets, QPointF target, Viewport viewport);
    void deleteSelected();
    void duplicateSelected();
    void nudgeSelected(double dx, double dy);
    void bringToFront();
    void sendToBack();
    // Each selected image at one world unit per pixel of the part it shows, about the same
    // centre.
    void resetSize();

    // The image commands on the selection: each one history step, and none when it changes
    // nothing. The selection turns as a whole, about the centre of the bounds of its turned boxes;
    // a mirror flips each image about its own centre.
    void turnSelected(double degrees);
    void mirrorSelected(Mirror axis);
    // Opacity from 0.1 to 1, in whole percents: a value beyond them is held to them.
    void setOpacity(double opacity);
    // Each selected image's opacity by whole percents, held to 10 to 100 %.
    void stepOpacity(int percent);
    void setGrey(bool grey);
    // The whole image again, where the part that was shown stays on the board.
    void resetCrop();
    // Upright, unmirrored, uncropped, opaque and in colour.
    void resetImage();
    // Whether something is selected and every selected image shows in grey.
    bool selectedAllGrey() const;

    // View geometry; never a history step.
    QPointF toWorld(QPointF screen) const;
    void zoomAt(double factor, QPointF point);
    void setZoom(double zoom, Viewport viewport);
    void fit(Viewport viewport, bool selectionOnly = false);

    // Releases every asset's display handle and empties the asset table and the history.
    void dispose();

signals:
    void titleChanged(const QString& title);
    void filePathChanged(const QString& path);
    void fileStampChanged();
    void itemsChanged(const ItemList& items);
    void selectionChanged(const Selection& selection);
    void viewChanged(const View& view);
    void dirtyChanged(bool dirty);

private:
    void setSelection(const Selection& selection);
    // The index of the current selection, made when first asked for after it changes.
    const SelectionIndex& selectionIndex() const;
    // The selected ids that are in `list`.
    Selection selectionWithin(const ItemList& list) const;
    // One history step that replaces each selected item by `change` of it, in place in the order.
    void editEachSelected(const std::function<Item(const Item&)>& change);
    // The same, but no step at all when no item changes; `change` gives none to leave an item as
    // it is.
    void changeEachSelected(const std::function<std::optional<Item>(const Item&)>& change);
    // The same for the items at `positions` in the list, in increasing order.
    void changeAt(const std::vector<qsizetype>& positions,
                  const std::function<std::optional<Item>(const Item&)>& change);
    // Where the selected items are in the list, in increasing order.
    std::vector<qsizetype> selectedPositions() const;
    // One history step that puts the selected items after (or before) the others.
    void restackSelected(bool selectedOnTop);

    QString m_id;
    QString m_title;
    QString m_filePath;
    std::optional<FileStamp> m_fileStamp;
    ItemList m_items;
    Selection m_selection;
    mutable std::optional<SelectionIndex> m_selectionIndex;
    View m_view;
    bool m_dirty = false;
    AssetTable m_assets;
    HistoryStack m_undoStack;
    HistoryStack m_redoStack;
};
