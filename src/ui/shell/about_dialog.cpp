#include "ui/shell/about_dialog.h"

#include "app_identity.h"
#include "drawing/palette.h"
#include "ui/shell/about_accessibility.h"
#include "ui/shell/about_link.h"
#include "ui/shell/app_logo.h"
#include "ui/shell/shell_style.h"
#include "workspace/host_bridge.h"

#include <QAbstractButton>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int RADIUS = 10;
constexpr int SHADOW_DROP = 16;
constexpr int SHADOW_BLUR = 48;
constexpr int LOGO_SIDE = 72;
// The box's inner spacing: above the content, on its sides and below the Close button.
constexpr int TOP_SPACE = 28;
constexpr int SIDE_SPACE = 28;
constexpr int BOTTOM_SPACE = 20;
// Where the scrolling part starts, below the rounded corners.
constexpr int SCROLL_TOP = RADIUS;
constexpr int CLOSE_GAP = 16;

QColor colour(PaletteRole role)
{
    return Palette::instance().color(role);
}

// The height of one line of text at a pixel size.
int lineBox(int pixelSize)
{
    return qRound(pixelSize * LINE_HEIGHT);
}

QFont textFont(int pixelSize, int weight = QFont::Normal)
{
    QFont font = baseFont(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// CSS's brightness(): every colour channel multiplied, capped at full.
QColor brightened(const QColor& c, float factor)
{
    return QColor::fromRgbF(qMin(1.0f, c.redF() * factor), qMin(1.0f, c.greenF() * factor),
                            qMin(1.0f, c.blueF() * factor), c.alphaF());
}

// Text in the box can be selected with the mouse but does nothing with keys (the window's key
// handler owns them while the dialog is open) and offers no menu of its own.
void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFocusPolicy(Qt::NoFocus);
    label->setContextMenuPolicy(Qt::NoContextMenu);
}

// The box itself: background, border and rounded corners. Every press inside it stops here, so
// that it never reaches the veil.
class AboutBox final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour(PaletteRole::Border), 1));
        painter.setBrush(colour(PaletteRole::Menu));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS - 0.5,
                                RADIUS - 0.5);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
};

class LogoView final : public QWidget
{
public:
    explicit LogoView(QWidget* parent) : QWidget(parent) { setFixedSize(LOGO_SIDE, LOGO_SIDE); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintLogo(painter, QRectF(rect()));
    }
};

// A pill: a 1 px border in the accent colour around the text, 3 px above and below it and
// 12 px on either side.
class Badge final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour(PaletteRole::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
    }
};

// The credit block: a line in `--line` above and below.
class CreditBlock final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor line = colour(PaletteRole::Line);
        painter.fillRect(0, 0, width(), 1, line);
        painter.fillRect(0, height() - 1, width(), 1, line);
    }
};

class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Close"));
        setFont(textFont(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        // Repainted as the pointer comes and goes, for the brighter hover look.
        setAttribute(Qt::WA_Hover);
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 2 * 28, lineBox(13) + 2 * 5);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = colour(PaletteRole::Accent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(underMouse() ? brightened(accent, 1.1f) : accent);
        painter.drawRoundedRect(rect(), 4, 4);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The box's shape blurred by 48 px, in the shadow colour, with 48 px of room on every side.
QPixmap blurredShadow(QSize boxSize, const QColor& shadow)
{
    const QSize size = boxSize + QSize(2 * SHADOW_BLUR, 2 * SHADOW_BLUR);
    QImage shape(size, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(SHADOW_BLUR, SHADOW_BLUR), boxSize), RADIUS, RADIUS);
    }
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(QPixmap::fromImage(shape));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(SHADOW_BLUR);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);

    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    scene.render(&painter, QRectF(QPointF(), size), QRectF(QPointF(), size));
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), shadow);
    painter.end();
    return QPixmap::fromImage(std::move(result));
}

} // namespace

