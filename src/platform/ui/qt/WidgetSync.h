#pragma once
// Makes the Qt widget for a view and brings it up to date with the view:
// geometry, visibility, opacity, enabled state, accessible name and
// identifier, and what each kind shows. Edits the person makes in a text
// widget go back to the view.

#include <QWidget>

#include <memory>

namespace platform::ui {
class View;
}

namespace platform::ui::qt {

class ScaledBitmaps;

class WidgetSync {
public:
    enum Kind { Plain = 1, PushButton, CheckBox, RadioButton, Label, LineEdit, SecureLineEdit, ComboBox, TextBrowser, ProgressBar };

    static Kind kindOf(View& view);
    // `bitmaps`: the copies of bitmaps the views that draw share.
    static QWidget* create(View& view, QWidget* parent, const std::shared_ptr<ScaledBitmaps>& bitmaps);
    static void sync(View& view, QWidget& widget);
    // Widgets where Qt itself must see the person's clicks and keys.
    static bool takesTextInput(QWidget& widget);
};

}  // namespace platform::ui::qt
