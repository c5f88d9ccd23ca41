// The named colours of the window in their dark and light versions, and which version is in force.
// One instance for the program; read by every view on the UI thread, switched by the theme.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

enum class Scheme { Dark, Light };

class Palette final : public QObject
{
    Q_OBJECT
public:
    static Palette& instance();

    Scheme scheme() const { return m_scheme; }
    void setScheme(Scheme scheme);

    // The colour of an entry such as "--board" in the version in force; black for an unknown name.
    QColor color(const QString& entry) const;
    static QColor color(const QString& entry, Scheme scheme);

signals:
    void changed();

private:
    Palette() = default;

    Scheme m_scheme = Scheme::Dark;
};
