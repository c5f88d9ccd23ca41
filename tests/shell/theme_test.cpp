/*
 * Exercises Theme through its effects: the mode it reports, the text left in a settings file, the
 * scheme of the shared Palette and the frame themes recorded by a fake bridge. The store and the
 * system preference are prepared before a Theme is constructed, because construction reads the
 * stored mode and applies it at once. Stored text is checked through a separate QSettings object
 * on the same path. Palette::instance() and the application palette are shared by the whole
 * process; the fixture puts back only the second, so a test that checks a scheme first makes a
 * Theme that sets it.
 */
#include "drawing/palette.h"
#include "support/fake_bridge.h"
#include "ui/shell/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// A per-user store in a temporary folder, and the system's light or dark preference played by the
// application palette's window colour (how it is read off Windows).
class ThemeTest : public testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a folder
    // that could not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_systemPalette = QGuiApplication::palette();
    }
    // Runs after the test body's locals are gone, so a Theme made in a test no longer reacts to
    // this change of palette.
    void TearDown() override { QGuiApplication::setPalette(m_systemPalette); }

    QString storePath() const { return m_dir.filePath(QStringLiteral("olvarent.ini")); }
    // Opens a new object on the same file each time, owned by the caller. IniFormat keeps the
    // tests out of the registry and the user's real preferences.
    std::unique_ptr<QSettings> store() const
    {
        return std::make_unique<QSettings>(storePath(), QSettings::IniFormat);
    }
    // A store that fails on every access: its file is a folder.
    std::unique_ptr<QSettings> failingStore() const
    {
        return std::make_unique<QSettings>(m_dir.path(), QSettings::IniFormat);
    }
    // QSettings objects on one file in one process share their changes, so this sees what a Theme
    // has set even while that Theme is alive.
    QVariant stored() const { return store()->value(Theme::STORE_KEY); }
    void storeValue(const QString& value) const
    {
        auto settings = store();
        settings->setValue(Theme::STORE_KEY, value);
        settings->sync();
    }

    // Only the Window role changes. The greys, 239 and 32 per channel, lie far to either side of
    // the middle, so the reading as light or dark is not a close call.
    static void setSystemPreference(Scheme scheme)
    {
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window,
                         scheme == Scheme::Light ? QColor(0xefefef) : QColor(0x202020));
        QGuiApplication::setPalette(palette);
    }

    // Belongs to the fixture, so it outlives each Theme a test builds on it. windowThemes gains an
    // entry whenever the frame is told its theme; nullopt there means that the frame follows the
    // system.
    FakeBridge m_bridge;

private:
    // Every test gets a new fixture and with it a new folder, so no stored mode passes from one
    // test to the next.
    QTemporaryDir m_dir;
    QPalette m_systemPalette;
};

#ifdef Q_OS_WIN
// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself, ahead of the work that relies on the palette.
#define SKIP_WITHOUT_PALETTE_PREFERENCE()                                                          \
    GTEST_SKIP() << "the system preference comes from the registry on Windows"
#else
#define SKIP_WITHOUT_PALETTE_PREFERENCE()
#endif

} // namespace

TEST_F(ThemeTest, FirstStartIsSystemAndStoresIt)
{
    const Theme theme(m_bridge, store());
    EXPECT_EQ(theme.mode(), ThemeMode::System);
    EXPECT_EQ(theme.toolTip(), QStringLiteral("Theme: System (click to change)"));
    EXPECT_EQ(stored(), QStringLiteral("system"));
    // The inner braces hold one element, an empty optional: the constructor must tell the frame
    // exactly once, not leave it alone.
    EXPECT_EQ(m_bridge.windowThemes, (QList<std::optional<WindowTheme>>{std::nullopt}));
}

