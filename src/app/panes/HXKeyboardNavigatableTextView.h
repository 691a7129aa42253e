#pragma once
// A text view that takes the keyboard and runs the text-input command bound
// to a key (move, insert a line, delete, ...) before the standard key
// handling; Tab is left to the standard handling alone, so it moves the focus.

#include "platform/ui/Signal.h"
#include "platform/ui/controls/TextView.h"

#include <string>

class HXKeyboardNavigatableTextView : public platform::ui::TextView {
public:
    bool acceptsFirstResponder() const override { return true; }
    bool keyDown(const platform::ui::Event& event) override;

    // The text-input command bound to a key ("moveLeft:", "insertNewline:",
    // "insertText:", ...).
    static std::string commandForKey(const platform::ui::Event& event);
    // Each command run by the key interpretation.
    platform::ui::Signal<std::string> commandInterpreted;

    std::string kindName() const override { return "HXKeyboardNavigatableTextView"; }

private:
    void interpretKeyEvent(const platform::ui::Event& event);
};
