#include "ui/shell/tab_strip.h"

#include "drawing/palette.h"
#include "model/doc.h"
#include "ui/board/reader_events.h"
#include "ui/shell/icons.h"
#include "ui/shell/rename_field.h"
#include "ui/shell/shell_style.h"
#include "workspace/commands.h"
#include "workspace/workspace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int TAB_MIN_WIDTH = 110;
constexpr int TAB_MAX_WIDTH = 220;
constexpr int TAB_LEFT_PADDING = 16;
constexpr int TAB_RIGHT_PADDING = 6;
constexpr int PART_GAP = 6;
constexpr int ACTIVE_BAR = 3;
constexpr int CLOSE_SIDE = 18;
constexpr qreal CLOSE_RADIUS = 3;
constexpr qreal DOT_DIAMETER = 7;
constexpr int NEW_BUTTON_WIDTH = 32;

const QString CROSS = QStringLiteral("<path d=\"M2 2l6 6M8 2l-6 6\"/>");
const QString NEW_PLUS = QStringLiteral("<path d=\"M6 1.5v9M1.5 6h9\"/>");

QColor colour(PaletteRole role)
{
    return Palette::instance().color(role);
}

void drawCentred(QPainter& painter, const QRect& area, const QPixmap& icon)
{
    const QSizeF size = icon.deviceIndependentSize();
    painter.drawPixmap(QPointF(area.x() + (area.width() - size.width()) / 2,
                               area.y() + (area.height() - size.height()) / 2),
                       icon);
}

class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(Tab& tab) : QAbstractButton(&tab), m_tab(tab)
    {
        setFixedSize(CLOSE_SIDE, CLOSE_SIDE);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(commandTip(Command::CloseProject));
        // Repainted as the pointer comes and goes, for the hover look.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // Only the primary button clicks; any other press stops here so that it neither activates
    // nor closes the tab.
    void mousePressEvent(QMouseEvent* event) override
    {
        m_tab.strip().notePress(this);
        if (event->button() == Qt::LeftButton)
            QAbstractButton::mousePressEvent(event);
        else
            event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            QAbstractButton::mouseReleaseEvent(event);
        else
            event->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        const Doc* doc = m_tab.doc();
        if (!doc)
            return;
        const bool tabHovered = m_tab.underMouse();
        // Hidden buttons keep their place in the row so the title does not move on hover.
        if (!m_tab.isActive() && !tabHovered && !doc->dirty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath background;
            background.addRoundedRect(QRectF(rect()), CLOSE_RADIUS, CLOSE_RADIUS);
            painter.fillPath(background, colour(PaletteRole::Hover));
        }
        if (doc->dirty() && !tabHovered) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(PaletteRole::Accent));
            painter.drawEllipse(QRectF(rect()).center(), DOT_DIAMETER / 2, DOT_DIAMETER / 2);
            return;
        }
        const QColor iconColour = colour(underMouse() ? PaletteRole::Text : PaletteRole::TextDim);
        drawCentred(painter, rect(),
                    strokedIcon(CROSS, iconColour, devicePixelRatioF(), IconGeometry{10, 9, 1.6}));
    }

private:
    Tab& m_tab;
};

class NewButton final : public QAbstractButton
{
public:
    NewButton(TabStrip& strip, QWidget* parent) : QAbstractButton(parent), m_strip(strip)
    {
        setFixedWidth(NEW_BUTTON_WIDTH);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(commandTip(Command::NewProject));
        setAccessibleName(commandRow(Command::NewProject).label);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_strip.notePress(this);
        QAbstractButton::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (underMouse())
            painter.fillRect(rect(), colour(PaletteRole::TabHover));
        const QColor iconColour = colour(underMouse() ? PaletteRole::Text : PaletteRole::TextDim);
        drawCentred(
            painter, rect(),
            strokedIcon(NEW_PLUS, iconColour, devicePixelRatioF(), IconGeometry{12, 12, 1.6}));
    }

private:
    TabStrip& m_strip;
};

