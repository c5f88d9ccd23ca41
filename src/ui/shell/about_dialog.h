// The About dialog: a veil over the whole window with a box in its middle that shows the logo,
// name, version, description, the maker's credits and a Close button. Modal for the mouse: the
// veil takes every mouse event, and a press on it (any button) asks to close. On a window too low
// for the whole box, all but the Close button scrolls inside it. Created by the shell
// when the dialog opens, as a child of the window's content, which it covers and follows; deleted
// by the shell (with deleteLater(), since the request to close comes from inside its own event
// handlers) when it closes. UI thread.
#pragma once

#include "drawing/palette.h"
#include "ui/shell/veil.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <utility>

class HostBridge;
class QAbstractButton;
class QLabel;
class QScrollArea;

class AboutDialog final : public Veil
{
    Q_OBJECT
public:
    static constexpr int BOX_WIDTH = 360;
    static constexpr int WINDOW_MARGIN = 16;

    // `year` is the calendar year shown in the footer (the year the program started). Covers
    // `parent` and stays above its other children; not shown until show() is called.
    AboutDialog(HostBridge& bridge, int year, QWidget* parent);

    // The version shown after "Version "; empty until the host has reported it.
    void setVersion(const QString& version);

    // The box's geometry in the dialog's coordinates.
    QRect boxRect() const;

public slots:
    // Asks to close the dialog (the Close button, a press on the veil, or the window's keys).
    void requestClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* addLabel(const QString& text, int pixelSize, int weight, PaletteRole colourRole);
    void placeBox();
    void restyle();
    const QPixmap& shadowFor(QSize boxSize);

    HostBridge& m_bridge;
    QWidget* m_box;
    // What scrolls inside the box: everything above the Close button.
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QAbstractButton* m_close = nullptr;
    QLabel* m_version = nullptr;
    // Each text and the palette entry of its colour.
    QList<std::pair<QLabel*, PaletteRole>> m_texts;
    QPixmap m_shadow;
    QSize m_shadowBoxSize;
    QRgb m_shadowColour = 0;
};
