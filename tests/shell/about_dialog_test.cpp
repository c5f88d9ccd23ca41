/*
 * Drives the About dialog through its parent window with simulated mouse events and checks clicks,
 * layout, texts and colours; separate tests compare the drawn logo with its SVG and list the
 * icon's sizes. open() builds a white window with the dialog over it and starts a spy on
 * closeRequested. The dialog only asks to be closed and stays open, so a test can go on after a
 * request and compare the spy's running count. Opened links end up in the FakeBridge, which
 * records them.
 */
#include "app_identity.h"
#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/app_logo.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A window with a white background and the dialog open over it, driven through the window so
// that every event reaches the widget under the pointer, as the user's would.
class AboutDialogTest : public testing::Test
{
protected:
    void SetUp() override { open(QSize(800, 600)); }

    void open(QSize size)
    {
        m_window = std::make_unique<QWidget>();
        // The colour tests work out the veil's shade over white, so the window must not take its
        // background from the desktop's palette.
        QPalette white = m_window->palette();
        white.setColor(QPalette::Window, Qt::white);
        m_window->setPalette(white);
        m_window->setAutoFillBackground(true);
        m_window->resize(size);
        m_dialog = new AboutDialog(m_bridge, 2031, m_window.get());
        m_dialog->show();
        m_window->show();
        // Mouse events are sent to the native window, which has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_closes = std::make_unique<QSignalSpy>(m_dialog, &AboutDialog::closeRequested);
    }

    QWindow* window() const { return m_window->windowHandle(); }
    // A point given from the box's top left corner, in window coordinates, as the dialog fills the
    // window from its origin. A negative offset lies on the veil.
    QPoint inBox(QPoint offset) const { return m_dialog->boxRect().topLeft() + offset; }
    QLabel* label(const QString& startingWith) const
    {
        // The first label that matches wins and null means none, so a prefix has to tell its label
        // from the others.
        for (QLabel* l : m_dialog->findChildren<QLabel*>()) {
            if (l->text().startsWith(startingWith))
                return l;
        }
        return nullptr;
    }
    // The company name that shows the hand cursor (the product's name may read the same).
    QLabel* link() const
    {
        for (QLabel* l : m_dialog->findChildren<QLabel*>()) {
            if (l->text() == QString::fromUtf8(APP_COMPANY_NAME) &&
                l->cursor().shape() == Qt::PointingHandCursor)
                return l;
        }
        return nullptr;
    }
    // Takes the first button found for the Close button, so a second button in the dialog would
    // need a more exact search.
    QAbstractButton* closeButton() const { return m_dialog->findChild<QAbstractButton*>(); }
    QImage grab() const { return m_window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Declared first and so destroyed last: the window, and with it the dialog that uses the
    // bridge, goes before it.
    FakeBridge m_bridge;
    std::unique_ptr<QWidget> m_window;
    AboutDialog* m_dialog = nullptr;
    std::unique_ptr<QSignalSpy> m_closes;
};

void expectNear(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

} // namespace

TEST_F(AboutDialogTest, APressOfAnyButtonOnTheVeilClosesAtOnce)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        m_closes->clear();
        QTest::mousePress(window(), button, {}, QPoint(5, 5));
        // The request comes with the press; the release after it must not add a second.
        EXPECT_EQ(m_closes->size(), 1) << "button " << button;
        QTest::mouseRelease(window(), button, {}, QPoint(5, 5));
        EXPECT_EQ(m_closes->size(), 1);
    }
    // Beside the box, below it.
    QTest::mouseClick(window(), Qt::LeftButton, {}, inBox(QPoint(-3, 20)));
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      m_dialog->boxRect().bottomLeft() + QPoint(10, 3));
    // One request is left from the loop's last button, as the spy was not cleared, and the two
    // clicks add one each.
    EXPECT_EQ(m_closes->size(), 3);
}

