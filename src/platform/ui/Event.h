#pragma once
// A key, mouse or scroll event as a window receives it: from the presenter
// (the person's input) or from a test driver.

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <string>

namespace platform::ui {

enum class EventType { KeyDown, KeyUp, MouseDown, MouseUp, MouseMoved, MouseDragged, ScrollWheel, Swipe, Magnify };

// Keys that carry no text of their own, and Character for every other key.
enum class Key { Character, Escape, Return, Tab, Backspace, Delete, Left, Right, Up, Down, Space, Home, End };

enum Modifier : unsigned {
    NoModifier = 0,
    ShiftKey = 1u << 0,
    ControlKey = 1u << 1,
    OptionKey = 1u << 2,
    CommandKey = 1u << 3,
};

struct Event {
    EventType type = EventType::KeyDown;
    // Key events: the text the key produces, in UTF-8 ("\x1b" for Escape,
    // "\r" for Return, "\t" for Tab, "\x7f" for Backspace).
    std::string characters;
    Key key = Key::Character;
    unsigned modifiers = NoModifier;
    bool isRepeat = false;
    // Mouse and scroll events: where, in the window's content coordinates.
    Point location;
    int clickCount = 1;
    double deltaX = 0;
    double deltaY = 0;

    // The first UTF-16 code unit of the characters, 0 when there are none.
    std::uint32_t firstCharacterUnit() const;

    static Event keyDown(std::string characters, unsigned modifiers = NoModifier, bool repeat = false);
    static Event keyDown(Key key, unsigned modifiers = NoModifier, bool repeat = false);
    static Event mouseDown(Point location, int clickCount = 1);
    static Event mouseUp(Point location, int clickCount = 1);
    static Event scroll(Point location, double dx, double dy);
};

// The characters a key produces when typed alone.
std::string keyCharacters(Key key);

}  // namespace platform::ui
