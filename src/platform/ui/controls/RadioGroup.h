#pragma once
// A column of radio buttons of which one (or none) is selected.

#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Control.h"

#include <string>
#include <vector>

namespace platform::ui {

class RadioGroup : public Control {
public:
    explicit RadioGroup(std::vector<std::string> options = {});

    // -1 when none is selected.
    Property<long> selectedIndex;

    void setOptions(const std::vector<std::string>& options);
    std::size_t count() const { return buttons_.size(); }
    Button* button(std::size_t index) const { return index < buttons_.size() ? buttons_[index].get() : nullptr; }
    // The person chose an option: it is selected and the action is sent.
    bool choose(long index);

    Size intrinsicContentSize() const override { return stack_->intrinsicContentSize(); }
    Size sizeThatFits(Size proposal) const override { return stack_->sizeThatFits(proposal); }
    void layout() override;
    std::string accessibilityValue() const override;
    // The group takes the focus for its buttons: the arrows choose the
    // previous or next option, Space the one selected (or the first).
    bool acceptsFirstResponder() const override { return !refusesFirstResponder() && isEffectivelyEnabled() && count() > 0; }
    bool keyDown(const Event& event) override;
    std::string kindName() const override { return "RadioGroup"; }

private:
    void reflectSelection();
    std::shared_ptr<StackView> stack_;
    std::vector<std::shared_ptr<Button>> buttons_;
    Subscription selectionChanges_;
};

}  // namespace platform::ui
