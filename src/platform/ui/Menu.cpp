/*
 * Keeps an ordered list of shared items, each pointing back at its menu, and runs the cycle of
 * opening, choosing and closing. popUp() tells the delegate, refreshes the items through update()
 * and registers the menu with the application. Choosing an item or cancelling ends in close(),
 * which reports to the application first and the delegate second.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/Application.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace platform::ui {

Menu::Menu(std::string t) : title(std::move(t), Affinity::AnyThread), autoenablesItems(true, Affinity::AnyThread) {}

MenuItem& Menu::addItem(std::shared_ptr<MenuItem> item) {
    // The item must not be null: insertItem() would add nothing, and the reference returned below
    // would not be to a new entry.
    insertItem(item, items_.size());
    return *items_.back();
}

MenuItem& Menu::addItem(std::string t, MenuItem::Action action, std::string keyEquivalent) {
    return addItem(std::make_shared<MenuItem>(std::move(t), std::move(action), std::move(keyEquivalent)));
}

void Menu::addSeparator() { addItem(MenuItem::separator()); }

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item) return;
    // An item has a single menu_ pointer, so it leaves its former menu before joining this one.
    if (item->menu_ && item->menu_ != this) item->menu_->removeItem(*item);
    item->menu_ = this;
    // A submenu attached before its item joined a menu had no parent to record until now.
    if (item->submenu_) item->submenu_->supermenu_ = this;
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

void Menu::removeItem(const MenuItem& item) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i.get() == &item; });
    if (it == items_.end()) return;
    (*it)->menu_ = nullptr;
    items_.erase(it);
}

void Menu::removeAllItems() {
    for (auto& i : items_) i->menu_ = nullptr;
    items_.clear();
}

MenuItem* Menu::item(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

MenuItem* Menu::itemWithTitle(const std::string& t) const {
    for (const auto& i : items_)
        if (!i->isSeparator() && i->title() == t) return i.get();
    return nullptr;
}

long Menu::indexOf(const MenuItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return static_cast<long>(i);
    return -1;
}

void Menu::update() {
    if (auto* d = delegate()) {
        // No count, or a negative one, leaves the list alone. Going from 5 items to 3 drops the
        // last two; from 3 to 5 appends two blank ones.
        if (auto n = d->numberOfItems(*this); n && *n >= 0) {
            while (items_.size() > static_cast<std::size_t>(*n)) removeItem(*items_.back());
            while (items_.size() < static_cast<std::size_t>(*n)) addItem(std::make_shared<MenuItem>());
            for (std::size_t i = 0; i < items_.size(); ++i)
                if (!d->updateItem(*this, *items_[i], static_cast<long>(i))) break;
        }
    }
    if (autoenablesItems()) {
        // Overwrites enabled values set by hand at each update; separators stay as they are.
        for (auto& i : items_)
            if (!i->isSeparator()) i->enabled.set(i->hasAction() || i->submenu());
    }
}

void Menu::popUp(const MenuItem* positioningItem, Point location, View* view) {
    platform::assertMainThread("ui::Menu::popUp");
    if (auto* d = delegate()) d->menuWillOpen(*this);
    update();
    open_ = true;
    positioningItem_ = positioningItem;
    popUpLocation_ = location;
    popUpView_ = view ? view->sharedView() : nullptr;
    Application::shared().menuDidOpen(shared_from_this());
}

bool Menu::performActionForItem(std::size_t index) {
    MenuItem* chosen = item(index);
    if (!chosen || chosen->isSeparator() || !chosen->enabled() || chosen->hidden()) return false;
    // The action may remove the item or release the menu, so both are held until it returns.
    auto keepItem = chosen->shared_from_this();
    auto keepMenu = shared_from_this();
    close();
    if (chosen->action()) chosen->action()(*chosen);
    return true;
}

void Menu::cancelTracking() { close(); }

void Menu::close() {
    if (!open_) return;
    // Cleared before the callbacks, so a nested close() returns at once and the closing is
    // reported once.
    open_ = false;
    if (auto* app = Application::current()) app->menuDidClose(*this);
    if (auto* d = delegate()) d->menuDidClose(*this);
}

}  // namespace platform::ui
