#pragma once
// A view that takes input and reports it through an action: enabled state,
// font, alignment, and a target/action in the form of a callback that gets
// the sending control. A control takes input only when it is enabled, shown,
// in a window that accepts input, and inside no container that has switched
// input off (View::interactionEnabled).

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <functional>

namespace platform::ui {

enum class TextAlignment { Natural, Left, Center, Right, Justified };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    Control(Rect frame, AccessibilityRole role);

    Property<bool> enabled;
    Property<Font> font;
    Property<TextAlignment> alignment;
    // Kept out of the focus (and so of Tab): a radio button whose group
    // takes the focus for it.
    Property<bool> refusesFirstResponder;

    void setAction(Action action) { action_ = std::move(action); }
    void clearAction() { action_ = nullptr; }
    const Action& action() const { return action_; }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action (a copy of it, so the action may replace itself).
    // False when there is none.
    bool sendAction();
    // Enabled, shown and inside no container that switched input off.
    bool isEffectivelyEnabled() const;

private:
    Action action_;
};

}  // namespace platform::ui