// The row's own surface: the part of the strip with neither a tab nor the new-project button.
class StripContent final : public QWidget
{
public:
    explicit StripContent(TabStrip& strip) : m_strip(strip) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_strip.notePress(this);
        QWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_strip.secondClick(this) != SecondClick::Press)
            m_strip.workspace().newDoc();
        event->accept();
    }

private:
    TabStrip& m_strip;
};

} // namespace

Tab::Tab(Doc* doc, TabStrip& strip, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_strip(strip), m_close(new CloseButton(*this))
{
    setFont(baseFont());
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_doc)
            m_strip.workspace().close(m_doc);
    });
    connect(doc, &Doc::titleChanged, this, &Tab::refresh);
    connect(doc, &Doc::filePathChanged, this, &Tab::refresh);
    connect(doc, &Doc::dirtyChanged, m_close, qOverload<>(&QWidget::update));
    connect(doc, &Doc::dirtyChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        tellReaders(event);
    });
    refresh();
}

bool Tab::isActive() const
{
    return m_doc && m_doc->id() == m_strip.workspace().activeId();
}

void Tab::refresh()
{
    if (!m_doc)
        return;
    setToolTip(m_doc->filePath().isEmpty() ? m_doc->title() + QStringLiteral(" (not saved yet)")
                                           : m_doc->filePath());
    // Text is laid out at fractional widths: rounding them down would cut titles that fit.
    const int title = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_doc->title())));
    const int wanted = TAB_LEFT_PADDING + title + PART_GAP + CLOSE_SIDE + TAB_RIGHT_PADDING;
    setFixedWidth(qBound(TAB_MIN_WIDTH, wanted, TAB_MAX_WIDTH));
    m_close->setAccessibleName(QStringLiteral("Close ") + m_doc->title());
    for (const QAccessible::Event change :
         {QAccessible::NameChanged, QAccessible::DescriptionChanged}) {
        QAccessibleEvent event(this, change);
        tellReaders(event);
    }
    update();
    m_close->update();
    if (isActive())
        m_strip.revealActive();
}

void Tab::noteSelected()
{
    const bool selected = isActive();
    if (selected == m_selected)
        return;
    m_selected = selected;
    QAccessible::State change;
    change.selected = true;
    QAccessibleStateChangeEvent event(this, change);
    tellReaders(event);
    // The free desktops' bridge passes a selection on only as a selection event.
    QAccessibleEvent selection(this, QAccessible::Selection);
    tellReaders(selection);
}

QString Tab::shownTitle() const
{
    if (!m_doc)
        return {};
    return QFontMetricsF(font()).elidedText(m_doc->title(), Qt::ElideRight, titleRect().width());
}

void Tab::setEditing(bool editing)
{
    if (editing == (m_field != nullptr))
        return;
    if (!editing) {
        // The focus goes with the field, so keys reach the window at once rather than once the
        // field is deleted; its loss must find the rename already over.
        QLineEdit* field = std::exchange(m_field, nullptr);
        field->clearFocus();
        field->hide();
        field->deleteLater();
        update();
        return;
    }
    m_field = new RenameField(*this, m_strip);
    m_field->setText(m_doc ? m_doc->title() : QString());
    placeParts();
    m_field->show();
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
    update();
}

QRect Tab::titleRect() const
{
    return QRect(TAB_LEFT_PADDING, 0, qMax(0, m_close->x() - PART_GAP - TAB_LEFT_PADDING),
                 height());
}

void Tab::placeParts()
{
    m_close->move(width() - TAB_RIGHT_PADDING - CLOSE_SIDE, (height() - CLOSE_SIDE) / 2);
    if (m_field) {
        const QRect title = titleRect();
        const int fieldHeight = m_field->sizeHint().height();
        m_field->setGeometry(title.x(), (height() - fieldHeight) / 2, title.width(), fieldHeight);
    }
}

