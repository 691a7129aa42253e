/*
 * Translates Qt's key, mouse and wheel events into toolkit events, and tells which translated keys
 * a text widget should handle itself. The three translations share one mapping of modifiers. Mouse
 * and wheel positions are supplied by the caller, already converted, and Qt's own position is
 * ignored. editsText() works on the result of fromKey(), relying on its key, characters and
 * modifiers.
 */
#include "platform/ui/qt/QtEventTranslator.h"

#include "platform/ui/qt/QtConvert.h"

namespace platform::ui::qt {
namespace {

unsigned modifiersOf(Qt::KeyboardModifiers m) {
    unsigned out = NoModifier;
    if (m & Qt::ShiftModifier) out |= ShiftKey;
    if (m & Qt::ControlModifier) out |= ControlKey;
    if (m & Qt::AltModifier) out |= OptionKey;
    if (m & Qt::MetaModifier) out |= CommandKey;
    return out;
}

}  // namespace

Event QtEventTranslator::fromKey(const QKeyEvent& e) {
    // Keys not listed below stay Character, even those that type nothing, such as F1; their
    // characters are then empty and editsText() turns them down.
    Key key = Key::Character;
    switch (e.key()) {
        case Qt::Key_Escape: key = Key::Escape; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: key = Key::Return; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: key = Key::Tab; break;
        case Qt::Key_Backspace: key = Key::Backspace; break;
        case Qt::Key_Delete: key = Key::Delete; break;
        case Qt::Key_Left: key = Key::Left; break;
        case Qt::Key_Right: key = Key::Right; break;
        case Qt::Key_Up: key = Key::Up; break;
        case Qt::Key_Down: key = Key::Down; break;
        case Qt::Key_Space: key = Key::Space; break;
        case Qt::Key_Home: key = Key::Home; break;
        case Qt::Key_End: key = Key::End; break;
        default: break;
    }
    Event out = key == Key::Character ? Event::keyDown(toStdString(e.text())) : Event::keyDown(key);
    out.key = key;
    // Named keys get Qt's text as well when the event was built without any.
    if (out.characters.empty()) out.characters = toStdString(e.text());
    out.type = e.type() == QEvent::KeyRelease ? EventType::KeyUp : EventType::KeyDown;
    out.modifiers = modifiersOf(e.modifiers());
    // Shift-Tab arrives as its own key.
    if (e.key() == Qt::Key_Backtab) out.modifiers |= ShiftKey;
    out.isRepeat = e.isAutoRepeat();
    return out;
}

std::optional<Event> QtEventTranslator::fromMouse(const QMouseEvent& e, Point location) {
    Event out;
    switch (e.type()) {
        case QEvent::MouseButtonPress: out.type = EventType::MouseDown; break;
        case QEvent::MouseButtonDblClick:
            // Qt sends a double-click in place of the second press, so it must count as a press or
            // the release after it would have no partner.
            out.type = EventType::MouseDown;
            out.clickCount = 2;
            break;
        case QEvent::MouseButtonRelease: out.type = EventType::MouseUp; break;
        // Asks for the buttons held down, because a move event names no single button.
        case QEvent::MouseMove: out.type = e.buttons() ? EventType::MouseDragged : EventType::MouseMoved; break;
        default: return std::nullopt;
    }
    out.location = location;
    out.modifiers = modifiersOf(e.modifiers());
    return out;
}

Event QtEventTranslator::fromWheel(const QWheelEvent& e, Point location) {
    // Pixel distances are preferred where the device gives them. Otherwise the angle, in eighths
    // of a degree, becomes degrees: a usual wheel notch of 120 scrolls by 15.
    const QPointF delta = e.pixelDelta().isNull() ? QPointF(e.angleDelta()) / 8.0 : QPointF(e.pixelDelta());
    Event out = Event::scroll(location, delta.x(), delta.y());
    out.modifiers = modifiersOf(e.modifiers());
    return out;
}

bool QtEventTranslator::editsText(const Event& e) {
    // Control and Command combinations are left to the toolkit as possible shortcuts; Shift and
    // Option still count as editing.
    if ((e.modifiers & (ControlKey | CommandKey)) != 0) return false;
    switch (e.key) {
        case Key::Character: return !e.characters.empty();
        case Key::Space:
        case Key::Backspace:
        case Key::Delete:
        case Key::Left:
        case Key::Right:
        case Key::Home:
        case Key::End: return true;
        // Return, Tab, Escape, Up and Down end here, so they are not claimed for the text widget.
        default: return false;
    }
}

}  // namespace platform::ui::qt