TEST_F(AboutDialogTest, APressInsideTheBoxNeverCloses)
{
    const QRect box = m_dialog->boxRect();
    // Padding, border, the logo, a text, and a press that is released over the veil.
    QTest::mouseClick(window(), Qt::LeftButton, {}, inBox(QPoint(5, 5)));
    QTest::mouseClick(window(), Qt::RightButton, {}, inBox(QPoint(0, box.height() / 2)));
    QTest::mouseClick(window(), Qt::LeftButton, {}, inBox(QPoint(box.width() / 2, 40)));
    QTest::mouseClick(window(), Qt::MiddleButton, {},
                      label(QStringLiteral("Paste"))->mapTo(m_window.get(), QPoint(20, 5)));
    // What counts is where the press began: released at (5, 5) on the veil, it still asks for
    // nothing.
    QTest::mousePress(window(), Qt::LeftButton, {}, inBox(QPoint(box.width() / 2, 5)));
    QTest::mouseMove(window(), QPoint(5, 5));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_closes->size(), 0);
}

TEST_F(AboutDialogTest, TheCloseButtonAndRequestCloseAskToClose)
{
    QAbstractButton* close = closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      close->mapTo(m_window.get(), close->rect().center()));
    EXPECT_EQ(m_closes->size(), 1);
    m_dialog->requestClose();
    EXPECT_EQ(m_closes->size(), 2);
}

TEST_F(AboutDialogTest, TheLinkOpensTheMakersSiteAndTheDialogStays)
{
    QLabel* const company = link();
    ASSERT_NE(company, nullptr);
    const QPoint onLink = company->mapTo(m_window.get(), company->rect().center());
    EXPECT_FALSE(company->font().underline());
    QTest::mouseMove(window(), onLink);
    EXPECT_TRUE(company->font().underline());

    QTest::mouseClick(window(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(m_bridge.openedLinks, QStringList{QString::fromUtf8(APP_WEBSITE)});
    EXPECT_EQ(m_closes->size(), 0);
    // Other buttons, and a press that leaves the link before its release, open nothing.
    QTest::mouseClick(window(), Qt::RightButton, {}, onLink);
    QTest::mousePress(window(), Qt::LeftButton, {}, onLink);
    // The pointer leaves the link with the button held, so the release elsewhere must not count as
    // a click on it.
    QTest::mouseMove(window(), inBox(QPoint(3, 3)));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, inBox(QPoint(3, 3)));
    EXPECT_EQ(m_bridge.openedLinks.size(), 1);
    EXPECT_EQ(m_closes->size(), 0);

    QTest::mouseMove(window(), inBox(QPoint(3, 3)));
    EXPECT_FALSE(company->font().underline());
}

TEST_F(AboutDialogTest, TheBoxIs360PxWideOrLeaves16PxOnEachSide)
{
    const struct
    {
        int windowWidth;
        int boxWidth;
    } cases[] = {{800, 360}, {392, 360}, {391, 359}, {300, 268}};
    // A window of 392 px leaves exactly 392 - 2 * 16 = 360; one pixel less gives 359, and 300
    // gives 268.
    for (const auto& c : cases) {
        m_window->resize(c.windowWidth, 700);
        const QRect box = m_dialog->boxRect();
        EXPECT_EQ(m_dialog->geometry(), m_window->rect());
        EXPECT_EQ(box.width(), c.boxWidth) << c.windowWidth;
        EXPECT_EQ(box.left(), (c.windowWidth - c.boxWidth) / 2);
        // Half of the height of 700; a box of odd or even height cannot always be centred exactly,
        // hence the pixel of tolerance.
        EXPECT_NEAR(box.center().y(), 350, 1);
    }
}

TEST_F(AboutDialogTest, OnALowWindowTheContentScrollsAndCloseStaysInReach)
{
    // Tall enough: the whole content, the footer 16 px above the Close button.
    const QRect tall = m_dialog->boxRect();
    QLabel* footer = label(QStringLiteral("\u00a9"));
    ASSERT_NE(footer, nullptr);
    // QPoint(0, height) is the first row below the footer, so the difference is the gap itself.
    EXPECT_EQ(closeButton()->mapTo(m_dialog, QPoint()).y() -
                  footer->mapTo(m_dialog, QPoint(0, footer->height())).y(),
              16);

    // Down to the smallest window: the box keeps 16 px from the window's edges, Close stays in it.
    for (const QSize size : {QSize(600, 400), QSize(480, 320)}) {
        m_window->resize(size);
        const QRect box = m_dialog->boxRect();
        EXPECT_LT(box.height(), tall.height()) << size.height();
        EXPECT_EQ(box.top(), 16) << size.height();
        // QRect::bottom() is the last row inside the box: for a height of 400, a margin of 16 px
        // leaves row 400 - 17 = 383.
        EXPECT_EQ(box.bottom(), size.height() - 17) << size.height();
        const QRect close(closeButton()->mapTo(m_dialog, QPoint()), closeButton()->size());
        EXPECT_TRUE(box.contains(close)) << size.height();
        EXPECT_EQ(box.bottom() - close.bottom(), 20) << size.height();
    }
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      closeButton()->mapTo(m_window.get(), closeButton()->rect().center()));
    EXPECT_EQ(m_closes->size(), 1);

    // What does not fit scrolls; at full height there is nothing to scroll.
    const QScrollArea* area = m_dialog->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const QScrollBar* bar = area->verticalScrollBar();
    // The scroll bar's range may settle only after further layout events, so the test waits for
    // it, for at most 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 2000));
    m_window->resize(800, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 2000));
    EXPECT_EQ(m_dialog->boxRect(), tall);
}

