#pragma once
// What an element of the accessibility tree is, as a screen reader names it.

#include <string_view>

namespace platform::ui {

enum class AccessibilityRole {
    Group,
    Window,
    Sheet,
    Dialog,
    Button,
    CheckBox,
    RadioButton,
    RadioGroup,
    PopUpButton,
    StaticText,
    Heading,
    TextField,
    SecureTextField,
    TextArea,
    Image,
    ProgressIndicator,
    BusyIndicator,
    Table,
    Outline,
    Row,
    Cell,
    List,
    ScrollArea,
    Link,
    Menu,
    MenuItem,
};

std::string_view accessibilityRoleName(AccessibilityRole role);

}  // namespace platform::ui
