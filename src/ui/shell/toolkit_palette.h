// The colours of what the toolkit draws for the program (tooltips, text fields, scroll bars, and
// the message boxes and file dialogs it draws itself), kept to the version of the program's
// palette in force. Owned by the theme; UI thread.
//
// Only the palettes of tooltips and of widget classes are set. The application palette stays as
// the platform set it: where the system offers nothing better, its window colour is how the
// system's light or dark preference is read.
#pragma once

#include "drawing/palette.h"

#include <QObject>
#include <QPalette>

// The toolkit's palette for a version of the program's palette.
QPalette toolkitPalette(Scheme scheme);

class ToolkitPalette final : public QObject
{
    Q_OBJECT
public:
    // Applies the version in force at once and again whenever it changes.
    explicit ToolkitPalette(QObject* parent = nullptr);
    ~ToolkitPalette() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();
};
