/*
 * Builds input events and reads the leading character of their text as a UTF-16 unit. The two
 * keyDown() overloads work in opposite directions: one infers the key from the text, the other
 * takes the text from keyCharacters(). Fields that a factory does not set keep the defaults
 * declared in Event.
 */
#include "platform/ui/Event.h"

namespace platform::ui {

std::uint32_t Event::firstCharacterUnit() const {
    if (characters.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(characters[0]);
    if (b0 < 0x80) return b0;
    std::uint32_t cp = 0;
    std::size_t len = 0;
    if ((b0 & 0xE0) == 0xC0) { cp = b0 & 0x1F; len = 2; }
    else if ((b0 & 0xF0) == 0xE0) { cp = b0 & 0x0F; len = 3; }
    else if ((b0 & 0xF8) == 0xF0) { cp = b0 & 0x07; len = 4; }
    else return 0xFFFD;
    // Text that ends inside a sequence gives the replacement character; without this check the
    // loop below would read past the end.
    if (characters.size() < len) return 0xFFFD;
    // Each further byte adds its low six bits: E2 82 AC builds up as 0x2, 0x82, 0x20AC.
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(characters[i]) & 0x3F);
    // Beyond the basic plane the first UTF-16 unit is the high surrogate.
    if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);
    return cp;
}

// Keys without a case here, such as the arrows and Delete, give an empty string, so
// firstCharacterUnit() is 0 for their events.
std::string keyCharacters(Key key) {
    switch (key) {
        case Key::Escape: return "\x1b";
        case Key::Return: return "\r";
        case Key::Tab: return "\t";
        case Key::Backspace: return "\x7f";
        case Key::Space: return " ";
        default: return {};
    }
}

Event Event::keyDown(std::string characters, unsigned modifiers, bool repeat) {
    Event e;
    e.type = EventType::KeyDown;
    e.modifiers = modifiers;
    e.isRepeat = repeat;
    // Only a whole string matches. A "\n" counts as Return but stays "\n" in the event's
    // characters.
    if (characters == "\x1b") e.key = Key::Escape;
    else if (characters == "\r" || characters == "\n") e.key = Key::Return;
    else if (characters == "\t") e.key = Key::Tab;
    else if (characters == "\x7f" || characters == "\b") e.key = Key::Backspace;
    // Moved last, because the comparisons above still read it.
    e.characters = std::move(characters);
    return e;
}

Event Event::keyDown(Key key, unsigned modifiers, bool repeat) {
    Event e;
    e.type = EventType::KeyDown;
    e.key = key;
    e.characters = keyCharacters(key);
    e.modifiers = modifiers;
    e.isRepeat = repeat;
    return e;
}

Event Event::mouseDown(Point location, int clickCount) {
    Event e;
    e.type = EventType::MouseDown;
    e.location = location;
    e.clickCount = clickCount;
    return e;
}

Event Event::mouseUp(Point location, int clickCount) {
    Event e = mouseDown(location, clickCount);
    e.type = EventType::MouseUp;
    return e;
}

Event Event::scroll(Point location, double dx, double dy) {
    Event e;
    e.type = EventType::ScrollWheel;
    e.location = location;
    e.deltaX = dx;
    e.deltaY = dy;
    return e;
}

}  // namespace platform::ui
