// The window's modes held as plain values for tests, with the reasons a platform gives for the
// commands it cannot do. Owned by a test; UI thread.
#pragma once

#include "workspace/window_modes.h"

#include <QHash>
#include <QSet>

class FakeWindowModes final : public WindowModes
{
public:
    QSet<WindowMode> on;
    int percent = OPACITY_MAX;
    QHash<Command, QString> reasons;

    bool isOn(WindowMode mode) const override { return on.contains(mode); }
    void setOn(WindowMode mode, bool value) override
    {
        if (value)
            on.insert(mode);
        else
            on.remove(mode);
    }
    int opacity() const override { return percent; }
    void setOpacity(int value) override { percent = value; }
    QString unavailable(Command command) const override { return reasons.value(command); }
};