void Tab::resizeEvent(QResizeEvent* event)
{
    placeParts();
    QWidget::resizeEvent(event);
}

void Tab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool active = isActive();
    painter.fillRect(rect(), colour(active         ? PaletteRole::TabActive
                                    : underMouse() ? PaletteRole::TabHover
                                                   : PaletteRole::Tab));
    if (active)
        painter.fillRect(0, 0, width(), ACTIVE_BAR, colour(PaletteRole::Accent));
    painter.fillRect(width() - 1, 0, 1, height(), colour(PaletteRole::Line));
    if (m_field || !m_doc)
        return;
    const QRect title = titleRect();
    painter.setFont(font());
    painter.setPen(colour(active ? PaletteRole::Text : PaletteRole::TextDim));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void Tab::mousePressEvent(QMouseEvent* event)
{
    m_strip.notePress(this);
    event->accept();
    if (!m_doc)
        return;
    if (event->button() == Qt::LeftButton)
        m_strip.workspace().activate(m_doc);
    else if (event->button() == Qt::MiddleButton)
        m_strip.workspace().close(m_doc);
}

void Tab::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        switch (m_strip.secondClick(this)) {
        case SecondClick::Own:
            // The first press of the double-click has already activated the tab.
            event->accept();
            if (m_doc)
                m_strip.startRename(m_doc);
            return;
        case SecondClick::NewProject:
            event->accept();
            m_strip.workspace().newDoc();
            return;
        case SecondClick::Press:
            break;
        }
    }
    mousePressEvent(event);
}

void Tab::enterEvent(QEnterEvent* event)
{
    update();
    m_close->update();
    QWidget::enterEvent(event);
}

void Tab::leaveEvent(QEvent* event)
{
    update();
    m_close->update();
    QWidget::leaveEvent(event);
}

TabStrip::TabStrip(Workspace& workspace, QWidget* parent)
    : QScrollArea(parent), m_workspace(workspace), m_content(new StripContent(*this)),
      m_row(new QHBoxLayout(m_content)), m_newButton(new NewButton(*this, m_content))
{
    setObjectName(QStringLiteral("tabStrip"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_row->addWidget(m_newButton);
    m_row->addStretch(1);
    setWidget(m_content);
    // The tab bar's background shows through; setWidget() turns the content's filling on.
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_content->installEventFilter(this);

    connect(m_newButton, &QAbstractButton::clicked, this, [this] { m_workspace.newDoc(); });
    connect(&m_workspace, &Workspace::docsChanged, this, &TabStrip::syncTabs);
    connect(&m_workspace, &Workspace::activeIdChanged, this, [this] {
        updateTabs();
        revealActive();
    });
    connect(&Palette::instance(), &Palette::changed, this, &TabStrip::updateTabs);
    syncTabs();
}

void TabStrip::syncTabs()
{
    QList<Tab*> next;
    for (Doc* doc : m_workspace.docs()) {
        const auto found = std::find_if(m_tabs.cbegin(), m_tabs.cend(),
                                        [doc](Tab* tab) { return tab->doc() == doc; });
        next.append(found != m_tabs.cend() ? *found : new Tab(doc, *this, m_content));
    }
    QList<Tab*> added;
    for (Tab* tab : std::as_const(next))
        if (!m_tabs.contains(tab))
            added.append(tab);
    // A tab may go away from inside its own close button's click: delete it later.
    for (Tab* tab : std::as_const(m_tabs)) {
        m_row->removeWidget(tab);
        if (!next.contains(tab)) {
            if (tab->doc() && tab->doc()->id() == m_renaming)
                setRenaming({});
            tab->hide();
            tab->deleteLater();
        }
    }
    m_tabs = next;
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_row->insertWidget(int(i), m_tabs[i]);
        m_tabs[i]->show();
    }
    // Assistive technology keeps its own copy of the tree: new tabs are announced to it.
    for (Tab* tab : std::as_const(added)) {
        QAccessibleEvent event(tab, QAccessible::ObjectCreated);
        tellReaders(event);
    }
    updateTabs();
    revealActive();
}

void TabStrip::revealActive()
{
    const auto active = std::find_if(m_tabs.cbegin(), m_tabs.cend(),
                                     [](const Tab* tab) { return tab->isActive(); });
    if (active == m_tabs.cend())
        return;
    // A tab that has just come, gone or grown has neither its place nor the scroll range yet: lay
    // the row out and let the scroll area take its new size now rather than on a later turn.
    m_row->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &layoutRequest);
    ensureWidgetVisible(*active, 0, 0);
}

