#pragma once
// A pop-up menu attached to one of a pane's navigation buttons. A button whose
// menu is enabled opens the menu when pressed instead of navigating.

#include "app/panes/PelwickNavigateButton.h"
#include "platform/ui/Menu.h"

#include <atomic>

class PelwickButtonMenu : public platform::ui::Menu {
public:
    // No title, no items, disabled.
    explicit PelwickButtonMenu(PelwickNavigateButton associatedNavigateItem);

    bool menuEnabled() const { return menuEnabled_.load(); }
    void setMenuEnabled(bool enabled) { menuEnabled_.store(enabled); }
    PelwickNavigateButton associatedNavigateItem() const { return associatedNavigateItem_; }

private:
    std::atomic<bool> menuEnabled_{false};
    const PelwickNavigateButton associatedNavigateItem_;
};