AboutDialog::AboutDialog(HostBridge& bridge, int year, QWidget* parent)
    : Veil(parent), m_bridge(bridge), m_box(new AboutBox(this))
{
    Q_ASSERT(parent);
    const QString product = QString::fromUtf8(APP_PRODUCT_NAME);
    const QString maker = QString::fromUtf8(APP_MAKER_NAME);
    installAboutAccessibility();
    setAccessibleName(product);
    setCursor(Qt::ArrowCursor);

    // Everything above the Close button scrolls inside the box when the window is too low for
    // all of it, so that Close always stays in reach. The scroll area starts below the box's
    // rounded top corners, which its scroll bar would otherwise cross.
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(1, SCROLL_TOP, 1, BOTTOM_SPACE);
    boxLayout->setSpacing(0);
    m_scroll = new QScrollArea(m_box);
    QScrollArea* scroll = m_scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget(scroll);
    scroll->setWidget(m_content);
    // The box's own fill shows through; the scroll area would fill its content by itself.
    m_content->setAutoFillBackground(false);
    boxLayout->addWidget(scroll, 1);
    boxLayout->addSpacing(CLOSE_GAP);

    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(SIDE_SPACE - 1, TOP_SPACE - SCROLL_TOP, SIDE_SPACE - 1, 0);
    layout->setSpacing(0);

    auto* logo = new LogoView(m_content);
    hideFromReaders(logo);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addWidget(addLabel(product, 22, QFont::DemiBold, PaletteRole::Text));
    layout->addSpacing(2);
    m_version = addLabel(QStringLiteral("Version "), 12, QFont::Normal, PaletteRole::TextDim);
    layout->addWidget(m_version);
    layout->addSpacing(12);

    auto* badge = new Badge(QStringLiteral("Free for everyone"), m_content);
    badge->setFont(textFont(12, QFont::DemiBold));
    badge->setContentsMargins(1 + 12, 1 + 3, 1 + 12, 1 + 3);
    badge->setFixedHeight(lineBox(12) + 2 * (1 + 3));
    makeSelectable(badge);
    m_texts.append({badge, PaletteRole::Accent});
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    QLabel* description =
        addLabel(QStringLiteral("Paste, arrange, resize and zoom images on an infinite board.\n"
                                "Works completely offline. No account, no ads."),
                 13, QFont::Normal, PaletteRole::TextDim);
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addSpacing(16);

    auto* credit = new CreditBlock(m_content);
    auto* creditLines = new QVBoxLayout(credit);
    creditLines->setContentsMargins(12, 1 + 12, 12, 1 + 12);
    creditLines->setSpacing(0);
    QLabel* madeBy = addLabel(QStringLiteral("Made by <b>%1</b>").arg(maker.toHtmlEscaped()), 13,
                              QFont::Normal, PaletteRole::Text);
    madeBy->setTextFormat(Qt::RichText);
    madeBy->setAccessibleName(QStringLiteral("Made by ") + maker);
    madeBy->setWordWrap(true);
    creditLines->addWidget(madeBy);
    // The line joins the credit block before its texts are made, so that they become its children
    // in the order they are read.
    auto* founder = new QHBoxLayout;
    founder->setSpacing(0);
    creditLines->addLayout(founder);
    founder->addStretch();
    QLabel* founderOf =
        addLabel(QStringLiteral("Founder of\u00a0"), 13, QFont::Normal, PaletteRole::Text);
    founderOf->setAccessibleName(QStringLiteral("Founder of"));
    founder->addWidget(founderOf);
    // The link opens the maker's site and nothing else; the dialog stays open.
    const QString website = QString::fromUtf8(APP_WEBSITE);
    auto* link = new AboutLink(
        QString::fromUtf8(APP_COMPANY_NAME), website,
        [this, website] { m_bridge.openLink(website); }, credit);
    link->setFont(textFont(13, QFont::DemiBold));
    m_texts.append({link, PaletteRole::Accent});
    founder->addWidget(link);
    founder->addStretch();
    layout->addWidget(credit);
    layout->addSpacing(12);

    layout->addWidget(addLabel(QStringLiteral("\u00a9 %1 %2").arg(year).arg(maker), 12,
                               QFont::Normal, PaletteRole::TextDim));

    m_close = new CloseButton(m_box);
    connect(m_close, &QAbstractButton::clicked, this, &AboutDialog::requestClose);
    boxLayout->addWidget(m_close, 0, Qt::AlignHCenter);

    restyle();
    connect(&Palette::instance(), &Palette::changed, this, [this] {
        restyle();
        update();
    });

    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

QLabel* AboutDialog::addLabel(const QString& text, int pixelSize, int weight,
                              PaletteRole colourRole)
{
    auto* label = new QLabel(text, m_content);
    label->setFont(textFont(pixelSize, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(lineBox(pixelSize));
    makeSelectable(label);
    m_texts.append({label, colourRole});
    return label;
}

void AboutDialog::setVersion(const QString& version)
{
    m_version->setText(QStringLiteral("Version ") + version);
}

QRect AboutDialog::boxRect() const
{
    return m_box->geometry();
}

void AboutDialog::requestClose()
{
    emit closeRequested();
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // A child added to the window while the dialog is open goes beneath it.
    if (watched == parent() && event->type() == QEvent::ChildAdded)
        raise();
    return false;
}

void AboutDialog::resizeEvent(QResizeEvent*)
{
    placeBox();
}

void AboutDialog::placeBox()
{
    const int boxWidth = qMax(0, qMin(BOX_WIDTH, width() - 2 * WINDOW_MARGIN));
    // The whole content at the box's width, unless the window is too low for it: then the box
    // keeps its margin to the window's edges and the content scrolls.
    const QLayout* layout = m_content->layout();
    const int contentWidth = boxWidth - 2;
    const int contentHeight = layout->hasHeightForWidth() ? layout->heightForWidth(contentWidth)
                                                          : layout->sizeHint().height();
    const int wholeHeight =
        SCROLL_TOP + contentHeight + CLOSE_GAP + m_close->height() + BOTTOM_SPACE;
    const int boxHeight = qMax(0, qMin(wholeHeight, height() - 2 * WINDOW_MARGIN));
    // Decided here rather than by the scroll area: with its bar shown the content is narrower and
    // taller, and would keep the bar once the window grows back.
    m_scroll->setVerticalScrollBarPolicy(boxHeight < wholeHeight ? Qt::ScrollBarAlwaysOn
                                                                 : Qt::ScrollBarAlwaysOff);
    const int left = (width() - boxWidth) / 2;
    const int top = qMax(WINDOW_MARGIN, (height() - boxHeight) / 2);
    m_box->setGeometry(left, top, boxWidth, boxHeight);
    update();
}

void AboutDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour(PaletteRole::Overlay));
    const QRect box = boxRect();
    painter.drawPixmap(box.topLeft() + QPoint(-SHADOW_BLUR, SHADOW_DROP - SHADOW_BLUR),
                       shadowFor(box.size()));
}

const QPixmap& AboutDialog::shadowFor(QSize boxSize)
{
    const QColor shadow = colour(PaletteRole::Shadow);
    if (m_shadow.isNull() || boxSize != m_shadowBoxSize || shadow.rgba() != m_shadowColour) {
        m_shadow = blurredShadow(boxSize, shadow);
        m_shadowBoxSize = boxSize;
        m_shadowColour = shadow.rgba();
    }
    return m_shadow;
}

void AboutDialog::restyle()
{
    for (const auto& [label, entry] : std::as_const(m_texts)) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour(entry));
        label->setPalette(p);
    }
}
