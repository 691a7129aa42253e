#pragma once
// One entry of a menu: a title, an action, a key equivalent, an image, an
// on/off state, a represented object, a submenu; or a separator. Menus may be
// built on any thread; they are shown and chosen from on the main thread.

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/Property.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Menu;

enum class ControlState { Off = 0, On = 1, Mixed = -1 };

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    using Action = std::function<void(MenuItem&)>;

    explicit MenuItem(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separator();

    Property<std::string> title;
    Property<std::string> keyEquivalent;
    Property<Image> image;
    Property<ControlState> state;
    Property<bool> enabled;
    Property<bool> hidden;
    Property<int> tag;
    Property<Value> representedObject;

    bool isSeparator() const { return separator_; }
    void setAction(Action action) { action_ = std::move(action); }
    const Action& action() const { return action_; }
    bool hasAction() const { return static_cast<bool>(action_); }
    void setSubmenu(std::shared_ptr<Menu> submenu);
    Menu* submenu() const { return submenu_.get(); }
    std::shared_ptr<Menu> sharedSubmenu() const { return submenu_; }
    Menu* menu() const { return menu_; }

private:
    friend class Menu;
    Action action_;
    std::shared_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
    bool separator_ = false;
};

}  // namespace platform::ui
