/*
 * Checks what the board tells assistive technology: the role, name and description it answers
 * with, and the events it sends on a change. The fixture puts a board view over a workspace with a
 * fake bridge and installs record as the listener, which collects the view's events in g_told.
 * Both tests walk a table of cases on one document, so each case starts from the state the one
 * before it left.
 */
#include "support/fake_bridge.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "ui/board/reader_events.h"
#include "workspace/workspace.h"

#include <QAccessible>
#include <QAccessibleEvent>

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What assistive technology was told, in order: each event's kind, for the board only.
// A std::vector: Qt 6.4 compares two empty QLists of enums with a memcmp of null pointers, which
// the sanitizer run rejects.
std::vector<QAccessible::Event> g_told;
// record is a plain function with no fixture at hand, so the board to watch is passed to it here.
const QObject* g_watched = nullptr;

void record(QAccessibleEvent* event)
{
    if (event->object() == g_watched)
        g_told.push_back(event->type());
}

// A board over a fresh project, with the test standing in for a reader.
struct BoardForReaders : testing::Test
{
    // The order matters: members are destroyed in reverse, so the view goes before the cache and
    // the workspace it was built with.
    FakeBridge host;
    Workspace workspace{host};
    ImageCache cache{16 * 1024 * 1024};
    BoardView view{workspace, cache};
    Doc* doc = workspace.newDoc();
    ReaderListener previous = nullptr;

    BoardForReaders()
    {
        view.resize(800, 600);
        // Cleared after the resize and before the listener goes in, so set-up leaves nothing in
        // the record.
        g_told.clear();
        g_watched = &view;
        previous = listenAsReader(record);
    }
    ~BoardForReaders() override
    {
        // Members are destroyed after this body, so the view's own end is no longer recorded.
        listenAsReader(previous);
        g_watched = nullptr;
    }

    QAccessibleInterface* reader() { return QAccessible::queryAccessibleInterface(&view); }
};

Item box(const char* id, double x)
{
    return Item{id, "missing", x, 0, 100, 50};
}

TEST_F(BoardForReaders, IsAGraphicNamedBoardThatSumsUpWhatItHolds)
{
    QAccessibleInterface* board = reader();
    // The lines below use the pointer, so the test must stop here when it is null.
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->role(), QAccessible::Graphic);
    EXPECT_EQ(board->text(QAccessible::Name).toStdString(), "Board");
    EXPECT_EQ(board->text(QAccessible::Description).toStdString(), "") << "no project shown yet";

    view.setDoc(doc);
    const struct
    {
        ItemList items;
        QList<QString> selected;
        double zoom;
        // The percentage is rounded: a zoom of 0.125 is 12.5 and reads as 13%.
        QString description;
    } cases[] = {
        {{}, {}, 1.0, u"images: 0, selected: 0, Zoom: 100%"_s},
        {{box("a", 0), box("b", 200)}, {u"b"_s}, 1.0, u"images: 2, selected: 1, Zoom: 100%"_s},
        {{box("a", 0), box("b", 200)},
         {u"a"_s, u"b"_s},
         0.125,
         u"images: 2, selected: 2, Zoom: 13%"_s},
        {{box("a", 0)}, {}, 3.0, u"images: 1, selected: 0, Zoom: 300%"_s},
    };
    for (const auto& [items, selected, zoom, description] : cases) {
        // Items are set before the selection, so the selected ids exist when they are selected.
        doc->setItems(items);
        doc->select(selected);
        doc->setView({0, 0, zoom});
        // The interface was fetched before the document was shown, so this also proves that its
        // answers follow the view.
        EXPECT_EQ(board->text(QAccessible::Description).toStdString(), description.toStdString());
        EXPECT_EQ(view.summary().toStdString(), description.toStdString());
    }
}

TEST_F(BoardForReaders, TellsReadersWhatChangedAndOnlyThat)
{
    using E = QAccessible::Event;
    view.setDoc(doc);
    EXPECT_EQ(g_told, std::vector<E>{QAccessible::DescriptionChanged})
        << "a project comes into view";
    doc->setItems({box("a", 0), box("b", 200)});

    // The order of the cases is part of the test: "select another one" expects no description
    // change because the count is already 1 from the case before.
    const struct
    {
        const char* change;
        std::function<void()> make;
        std::vector<E> told;
    } cases[] = {
        {"select one",
         [this] { doc->select({u"a"_s}); },
         {QAccessible::DescriptionChanged, QAccessible::SelectionWithin}},
        {"select another one", [this] { doc->select({u"b"_s}); }, {QAccessible::SelectionWithin}},
        {"select the same again", [this] { doc->select({u"b"_s}); }, {}},
        {"pan",
         [this] {
             // The description holds no position, so a pan gives readers nothing new.
             doc->setView({40, -25, 1.0});
         },
         {}},
        {"zoom within the same percent",
         [this] {
             // 100.4 rounds to 100, the percentage already told.
             doc->setView({40, -25, 1.004});
         },
         {}},
        {"zoom",
         [this] {
             // The percentage goes from 100 to 200, so the description changes.
             doc->setView({40, -25, 2.0});
         },
         {QAccessible::DescriptionChanged}},
        {"move an item",
         [this] {
             // The number of items stays 2, so the description stays the same.
             doc->setItems({box("a", 10), box("b", 200)});
         },
         {}},
        {"add an item",
         [this] {
             // The number of images goes from 2 to 3, while the selection is left alone.
             doc->setItems({box("a", 10), box("b", 200), box("c", 400)});
         },
         {QAccessible::DescriptionChanged}},
        {"clear the selection",
         [this] { doc->select({}); },
         {QAccessible::DescriptionChanged, QAccessible::SelectionWithin}},
        {"show no project", [this] { view.setDoc(nullptr); }, {QAccessible::DescriptionChanged}},
    };
    for (const auto& [change, make, told] : cases) {
        // Drops what earlier cases, and the setItems call before the table, have recorded.
        g_told.clear();
        make();
        // Vectors compare element by element, so the order of events counts as well as their
        // kinds.
        EXPECT_EQ(g_told, told) << change;
    }
    // The last case took the document away, so the description is empty again.
    EXPECT_EQ(reader()->text(QAccessible::Description).toStdString(), "");
}

} // namespace
