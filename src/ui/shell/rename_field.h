// The one-line field that stands in for a tab's title while its project is renamed. Made and
// owned by that tab; UI thread. Ends the rename on Enter, on Escape, when it loses the keyboard
// focus and when a mouse button is pressed anywhere outside it.
#pragma once

#include <QLineEdit>

class QMouseEvent;
class Tab;
class TabStrip;

class RenameField final : public QLineEdit
{
public:
    RenameField(Tab& tab, TabStrip& strip);
    ~RenameField() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isOutside(const QObject* receiver, const QMouseEvent& press) const;
    void finish(bool commit);
    void restyle();

    Tab& m_tab;
    TabStrip& m_strip;
};