TEST_F(ThemeTest, ThreeCyclesGoThroughLightAndDarkBackToSystemApplyingEach)
{
    SKIP_WITHOUT_PALETTE_PREFERENCE();
    // With a dark preference the last step, from Dark to System, keeps the scheme, and only the
    // frame value tells the two modes apart.
    setSystemPreference(Scheme::Dark);
    Theme theme(m_bridge, store());
    QSignalSpy changes(&theme, &Theme::modeChanged);
    struct Step
    {
        ThemeMode mode;
        QString text;
        QString label;
        Scheme scheme;
        std::optional<WindowTheme> frame;
    };
    const Step steps[] = {
        {ThemeMode::Light, "light", "Theme: Light", Scheme::Light, WindowTheme::Light},
        {ThemeMode::Dark, "dark", "Theme: Dark", Scheme::Dark, WindowTheme::Dark},
        {ThemeMode::System, "system", "Theme: System", Scheme::Dark, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        const qsizetype framesBefore = m_bridge.windowThemes.size();
        theme.cycle();
        EXPECT_EQ(theme.mode(), step.mode);
        // takeLast removes the record it reads, so a later pass cannot mistake an old signal for
        // its own.
        EXPECT_EQ(changes.takeLast().at(0).value<ThemeMode>(), step.mode);
        EXPECT_EQ(theme.themeLabel(), step.label);
        EXPECT_EQ(theme.toolTip(), step.label + QStringLiteral(" (click to change)"));
        EXPECT_EQ(Palette::instance().scheme(), step.scheme);
        // Exactly one new entry means that last() below comes from this cycle and not from an
        // earlier one.
        ASSERT_EQ(m_bridge.windowThemes.size(), framesBefore + 1);
        EXPECT_EQ(m_bridge.windowThemes.last(), step.frame);
        EXPECT_EQ(stored(), step.text);
    }
}

TEST_F(ThemeTest, StartsInTheStoredModeOnlyOnAnExactMatch)
{
    const struct
    {
        // An empty optional leaves the key unwritten, whereas a null QString is written as a
        // value; both must end in System.
        std::optional<QString> stored;
        ThemeMode mode;
    } cases[] = {
        {QStringLiteral("light"), ThemeMode::Light},
        {QStringLiteral("dark"), ThemeMode::Dark},
        {QStringLiteral("system"), ThemeMode::System},
        {QStringLiteral("Dark"), ThemeMode::System},
        {QStringLiteral("LIGHT"), ThemeMode::System},
        {QStringLiteral(" dark"), ThemeMode::System},
        {QStringLiteral("night"), ThemeMode::System},
        {QString(), ThemeMode::System},
        {std::nullopt, ThemeMode::System},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        // The Theme of the previous case wrote its mode to this file. Without the removal, the
        // case with no stored value would read that mode instead.
        QFile::remove(storePath());
        if (c.stored)
            storeValue(*c.stored);
        const Theme theme(m_bridge, store());
        EXPECT_EQ(theme.mode(), c.mode);
        // Whatever was read, the mode in force is written back.
        EXPECT_EQ(stored(), themeModeText(c.mode));
    }
}

TEST_F(ThemeTest, AStartInTheStoredModeLeavesTheStoreAsItWas)
{
    // A file written by hand: a rewrite would drop the comment.
    for (const auto& [mode, rewritten] : {std::pair{"dark", false}, std::pair{"night", true}}) {
        SCOPED_TRACE(mode);
        // QSettings reads keys under [General] without a group prefix, so this line sets the plain
        // key olvarent.theme. "dark" is a valid mode and the bytes must stay as they are; "night"
        // falls back to System, so the text must change.
        const QByteArray text =
            QByteArray("; kept by hand\n[General]\nolvarent.theme=") + mode + "\n";
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the text to disk before the Theme opens the same path.
        file.close();
        const Theme theme(m_bridge, store());
        // The Theme is still alive here, so a rewrite must have reached the disk by the end of its
        // constructor, not only when its settings object is destroyed.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll() != text, rewritten);
        file.close();
    }
}

TEST_F(ThemeTest, AFailingStoreStartsInSystemAndStillCycles)
{
    // Proves first that such a store really reports an error on writing; otherwise the checks
    // below could pass on a store that works.
    auto probe = failingStore();
    probe->setValue(Theme::STORE_KEY, QStringLiteral("dark"));
    probe->sync();
    ASSERT_NE(probe->status(), QSettings::NoError);

    Theme theme(m_bridge, failingStore());
    EXPECT_EQ(theme.mode(), ThemeMode::System);
    theme.cycle();
    EXPECT_EQ(theme.mode(), ThemeMode::Light);
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
    theme.cycle();
    EXPECT_EQ(theme.mode(), ThemeMode::Dark);
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Dark);
    EXPECT_EQ(m_bridge.windowThemes.last(), WindowTheme::Dark);

    // The first Theme had reached Dark, but nothing could be saved, so a new one begins in System
    // again.
    const Theme restarted(m_bridge, failingStore());
    EXPECT_EQ(restarted.mode(), ThemeMode::System);
}

TEST_F(ThemeTest, AForcedModeOverridesTheSystemPreference)
{
    SKIP_WITHOUT_PALETTE_PREFERENCE();
    setSystemPreference(Scheme::Light);
    storeValue(QStringLiteral("dark"));
    {
        // This scope ends before the store is changed, so the second Theme acts like a restart and
        // is the only one alive when the scheme is checked.
        const Theme theme(m_bridge, store());
        EXPECT_EQ(Palette::instance().scheme(), Scheme::Dark);
        EXPECT_EQ(m_bridge.windowThemes.last(), WindowTheme::Dark);
    }
    storeValue(QStringLiteral("system"));
    const Theme theme(m_bridge, store());
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
    EXPECT_EQ(m_bridge.windowThemes.last(), std::nullopt);
}

