#pragma once
// The frame the local-authentication sheets share: a titled dialog window
// named for a screen reader, a column of controls pinned inside its margins
// ending in a trailing row of OK (Return) and Cancel (Escape), and the
// window sized to the column.

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class StackView;
class TextField;
class Window;
}  // namespace platform::ui

namespace platform::localauth {

struct SheetButtons {
    const char* okIdentifier;
    const char* cancelIdentifier;
    std::function<void()> ok;
    std::function<void()> cancel;
};

// A dialog window of the sheets' width, named `label`.
std::shared_ptr<ui::Window> makeSheetWindow(const std::string& label);
// An empty column for the sheet's controls.
std::shared_ptr<ui::StackView> makeSheetColumn();
// A hidden note at the end of `column`, for what went wrong.
std::shared_ptr<ui::TextField> addSheetNote(ui::StackView& column, const char* identifier);
// Adds the buttons to `column`, puts the column into the window and sizes
// the window to it.
void finishSheet(ui::Window& window, const std::shared_ptr<ui::StackView>& column, SheetButtons buttons);

}  // namespace platform::localauth
