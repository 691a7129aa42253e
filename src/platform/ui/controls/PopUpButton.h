#pragma once
// A button that shows the title of its selected item and lets the person
// choose another from its menu.

#include "platform/ui/Menu.h"
#include "platform/ui/controls/Control.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class PopUpButton : public Control {
public:
    explicit PopUpButton(std::vector<std::string> titles = {});

    // -1 when nothing is selected.
    Property<long> selectedIndex;

    Menu& menu() { return *menu_; }
    std::shared_ptr<Menu> sharedMenu() { return menu_; }
    void addItem(std::string title);
    void removeAllItems();
    std::size_t numberOfItems() const { return menu_->items().size(); }
    std::string titleOfSelectedItem() const;
    std::vector<std::string> itemTitles() const;
    bool selectItemWithTitle(const std::string& title);
    // The person chose an item: it is selected and the action is sent.
    bool choose(long index);

    Size intrinsicContentSize() const override;
    bool mouseDown(const Event& event) override;
    // Opens the menu; the menu then takes the arrows and Return.
    bool openMenu();
    bool acceptsFirstResponder() const override { return !refusesFirstResponder() && isEffectivelyEnabled(); }
    // Space and the vertical arrows open the menu.
    bool keyDown(const Event& event) override;
    bool accessibilityPerformPress() override { return openMenu(); }
    std::string accessibilityValue() const override { return titleOfSelectedItem(); }
    std::string displayedText() const override { return titleOfSelectedItem(); }
    std::string kindName() const override { return "PopUpButton"; }

private:
    std::shared_ptr<Menu> menu_;
    // The menu may outlive the button; its items then do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::ui
