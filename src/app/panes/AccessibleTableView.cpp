/*
 * Looks the delegate up afresh with a run-time cast on each press, so a delegate without row-click
 * support simply makes the press fail.
 */
#include "app/panes/AccessibleTableView.h"

AccessibleTableViewRowClicks* AccessibleTableView::rowClicks() const {
    return dynamic_cast<AccessibleTableViewRowClicks*>(delegate());
}

bool AccessibleTableView::isAccessibilityPressAllowed() const { return rowClicks() != nullptr; }

bool AccessibleTableView::accessibilityPerformPress() {
    auto* clicks = rowClicks();
    if (!clicks) return false;
    // Stored before the call, so the delegate can already read the pressed row from the table it
    // is handed.
    lastMouseDownRow_ = selectedRow();
    clicks->rowWasClicked(*this);
    return true;
}
