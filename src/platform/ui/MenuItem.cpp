/*
 * Builds menu items and separators, and keeps a submenu's link to its parent menu in step when the
 * submenu is replaced.
 */
#include "platform/ui/MenuItem.h"

#include "platform/ui/Menu.h"

namespace platform::ui {

MenuItem::MenuItem(std::string t, Action action, std::string key)
    : title(std::move(t), Affinity::AnyThread),
      keyEquivalent(std::move(key), Affinity::AnyThread),
      image(Image{}, Affinity::AnyThread),
      state(ControlState::Off, Affinity::AnyThread),
      enabled(true, Affinity::AnyThread),
      hidden(false, Affinity::AnyThread),
      tag(0, Affinity::AnyThread),
      representedObject(Value{}, Affinity::AnyThread),
      action_(std::move(action)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    // Being disabled makes Menu::performActionForItem() refuse it.
    item->enabled.set(false);
    return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    if (submenu_) submenu_->supermenu_ = nullptr;
    submenu_ = std::move(submenu);
    // This is null while the item is in no menu; Menu::insertItem() sets the link later.
    if (submenu_) submenu_->supermenu_ = menu_;
}

}  // namespace platform::ui