TEST_F(AboutDialogTest, ShowsTheTextsAndFollowsTheVersionWhileOpen)
{
    ASSERT_NE(label(QStringLiteral("Version")), nullptr);
    EXPECT_EQ(label(QStringLiteral("Version"))->text(), QStringLiteral("Version "));
    m_dialog->setVersion(QStringLiteral("1.4.2"));
    EXPECT_EQ(label(QStringLiteral("Version"))->text(), QStringLiteral("Version 1.4.2"));

    EXPECT_NE(label(QString::fromUtf8(APP_PRODUCT_NAME)), nullptr);
    EXPECT_NE(label(QStringLiteral("Free for everyone")), nullptr);
    EXPECT_EQ(label(QStringLiteral("Paste"))->text(),
              QStringLiteral("Paste, arrange, resize and zoom images on an infinite board.\n"
                             "Works completely offline. No account, no ads."));
    EXPECT_EQ(label(QStringLiteral("\u00a9"))->text(),
              QStringLiteral("\u00a9 2031 ") + QString::fromUtf8(APP_MAKER_NAME));
    EXPECT_EQ(label(QStringLiteral("Made by"))->text(),
              QStringLiteral("Made by <b>%1</b>").arg(APP_MAKER_NAME));
    EXPECT_NE(label(QStringLiteral("Founder of")), nullptr);
    EXPECT_NE(link(), nullptr);
}

