#pragma once
// A text field that reports whether its text wraps. When it is loaded it
// records the height of its text as loaded (one line); setting its text is
// done on the next turn of the main queue, after which `multiline` says
// whether the new text is taller than that line. Main thread only.

#include "platform/ui/controls/TextField.h"

#include <string>

class TextFieldCellWithMultilineProperty : public platform::ui::TextField {
public:
    explicit TextFieldCellWithMultilineProperty(std::string text = {});

    // Records the height of the text as it is now as the height of one line.
    void awakeFromNib();
    double lineHeight() const { return lineHeight_; }
    bool multiline() const { return multiline_; }

    // Sets the text on the next turn of the main queue, then updates `multiline`.
    void setStringValue(std::string text);

    std::string kindName() const override { return "TextFieldCellWithMultilineProperty"; }

private:
    double textHeight() const;

    double lineHeight_ = 0;
    bool multiline_ = false;
};
