#pragma once
// A text field, editable or not: a label is a text field that is neither
// editable nor bezeled and draws no background. Wrapping is on when the field
// may have more than one line (maximumNumberOfLines 0 or > 1). Typing edits
// the end of the text; textDidChange reports edits by the person, not
// changes made by code.

#include "platform/ui/controls/Control.h"
#include "platform/ui/text/StyledText.h"

#include <optional>
#include <string>

namespace platform::ui {

class TextField : public Control {
public:
    explicit TextField(std::string text = {});
    static std::shared_ptr<TextField> label(std::string text);
    static std::shared_ptr<TextField> wrappingLabel(std::string text);

    Property<std::string> stringValue;
    Property<std::optional<StyledText>> attributedStringValue;
    Property<std::string> placeholder;
    Property<bool> editable;
    Property<bool> selectable;
    Property<bool> bezeled;
    Property<bool> drawsBackground;
    Property<std::optional<Color>> textColor;
    Property<std::optional<Color>> backgroundColor;
    // 1 keeps one line; 0 allows any number.
    Property<int> maximumNumberOfLines;
    // The width at which a wrapping field's intrinsic size wraps (0: none).
    Property<double> preferredMaxLayoutWidth;

    // The person changed the text (keys typed here, or an edit in the
    // presenter's widget).
    Signal<> textDidChange;
    void userDidEdit(std::string text);

    bool wraps() const { return maximumNumberOfLines() != 1; }
    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size proposal) const override;
    bool acceptsFirstResponder() const override { return editable() && isEffectivelyEnabled(); }
    bool keyDown(const Event& event) override;
    std::string accessibilityValue() const override;
    std::string accessibilityName() const override;
    std::string displayedText() const override;
    std::string kindName() const override { return editable() ? "TextField" : "Label"; }

private:
    Size measure(double width) const;
    Subscription editableChanges_;
};

}  // namespace platform::ui
