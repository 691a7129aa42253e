/*
 * Builds a column of radio buttons and keeps their marks equal to selectedIndex. Clicks and keys
 * both end in choose, which sets the index, updates the marks and sends the action. Setting
 * selectedIndex from code reaches the marks through the observer and sends nothing.
 */
#include "platform/ui/controls/RadioGroup.h"

#include "platform/ui/Application.h"

#include <algorithm>

namespace platform::ui {

RadioGroup::RadioGroup(std::vector<std::string> options)
    : Control({}, AccessibilityRole::RadioGroup), selectedIndex(this, -1), stack_(std::make_shared<StackView>()) {
    stack_->alignment.set(StackAlignment::Leading);
    stack_->spacing.set(6);
    selectionChanges_ = selectedIndex.observe([this](const long&) { reflectSelection(); });
    if (!options.empty()) setOptions(options);
}

void RadioGroup::setOptions(const std::vector<std::string>& options) {
    // The stack is attached on the first call and reused by later ones.
    if (!stack_->superview()) addSubview(stack_);
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const long index = static_cast<long>(i);
        auto b = Button::radio(options[i], [this, index](Control&) { choose(index); });
        // Focus stays with the group, whose keyDown handles the arrows for all buttons.
        b->refusesFirstResponder.set(true);
        buttons_.push_back(b);
        stack_->addArrangedSubview(b);
    }
    // A selection that still fits the new list is kept by position: index 2 survives a change to
    // three options but becomes -1 with two.
    if (selectedIndex() >= static_cast<long>(options.size())) selectedIndex.set(-1);
    // The buttons are new even when the index has not changed, so their marks must be set here.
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

bool RadioGroup::keyDown(const Event& event) {
    // Without options last would be -1 and there would be nothing to choose.
    if (event.modifiers != NoModifier || count() == 0) return false;
    const long last = static_cast<long>(count()) - 1;
    const long current = selectedIndex();
    bool mirrored = false;
    if (auto* app = Application::current()) mirrored = app->layoutDirection() == LayoutDirection::RightToLeft;
    switch (event.key) {
        // Keys stop at the ends without wrapping; at an end the same option is chosen again and
        // the action is sent again. With nothing selected (-1), Up gives max(0, -2) and Down
        // min(last, 0), so both choose the first option.
        case Key::Up: return choose(std::max(0L, current - 1));
        case Key::Down: return choose(std::min(last, current + 1));
        case Key::Left: return choose(mirrored ? std::min(last, current + 1) : std::max(0L, current - 1));
        case Key::Right: return choose(mirrored ? std::max(0L, current - 1) : std::min(last, current + 1));
        case Key::Space: return choose(std::max(0L, current));
        default: return false;
    }
}

std::string RadioGroup::accessibilityValue() const {
    const long i = selectedIndex();
    return i >= 0 && static_cast<std::size_t>(i) < buttons_.size() ? buttons_[static_cast<std::size_t>(i)]->title() : std::string();
}

}  // namespace platform::ui
