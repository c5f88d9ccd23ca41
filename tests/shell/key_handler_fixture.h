// The key handler over a window with a focusable widget and a text field, a workspace with one
// project of two items, and recorded shell hooks: the fixture of the key handler's tests. UI
// thread.
#pragma once

#include "model/doc.h"
#include "support/fake_bridge.h"
#include "ui/shell/key_handler.h"
#include "workspace/workspace.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <utility>

// A window with a focusable widget and a text field, a workspace with one project holding two
// items, the first one selected, and the handler with recorded shell hooks.
struct KeyHandlerTest : ::testing::Test
{
    FakeBridge bridge;
    Workspace workspace{bridge};
    Doc* doc = workspace.newDoc();
    QWidget window;
    QWidget* plain = new QWidget(&window);
    QLineEdit* field = new QLineEdit(&window);
    bool aboutOpen = false;
    int aboutOpened = 0;
    QList<Doc*> renames;
    bool picking = false;
    // The board's first say: keys it was asked about, and whether it takes them.
    QList<int> boardAsked;
    bool boardTakes = false;
    bool helpOpen = false;
    int crops = 0;
    KeyHandler handler{
        window, workspace,
        ShellActions{[this] { return aboutOpen; },
                     [this] {
                         aboutOpen = true;
                         ++aboutOpened;
                     },
                     [this] { aboutOpen = false; }, [this](Doc* d) { renames.append(d); },
                     [this] { picking = true; }, [this] { return std::exchange(picking, false); },
                     [this](const QKeyEvent& event) {
                         boardAsked.append(event.key());
                         return boardTakes;
                     },
                     [this] { return helpOpen; }, [this] { helpOpen = true; },
                     [this] { helpOpen = false; }, [this] { ++crops; }}};

    KeyHandlerTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(plain);
        layout->addWidget(field);
        plain->setFocusPolicy(Qt::StrongFocus);
        workspace.setViewport(Viewport{800, 600});
        doc->setItems({Item{QStringLiteral("a"), QStringLiteral("x"), 0, 0, 10, 10},
                       Item{QStringLiteral("b"), QStringLiteral("x"), 50, 50, 10, 10}});
        doc->select({QStringLiteral("a")});
        window.show();
        plain->setFocus();
    }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = window.focusWidget();
        QTest::keyClick(target ? target : &window, static_cast<Qt::Key>(key), modifiers);
    }

    QPointF first() const { return {doc->items().front().x, doc->items().front().y}; }
};
