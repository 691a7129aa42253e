#pragma once
// A button whose accessible name is the text of another field (a label next
// to it); an accessibility press clicks it.

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

#include <memory>
#include <string>

class AssignableAccessibilityButton : public platform::ui::Button {
public:
    using platform::ui::Button::Button;

    // The field whose text names the button; held weakly.
    void setAccesssibilityLabel(const std::shared_ptr<platform::ui::TextField>& field) { labelField_ = field; }
    std::shared_ptr<platform::ui::TextField> accesssibilityLabel() const { return labelField_.lock(); }

    std::string accessibilityName() const override;
    bool accessibilityPerformPress() override;
    std::string kindName() const override { return "AssignableAccessibilityButton"; }

private:
    std::weak_ptr<platform::ui::TextField> labelField_;
};
