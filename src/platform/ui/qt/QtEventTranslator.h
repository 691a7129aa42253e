#pragma once
// The person's input from Qt as toolkit events.

#include "platform/ui/Event.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <optional>

namespace platform::ui::qt {

class QtEventTranslator {
public:
    static Event fromKey(const QKeyEvent& event);
    // `location` in the window's content coordinates.
    static std::optional<Event> fromMouse(const QMouseEvent& event, Point location);
    static Event fromWheel(const QWheelEvent& event, Point location);
    // Keys that edit text, which a text widget must see itself.
    static bool editsText(const Event& event);
};

}  // namespace platform::ui::qt
