/*
 * Takes the button's accessible name from the linked field, or from the base button once that
 * field is gone or was never set.
 */
#include "app/panes/AssignableAccessibilityButton.h"

std::string AssignableAccessibilityButton::accessibilityName() const {
    if (auto field = accesssibilityLabel()) return field->stringValue();
    return platform::ui::Button::accessibilityName();
}

bool AssignableAccessibilityButton::accessibilityPerformPress() {
    performClick();
    return true;
}
