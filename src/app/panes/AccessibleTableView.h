#pragma once
// A table whose rows a screen reader can press: the press goes to the
// table's delegate as a row click, when the delegate takes row clicks.

#include "platform/ui/controls/TableView.h"

// What a delegate of an AccessibleTableView implements to take row clicks.
class AccessibleTableViewRowClicks {
public:
    virtual ~AccessibleTableViewRowClicks() = default;
    virtual void rowWasClicked(platform::ui::TableView& table) = 0;
};

class AccessibleTableView : public platform::ui::TableView {
public:
    // The row that was selected when the last accessibility press came; -1 before.
    long lastMouseDownRow() const { return lastMouseDownRow_; }
    // Whether an accessibility press is allowed: the delegate takes row clicks.
    bool isAccessibilityPressAllowed() const;
    bool accessibilityPerformPress() override;
    std::string kindName() const override { return "AccessibleTableView"; }

private:
    AccessibleTableViewRowClicks* rowClicks() const;
    long lastMouseDownRow_ = -1;
};
