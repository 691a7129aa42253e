#pragma once
// The customization's outline: an outline whose selected row's check box
// Space turns on or off, so that a person on the keyboard opens a user's
// row with the arrow keys and leaves an item out without a pointer. A row
// opened or closed stays selected.

#include "platform/ui/controls/OutlineView.h"

#include <functional>

class CustomizeOutlineView final : public platform::ui::OutlineView {
public:
    // Switches the item's selection for the transfer.
    using Toggle = std::function<void(platform::ui::OutlineItem item)>;

    void setToggle(Toggle toggle) { toggle_ = std::move(toggle); }
    bool keyDown(const platform::ui::Event& event) override;

private:
    Toggle toggle_;
};
