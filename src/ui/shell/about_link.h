// The About dialog's link to the maker's site: underlined, with the hand cursor, while the pointer
// is over it; a primary click (press and release on it) activates it, and so does assistive
// technology's press. Owned by the About dialog; UI thread.
#pragma once

#include <QLabel>

#include <functional>

class AboutLink final : public QLabel
{
    Q_OBJECT
public:
    // `address` is where `activate` takes the user; shown nowhere, read out to screen readers.
    AboutLink(const QString& text, const QString& address, std::function<void()> activate,
              QWidget* parent);

    const QString& address() const { return m_address; }
    void activate() const { m_activate(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUnderlined(bool underlined);

    QString m_address;
    std::function<void()> m_activate;
    bool m_pressed = false;
};