TEST_F(ThemeTest, SystemModeFollowsAChangeOfTheSystemPreferenceWhileRunning)
{
    SKIP_WITHOUT_PALETTE_PREFERENCE();
    setSystemPreference(Scheme::Dark);
    Theme theme(m_bridge, store());
    QSignalSpy changes(&theme, &Theme::modeChanged);
    ASSERT_EQ(Palette::instance().scheme(), Scheme::Dark);

    const qsizetype frames = m_bridge.windowThemes.size();
    // No event loop runs between this call and the checks, so the Theme has to react within the
    // call itself.
    setSystemPreference(Scheme::Light);
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
    // The frame is told again to follow the system, for a host that resolves that when asked.
    ASSERT_EQ(m_bridge.windowThemes.size(), frames + 1);
    EXPECT_EQ(m_bridge.windowThemes.last(), std::nullopt);
    setSystemPreference(Scheme::Dark);
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Dark);
    EXPECT_EQ(theme.mode(), ThemeMode::System);
    // modeChanged is about the mode, not the scheme: the scheme changed twice while the mode
    // stayed System.
    EXPECT_EQ(changes.size(), 0);

    // A forced mode stays put.
    theme.cycle(); // light
    setSystemPreference(Scheme::Dark);
    EXPECT_EQ(Palette::instance().scheme(), Scheme::Light);
}

// The tooltip on show, drawn as the user sees it.
QImage shownToolTip(QWidget& over)
{
    QToolTip::showText(over.mapToGlobal(QPoint(5, 5)), QStringLiteral("Theme: Dark"), &over);
    // Qt shows tooltips in a private top-level widget without a public header, so it is found by
    // its class name.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w->grab().toImage();
    }
    // A null image means that no tooltip was visible; the caller must check for it before reading
    // pixels.
    return {};
}

TEST_F(ThemeTest, WhatTheToolkitDrawsFollowsTheModeInForce)
{
    SKIP_WITHOUT_PALETTE_PREFERENCE();
    setSystemPreference(Scheme::Light);
    storeValue(QStringLiteral("dark"));
    Theme theme(m_bridge, store());
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Taken once before the loop, so that each pass can show that cycling has left this colour
    // alone.
    const QColor systemWindow = QGuiApplication::palette().color(QPalette::Window);

    // Dark, then light, then back to system (light): each takes effect at once.
    for (const Scheme scheme : {Scheme::Dark, Scheme::Light, Scheme::Light}) {
        SCOPED_TRACE(scheme == Scheme::Dark ? "dark" : "light");
        const auto colour = [scheme](PaletteRole role) { return Palette::color(role, scheme); };
        const QImage tip = shownToolTip(window);
        ASSERT_FALSE(tip.isNull());
        // The sampled pixel has to be plain background, clear of border and letters, so it is
        // taken at half the width, two rows below the top one.
        EXPECT_EQ(tip.pixelColor(tip.width() / 2, 2), colour(PaletteRole::Menu));
        // The widgets are made anew in each pass, after the mode has changed. As locals they are
        // destroyed before the window that is their parent, so it never deletes them itself.
        QLineEdit field(&window);
        EXPECT_EQ(field.palette().color(QPalette::Base), colour(PaletteRole::Input));
        EXPECT_EQ(field.palette().color(QPalette::Text), colour(PaletteRole::Text));
        QMessageBox box(&window);
        EXPECT_EQ(box.palette().color(QPalette::Window), colour(PaletteRole::Bg));
        EXPECT_EQ(box.palette().color(QPalette::WindowText), colour(PaletteRole::Text));
        // A window of its own, such as a dialog's scroll bar before it has a parent.
        QScrollBar bar;
        // Qt leaves polishing until a widget is first shown, and this one never is, so it has to
        // be asked for.
        bar.ensurePolished();
        EXPECT_EQ(bar.palette().color(QPalette::Button), colour(PaletteRole::TabActive));
        // The application's own palette, which may tell the system's preference, is untouched.
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), systemWindow);
        QToolTip::hideText();
        // Starting from the stored dark, the first call goes to System, which is light here, and
        // the second to Light; this gives the loop its order of Dark, Light, Light.
        theme.cycle();
    }
}

TEST_F(ThemeTest, TheToolkitKeepsTheModeWhenTheSystemChangesItsPalette)
{
    SKIP_WITHOUT_PALETTE_PREFERENCE();
    setSystemPreference(Scheme::Dark);
    storeValue(QStringLiteral("dark"));
    const Theme theme(m_bridge, store());
    // The change comes while the Theme is running and before the field exists, so the field must
    // get its colours from what is in force after the change.
    setSystemPreference(Scheme::Light);
    const QColor input = Palette::color(PaletteRole::Input, Scheme::Dark);
    QLineEdit field;
    field.ensurePolished();
    EXPECT_EQ(field.palette().color(QPalette::Base), input);
    // Tooltips have a palette of their own in Qt, apart from that of ordinary widgets, so it is
    // checked separately.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase),
              Palette::color(PaletteRole::Menu, Scheme::Dark));
}

// Each drawing is recognised by a fragment of its SVG text, with quotes and spacing, so rewriting
// the markup can fail here even if the icon looks the same.
TEST(ThemeIcons, EachModeHasItsOwnDrawing)
{
    EXPECT_TRUE(themeIconSvg(ThemeMode::System).contains(QStringLiteral("<rect")));
    EXPECT_TRUE(themeIconSvg(ThemeMode::Light).contains(QStringLiteral("r=\"3\"")));
    EXPECT_TRUE(themeIconSvg(ThemeMode::Dark).contains(QStringLiteral("a5.5 5.5")));
}