TEST_F(AboutDialogTest, TextCanBeSelectedWithTheMouseButTakesNoKeysAndNoMenu)
{
    for (QLabel* l : m_dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(l->text().toStdString());
        // The link takes clicks of its own, so the rules for selectable text are not checked on
        // it.
        if (l == link())
            continue;
        EXPECT_TRUE(l->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_EQ(l->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(l->contextMenuPolicy(), Qt::NoContextMenu);
    }
    QLabel* description = label(QStringLiteral("Paste"));
    const QPoint from = description->mapTo(m_window.get(), QPoint(2, 6));
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(window(), from + QPoint(60, 0));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(60, 0));
    EXPECT_TRUE(description->hasSelectedText());
    EXPECT_EQ(m_closes->size(), 0);
}

TEST_F(AboutDialogTest, VeilBadgeAndCloseButtonColoursFollowThePalette)
{
    for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        SCOPED_TRACE(scheme == Scheme::Dark ? "dark" : "light");
        // The palette is one shared instance and keeps the scheme after the test, so a test that
        // depends on colours has to set its own.
        Palette::instance().setScheme(scheme);
        const QImage image = grab();
        // The veil over white: black at the overlay's opacity (0.5 dark, 0.3 light).
        const int veiled =
            qRound(255 * (1 - Palette::color(PaletteRole::Overlay, scheme).alphaF()));
        // For the dark scheme 255 * (1 - 0.5) = 127.5 gives about 128, for the light one 255 * (1
        // - 0.3) about 179; the tolerance takes up the rounding.
        expectNear(image.pixelColor(3, 3), QColor(veiled, veiled, veiled));
        // The box's background.
        expectNear(image.pixelColor(inBox(QPoint(14, 14))),
                   Palette::color(PaletteRole::Menu, scheme));
        // The badge's border, along the middle of its top edge.
        QLabel* badge = label(QStringLiteral("Free for everyone"));
        expectNear(image.pixelColor(badge->mapTo(m_window.get(), QPoint(badge->width() / 2, 0))),
                   Palette::color(PaletteRole::Accent, scheme), 6);
        // The Close button, and 10 % brighter under the pointer.
        QAbstractButton* close = closeButton();
        // Five pixels in from the left edge at half height, where the button's colour shows and
        // not its text.
        const QPoint padding = close->mapTo(m_window.get(), QPoint(5, close->height() / 2));
        const QColor accent = Palette::color(PaletteRole::Accent, scheme);
        expectNear(image.pixelColor(padding), accent);
        QTest::mouseMove(window(), padding);
        // qMin keeps a bright channel in range: 240 * 1.1 = 264 would become 255.
        expectNear(grab().pixelColor(padding), QColor(qMin(255, qRound(accent.red() * 1.1)),
                                                      qMin(255, qRound(accent.green() * 1.1)),
                                                      qMin(255, qRound(accent.blue() * 1.1))));
        // Takes the pointer off the button, or the next round's first picture would show it in its
        // brighter colour.
        QTest::mouseMove(window(), QPoint(3, 3));
    }
}

TEST_F(AboutDialogTest, TheShadowFallsBelowTheBox)
{
    Palette::instance().setScheme(Scheme::Dark);
    const QImage image = grab();
    const QRect box = m_dialog->boxRect();
    const QColor veil = image.pixelColor(3, 3);
    const QColor below = image.pixelColor(box.center().x(), box.bottom() + 8);
    const QColor above = image.pixelColor(box.center().x(), box.top() - 8);
    // The veil over white is grey, so the red channel stands for all three. The row 8 px below the
    // box being darker than the one 8 px above shows that the shadow is shifted down, not spread
    // evenly.
    EXPECT_LT(below.red(), veil.red() - 10);
    EXPECT_LT(below.red(), above.red());
}

TEST(AppLogo, IsTheLogoOfTheIconFile)
{
    // The drawing and the SVG that the executable's icon is made from show the same picture.
    const QString svg = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                        QStringLiteral("/../../src/host/resources/logo.svg");
    // The path is built from this source's location as compiled in, so the source tree has to be
    // there when the test runs.
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    QImage expected(128, 128, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, 128, 128));
    }
    const QImage drawn = logoPixmap(128).toImage().convertToFormat(expected.format());
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                qAbs(qBlue(a) - qBlue(b)) > 8 || qAbs(qAlpha(a) - qAlpha(b)) > 8)
                ++differing;
        }
    }
    // 16384 / 200 is 81 in whole numbers, so at most 80 pixels, about half a percent, may differ
    // by more than 8 in a channel. That leaves room for edges smoothed a little differently.
    EXPECT_LT(differing, 128 * 128 / 200);
}

TEST(AppLogo, IconCarriesEverySize)
{
    QList<QSize> sizes = appIcon().availableSizes();
    // Sorting takes the order out of the comparison; an extra size fails just as a missing one
    // does.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {256, 256}}));
}
