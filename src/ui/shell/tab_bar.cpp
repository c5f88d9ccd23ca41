/*
 * Lays the tab strip and toolbar in one row over a painted background; rename calls go straight to
 * the strip, which holds that state and whose signal is passed on.
 */
#include "ui/shell/tab_bar.h"

#include "drawing/palette.h"
#include "ui/shell/tab_strip.h"
#include "ui/shell/toolbar.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int BAR_HEIGHT = 32;

} // namespace

TabBar::TabBar(Workspace& workspace, QWidget* parent)
    : QWidget(parent), m_strip(new TabStrip(workspace, this)),
      m_toolbar(new Toolbar(workspace, this))
{
    setObjectName(QStringLiteral("tabBar"));
    setFixedHeight(BAR_HEIGHT);
    auto* layout = new QHBoxLayout(this);
    // The last pixel row is the bottom border.
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(0);
    // The strip's size policy ignores its width hint, so the stretch gives it whatever the toolbar
    // leaves.
    layout->addWidget(m_strip, 1);
    layout->addWidget(m_toolbar);
    connect(m_strip, &TabStrip::renamingChanged, this, &TabBar::renamingChanged);
    connect(&Palette::instance(), &Palette::changed, this, qOverload<>(&QWidget::update));
}

const QString& TabBar::renaming() const
{
    return m_strip->renaming();
}

void TabBar::startRename(Doc* doc)
{
    m_strip->startRename(doc);
}

void TabBar::finishRename(Doc* doc, const QString& text, bool commit)
{
    // A blank or unchanged title ends the rename without marking the project modified.
    m_strip->finishRename(doc, text, commit);
}

void TabBar::paintEvent(QPaintEvent*)
{
    const Palette& palette = Palette::instance();
    QPainter painter(this);
    painter.fillRect(rect(), palette.color(PaletteRole::Tabbar));
    // At height 32 this is row 31, which the layout's bottom margin keeps clear of both children.
    painter.fillRect(0, height() - 1, width(), 1, palette.color(PaletteRole::Line));
}
