// A toolbar button drawn by the program: an icon or a short text, the hover and disabled looks, and
// the hand cursor while enabled. Owned by the toolbar; UI thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

#include <functional>

// Makes a button's icon in a colour for a device pixel ratio.
using IconMaker = std::function<QPixmap(const QColor& colour, qreal dpr)>;

class ToolButton final : public QAbstractButton
{
public:
    explicit ToolButton(const QString& toolTip, QWidget* parent = nullptr);

    // The icon drawn at its natural size, centred, in the button's current text colour.
    void setIconMaker(IconMaker maker);
    // A text drawn in the given pixel size, every digit in a cell of the same width.
    void setLabel(const QString& label, int pixelSize);
    const QString& label() const { return m_label; }
    void setMinimumButtonWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hovered() const { return isEnabled() && underMouse(); }
    // The widest digit's advance: digits share it so that a changing number keeps its width.
    qreal digitCell() const;
    qreal labelWidth() const;

    IconMaker m_iconMaker;
    QString m_label;
    int m_minimumWidth = 26;
};
