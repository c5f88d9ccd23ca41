/*
 * Builds a row of buttons from the command table and keeps their state in step with the workspace.
 * A click goes to runCommand() with the button's command; the theme and About clicks leave as
 * signals for the owner to handle. Changes come back the other way: the busy flag, the active
 * project and its items lead to showEnabled(), and the active project's view leads to showZoom().
 * followActive() moves the per-project connections when another project becomes active.
 */
#include "ui/shell/toolbar.h"

#include "drawing/palette.h"
#include "ui/shell/icons.h"
#include "ui/shell/view_commands.h"
#include "workspace/commands.h"
#include "workspace/workspace.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int SIDE_PADDING = 8;
constexpr int ITEM_GAP = 2;
constexpr int SEPARATOR_MARGIN = 6;
constexpr int SEPARATOR_HEIGHT = 16;
constexpr int ZOOM_MIN_WIDTH = 48;
constexpr int ZOOM_FONT_PX = 12;

const QString FOLDER = QStringLiteral("<path d=\"M1.5 3.5h4l1.5 1.5h7v8h-12.5z\"/>");
const QString FLOPPY =
    QStringLiteral("<path d=\"M2.5 2.5h9l2 2v9h-11z M5 2.5v3.5h5v-3.5 M5 13.5v-4h6v4\"/>");
const QString MINUS = QStringLiteral("<path d=\"M3.5 8h9\"/>");
const QString PLUS = QStringLiteral("<path d=\"M3.5 8h9M8 3.5v9\"/>");
const QString CORNERS = QStringLiteral("<path d=\"M2 6v-4h4M10 2h4v4M14 10v4h-4M6 14h-4v-4\"/>");
const QString INFO =
    QStringLiteral("<circle cx=\"8\" cy=\"8\" r=\"6.2\"/><path d=\"M8 7.2v4M8 4.8v.1\"/>");

class Separator final : public QWidget
{
public:
    explicit Separator(QWidget* parent) : QWidget(parent)
    {
        // A one-pixel line with its margins: 6 + 1 + 6 = 13 pixels wide, the line itself at x = 6.
        setFixedSize(2 * SEPARATOR_MARGIN + 1, SEPARATOR_HEIGHT);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(SEPARATOR_MARGIN, 0, 1, height(),
                         Palette::instance().color(PaletteRole::Line));
    }
};

} // namespace

Toolbar::Toolbar(Workspace& workspace, QWidget* parent) : QWidget(parent), m_workspace(workspace)
{
    setObjectName(QStringLiteral("toolbar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SIDE_PADDING, 0, SIDE_PADDING, 0);
    layout->setSpacing(ITEM_GAP);

    m_hooks.openAbout = [this] { emit aboutClicked(); };
    addCommand(Command::Open, FOLDER);
    // The button never saves as: a project without a file asks for a path by itself.
    const QString saveTip =
        commandTip(Command::Save) + QStringLiteral(" \u00b7 ") + commandTip(Command::SaveAs);
    m_save = addCommand(Command::Save, FLOPPY, saveTip);
    addSeparator();
    addCommand(Command::ZoomOut, MINUS);
    // No icon body, so the button gets no icon maker and shows the label that showZoom() sets.
    m_zoom = addCommand(Command::ActualSize, {});
    // With 5 pixels of padding at each side, a label up to 38 pixels wide leaves the button at 48,
    // so zooming does not shift its neighbours.
    m_zoom->setMinimumButtonWidth(ZOOM_MIN_WIDTH);
    addCommand(Command::ZoomIn, PLUS);
    addCommand(Command::FitAll, CORNERS);
    addSeparator();
    // Made with addButton(), so it is not in m_commands and showEnabled() leaves it alone. Its
    // icon and tooltip stay empty until setThemeButton() is called.
    m_theme = addButton({}, {});
    connect(m_theme, &QAbstractButton::clicked, this, &Toolbar::themeClicked);
    addCommand(Command::About, INFO);

    connect(&m_workspace, &Workspace::busyChanged, this, &Toolbar::showEnabled);
    connect(&m_workspace, &Workspace::activeIdChanged, this, &Toolbar::followActive);
    // Comes last because it fills in the zoom label and the enabled states, which needs m_zoom and
    // the complete m_commands.
    followActive();
}

void Toolbar::setThemeButton(IconMaker iconMaker, const QString& toolTip, const QString& name)
{
    m_theme->setIconMaker(std::move(iconMaker));
    m_theme->setAccessibleName(name);
    m_theme->setToolTip(toolTip);
}

ToolButton* Toolbar::addButton(const QString& toolTip, const QString& iconBody)
{
    auto* button = new ToolButton(toolTip, this);
    // The body is captured by value because the maker is called long after this function returns,
    // at each painting, with the colour and pixel ratio of that moment.
    if (!iconBody.isEmpty())
        button->setIconMaker([iconBody](const QColor& colour, qreal dpr) {
            return strokedIcon(iconBody, colour, dpr);
        });
    layout()->addWidget(button);
    // Must follow addWidget(): the alignment can be set only for a widget the layout already
    // holds.
    static_cast<QHBoxLayout*>(layout())->setAlignment(button, Qt::AlignVCenter);
    return button;
}

ToolButton* Toolbar::addCommand(Command command, const QString& iconBody, const QString& toolTip)
{
    ToolButton* button = addButton(toolTip.isEmpty() ? commandTip(command) : toolTip, iconBody);
    button->setAccessibleName(commandRow(command).label);
    connect(button, &QAbstractButton::clicked, this,
            [this, command] { runCommand(command, m_workspace, m_hooks); });
    // Enrols the button with showEnabled(), which walks this list.
    m_commands.append({button, command});
    return button;
}

void Toolbar::addSeparator()
{
    auto* separator = new Separator(this);
    layout()->addWidget(separator);
    static_cast<QHBoxLayout*>(layout())->setAlignment(separator, Qt::AlignVCenter);
}

// The percentage reads the active project's zoom, and what a button offers may depend on the
// project's items, so both follow whichever project is active.
void Toolbar::followActive()
{
    // Without this, a project left behind would keep triggering updates, and returning to it would
    // connect it a second time. On the first call both handles are empty and disconnecting them
    // does nothing.
    disconnect(m_viewConnection);
    disconnect(m_itemsConnection);
    if (Doc* doc = m_workspace.active()) {
        m_viewConnection = connect(doc, &Doc::viewChanged, this, &Toolbar::showZoom);
        m_itemsConnection = connect(doc, &Doc::itemsChanged, this, &Toolbar::showEnabled);
    }
    // Run without an active project too, so that the label and the buttons do not keep the last
    // project's state.
    showZoom();
    showEnabled();
}

void Toolbar::showEnabled()
{
    // Taken once, so all buttons are judged by the same state.
    const CommandState state = commandState(m_workspace);
    for (const auto& [button, command] : std::as_const(m_commands))
        button->setEnabled(commandEnabled(command, state));
}

void Toolbar::showZoom()
{
    const QString percent = QString::number(zoomPercent(m_workspace)) + QLatin1Char('%');
    m_zoom->setLabel(percent, ZOOM_FONT_PX);
    // Heard as what it shows; the tooltip, its description, tells what a click does.
    m_zoom->setAccessibleName(QStringLiteral("Zoom ") + percent);
}
