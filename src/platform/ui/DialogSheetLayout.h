#pragma once
// The frame of a small dialog sheet: a titled window whose content is a
// dialog named by `label`, a column of controls inside the window's margins,
// and a trailing row of OK and Cancel buttons answering Return and Escape.
// The sheet adds its own controls to column() and calls fitToContent() once
// they are in, and again whenever one appears or hides, so the window's
// height follows its column and the buttons stay in view.
//
// Main thread only, like every view.

#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

#include <functional>

#include <memory>
#include <string>

namespace platform::ui {

class DialogSheetLayout {
public:
    DialogSheetLayout(double width, const std::string& label);

    const std::shared_ptr<Window>& window() const { return window_; }
    StackView& column() const { return *column_; }

    // Adds the row of `ok` (Return) and `cancel` (Escape), trailing, OK last.
    void addButtons(const std::shared_ptr<Button>& ok, const std::shared_ptr<Button>& cancel);
    // The same with buttons made here: "OK" and "Cancel", named for the
    // accessibility tree by the identifiers, running `ok` and `cancel`.
    void addButtons(const char* okIdentifier, std::function<void()> ok, const char* cancelIdentifier,
                    std::function<void()> cancel);
    // A hidden wrapping label at the end of the column, for what went wrong.
    std::shared_ptr<TextField> addHiddenNote(const char* identifier);
    void fitToContent();

private:
    double width_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<StackView> column_;
};

}  // namespace platform::ui
