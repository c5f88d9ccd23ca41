// The named colours of the window in their dark and light versions, and which version is in force.
// One instance for the program; read by every view on the UI thread, switched by the theme.
#pragma once

#include <QColor>
#include <QObject>

enum class Scheme { Dark, Light };

// What a colour of the window is for; each has a dark and a light version.
enum class PaletteRole {
    Bg,
    Tabbar,
    Tab,
    TabActive,
    TabHover,
    Board,
    GridDot,
    Status,
    Line,
    Text,
    TextDim,
    Accent,
    Menu,
    MenuHover,
    Hover,
    Border,
    Input,
    Kbd,
    KbdBorder,
    Shadow,
    ItemShadow,
    Overlay,
};

class Palette final : public QObject
{
    Q_OBJECT
public:
    static Palette& instance();

    Scheme scheme() const { return m_scheme; }
    void setScheme(Scheme scheme);

    // The colour of a role in the version in force, or in the given one.
    QColor color(PaletteRole role) const;
    static QColor color(PaletteRole role, Scheme scheme);

signals:
    void changed();

private:
    Palette() = default;

    Scheme m_scheme = Scheme::Dark;
};
