#pragma once
// Makes the Qt widget for a view and brings it up to date with the view:
// geometry, visibility, opacity, enabled state, accessible name and
// identifier, and what each kind shows. Edits the person makes in a text
// widget go back to the view.

#include <QWidget>

namespace platform::ui {
class View;
}

namespace platform::ui::qt {

class WidgetSync {
public:
    enum Kind { Plain = 1, PushButton, CheckBox, RadioButton, Label, LineEdit, SecureLineEdit, ComboBox, TextBrowser, ProgressBar };

    static Kind kindOf(View& view);
    static QWidget* create(View& view, QWidget* parent);
    static void sync(View& view, QWidget& widget);
    // Widgets where Qt itself must see the person's clicks and keys.
    static bool takesTextInput(QWidget& widget);
};

}  // namespace platform::ui::qt