void TabStrip::notePress(QWidget* target)
{
    m_lastPress = target;
}

SecondClick TabStrip::secondClick(const QWidget* target) const
{
    if (m_lastPress == target)
        return SecondClick::Own;
    return m_lastPress == m_newButton ? SecondClick::NewProject : SecondClick::Press;
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Tabs came, went or changed width; the strip scrolled.
    if (watched == m_content && (type == QEvent::LayoutRequest || type == QEvent::Move))
        queuePointerReplay();
    else if (watched->isWindowType() && type == QEvent::MouseButtonRelease)
        queuePointerReplay();
    return QScrollArea::eventFilter(watched, event);
}

void TabStrip::queuePointerReplay()
{
    if (std::exchange(m_replayQueued, true))
        return;
    // After the row has been laid out: the layout runs on the same turn as the request.
    QMetaObject::invokeMethod(this, &TabStrip::replayPointer, Qt::QueuedConnection);
}

void TabStrip::replayPointer()
{
    m_replayQueued = false;
    QWindow* handle = window()->windowHandle();
    if (!handle)
        return;
    // While a button is held the press owns the pointer: the window's next release brings the
    // replay, wherever it goes (the pressed tab may be gone by then).
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        handle->installEventFilter(this);
        return;
    }
    handle->removeEventFilter(this);
    const QPoint global = QCursor::pos();
    const QWidget* under = QApplication::widgetAt(global);
    if (!under || !isAncestorOf(under) || QWidget::mouseGrabber() ||
        QApplication::activePopupWidget())
        return;
    // The window hands a move to the widget now under the pointer, with the enter and leave events
    // that a real move brings: a tab or button that slid under the pointer shows its hover look.
    const QPointF local = handle->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton,
                     QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(handle, &move);
}

void TabStrip::updateTabs()
{
    for (Tab* tab : std::as_const(m_tabs)) {
        tab->update();
        tab->closeButton()->update();
        tab->noteSelected();
    }
    m_newButton->update();
}

void TabStrip::setRenaming(const QString& id)
{
    if (m_renaming == id)
        return;
    m_renaming = id;
    for (Tab* tab : std::as_const(m_tabs))
        tab->setEditing(!id.isEmpty() && tab->doc() && tab->doc()->id() == id);
    emit renamingChanged(id);
}

void TabStrip::startRename(Doc* doc)
{
    if (doc && m_workspace.docs().contains(doc))
        setRenaming(doc->id());
}

void TabStrip::finishRename(Doc* doc, const QString& text, bool commit)
{
    if (!doc || m_renaming.isEmpty() || doc->id() != m_renaming)
        return;
    setRenaming({});
    const QString title = text.trimmed();
    if (commit && !title.isEmpty() && title != doc->title()) {
        doc->setTitle(title);
        doc->setDirty(true);
    }
}

void TabStrip::wheelEvent(QWheelEvent* event)
{
    // Qt counts a turn away from the user as positive; the strip moves right as the wheel turns
    // towards the user, as a page does.
    const QPoint pixels = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    const int amount = pixels.y() != 0 ? -pixels.y() : -pixels.x();
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(qBound(bar->minimum(), bar->value() + amount, bar->maximum()));
    event->accept();
}
