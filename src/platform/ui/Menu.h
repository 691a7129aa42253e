#pragma once
// A menu: a title and items, optionally filled by a delegate each time it
// opens. With automatic enabling (the default) an item is enabled exactly
// when it has an action or a submenu. Popping a menu up makes it the
// application's open menu until an item is chosen or it is dismissed; the
// presenter shows it and a test driver chooses from it.

#include "platform/ui/Geometry.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Property.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class Menu;
class View;

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // How many items the menu should have when it opens; nothing leaves the
    // items as they are.
    virtual std::optional<long> numberOfItems(Menu&) { return std::nullopt; }
    // Fills in item `index`; false stops updating the rest.
    virtual bool updateItem(Menu&, MenuItem&, long /*index*/) { return true; }
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(std::string title = {});

    Property<std::string> title;
    Property<bool> autoenablesItems;

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    MenuItem& addItem(std::shared_ptr<MenuItem> item);
    MenuItem& addItem(std::string title, MenuItem::Action action = {}, std::string keyEquivalent = {});
    void addSeparator();
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItem(const MenuItem& item);
    void removeAllItems();
    MenuItem* item(std::size_t index) const;
    MenuItem* itemWithTitle(const std::string& title) const;
    long indexOf(const MenuItem& item) const;
    Menu* supermenu() const { return supermenu_; }

    void setDelegate(const std::shared_ptr<MenuDelegate>& delegate) { delegate_ = delegate; }
    MenuDelegate* delegate() const { return delegate_.lock().get(); }

    // Asks the delegate for its items and applies automatic enabling.
    void update();
    // Pops the menu up with `positioningItem` (may be null) at `location` in
    // `view`'s coordinates (or the screen's, without a view).
    void popUp(const MenuItem* positioningItem, Point location, View* view);
    bool isOpen() const { return open_; }
    // Where and how it was last popped up.
    Point popUpLocation() const { return popUpLocation_; }
    const MenuItem* positioningItem() const { return positioningItem_; }
    const View* popUpView() const { return popUpView_.lock().get(); }
    // Chooses an enabled item of the open menu: runs its action and closes.
    bool performActionForItem(std::size_t index);
    void cancelTracking();

private:
    friend class MenuItem;
    void close();
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::weak_ptr<MenuDelegate> delegate_;
    Menu* supermenu_ = nullptr;
    bool open_ = false;
    Point popUpLocation_;
    const MenuItem* positioningItem_ = nullptr;
    std::weak_ptr<View> popUpView_;
};

}  // namespace platform::ui
