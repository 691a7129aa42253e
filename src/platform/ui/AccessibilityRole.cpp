/*
 * Maps each accessibility role to the fixed English words that name it, through a single switch
 * with no state.
 */
#include "platform/ui/AccessibilityRole.h"

namespace platform::ui {

// The views point at string literals, so they stay valid for the whole run and callers need not
// copy them. The words do not always follow the enumerator: StaticText gives "text", and
// PopUpButton has a hyphen.
std::string_view accessibilityRoleName(AccessibilityRole role) {
    // There is no default case, so a compiler that checks switches over enums can warn when a new
    // role is added without a name here.
    switch (role) {
        case AccessibilityRole::Group: return "group";
        case AccessibilityRole::Window: return "window";
        case AccessibilityRole::Sheet: return "sheet";
        case AccessibilityRole::Dialog: return "dialog";
        case AccessibilityRole::Button: return "button";
        case AccessibilityRole::CheckBox: return "checkbox";
        case AccessibilityRole::RadioButton: return "radio button";
        case AccessibilityRole::RadioGroup: return "radio group";
        case AccessibilityRole::PopUpButton: return "pop-up button";
        case AccessibilityRole::StaticText: return "text";
        case AccessibilityRole::Heading: return "heading";
        case AccessibilityRole::TextField: return "text field";
        case AccessibilityRole::SecureTextField: return "secure text field";
        case AccessibilityRole::TextArea: return "text area";
        case AccessibilityRole::Image: return "image";
        case AccessibilityRole::ProgressIndicator: return "progress indicator";
        case AccessibilityRole::BusyIndicator: return "busy indicator";
        case AccessibilityRole::Table: return "table";
        case AccessibilityRole::Outline: return "outline";
        case AccessibilityRole::Row: return "row";
        case AccessibilityRole::Cell: return "cell";
        case AccessibilityRole::List: return "list";
        case AccessibilityRole::ScrollArea: return "scroll area";
        case AccessibilityRole::Link: return "link";
        case AccessibilityRole::Menu: return "menu";
        case AccessibilityRole::MenuItem: return "menu item";
    }
    // Every enumerator returns above, so this is reached only by a number cast to the enum that
    // matches none of them.
    return "group";
}

}  // namespace platform::ui
