/*
 * Translates a key press into the name of a text command, emits that name, then hands the same
 * event to the standard text view. The emission does not consume the key: the base class receives
 * every event, Tab included, and its answer is the one returned. Listeners therefore hear of a
 * command before the standard handling acts on the key.
 */
#include "app/panes/HXKeyboardNavigatableTextView.h"

std::string HXKeyboardNavigatableTextView::commandForKey(const platform::ui::Event& event) {
    using platform::ui::Key;
    switch (event.key) {
    case Key::Escape:
        return "cancelOperation:";
    case Key::Return:
        return "insertNewline:";
    case Key::Tab:
        return "insertTab:";
    case Key::Backspace:
        return "deleteBackward:";
    case Key::Delete:
        return "deleteForward:";
    case Key::Left:
        return "moveLeft:";
    case Key::Right:
        return "moveRight:";
    case Key::Up:
        return "moveUp:";
    case Key::Down:
        return "moveDown:";
    case Key::Home:
        return "moveToBeginningOfDocument:";
    case Key::End:
        return "moveToEndOfDocument:";
    case Key::Space:
    case Key::Character:
        return "insertText:";
    }
    // Reached only by a key value that has no case above.
    return "noop:";
}

void HXKeyboardNavigatableTextView::interpretKeyEvent(const platform::ui::Event& event) {
    commandInterpreted.emit(commandForKey(event));
}

bool HXKeyboardNavigatableTextView::keyDown(const platform::ui::Event& event) {
    // Keys without text of their own (the arrows, Home, End) still carry
    // their key: only an event with neither has no characters.
    const bool hasCharacters = !event.characters.empty() || event.key != platform::ui::Key::Character;
    // Tab is recognised by its key or by its character code 9, so an event that carries only the
    // character is left out too.
    const bool isTab = event.key == platform::ui::Key::Tab || event.firstCharacterUnit() == 9;
    if (hasCharacters && !isTab) interpretKeyEvent(event);
    return platform::ui::TextView::keyDown(event);
}
