#include "platform/ui/controls/RadioGroup.h"

namespace platform::ui {

RadioGroup::RadioGroup(std::vector<std::string> options)
    : Control({}, AccessibilityRole::RadioGroup), selectedIndex(this, -1), stack_(std::make_shared<StackView>()) {
    stack_->alignment.set(StackAlignment::Leading);
    stack_->spacing.set(6);
    selectionChanges_ = selectedIndex.observe([this](const long&) { reflectSelection(); });
    if (!options.empty()) setOptions(options);
}

void RadioGroup::setOptions(const std::vector<std::string>& options) {
    if (!stack_->superview()) addSubview(stack_);
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const long index = static_cast<long>(i);
        auto b = Button::radio(options[i], [this, index](Control&) { choose(index); });
        buttons_.push_back(b);
        stack_->addArrangedSubview(b);
    }
    if (selectedIndex() >= static_cast<long>(options.size())) selectedIndex.set(-1);
    reflectSelection();
    noteChange(Effect::Layout);
}

void RadioGroup::layout() { stack_->frame.set(bounds()); }

bool RadioGroup::choose(long index) {
    if (!isEffectivelyEnabled() || index < 0 || static_cast<std::size_t>(index) >= buttons_.size()) return false;
    selectedIndex.set(index);
    reflectSelection();
    sendAction();
    return true;
}

void RadioGroup::reflectSelection() {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->state.set(static_cast<long>(i) == selectedIndex() ? ControlState::On : ControlState::Off);
}

std::string RadioGroup::accessibilityValue() const {
    const long i = selectedIndex();
    return i >= 0 && static_cast<std::size_t>(i) < buttons_.size() ? buttons_[static_cast<std::size_t>(i)]->title() : std::string();
}

}  // namespace platform::ui
