/*
 * Builds menus, opens them and picks items through the driver, as a user would. Opening does not
 * wait for a choice, so a test can look at the open menu before it chooses or cancels. Enabled
 * states follow from whether an item has an action or a submenu.
 */
#include "platform/ui/Application.h"
#include "platform/ui/ImageCatalog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/UITestDriver.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform::ui {
namespace {

TEST(Menu, ItemsCarryImagesStatesRepresentedObjectsAndSubmenus) {
    UITestDriver driver;
    auto menu = std::make_shared<Menu>("Maker");
    std::vector<std::string> chosen;
    auto positioning = std::make_shared<MenuItem>();
    positioning->hidden.set(true);
    menu->addItem(positioning);
    menu->addItem("Sleep", [&](MenuItem& i) { chosen.push_back(i.title()); }).image.set(
        *driver.app().images().symbol("sleep"));
    menu->addSeparator();
    // The reference is used after more items have been added, so adding must not move existing
    // items.
    auto& restart = menu->addItem("Restart", [&](MenuItem& i) { chosen.push_back(i.title()); });
    auto servers = std::make_shared<Menu>("Accounts");
    // Records the identifier from the attached dictionary rather than the title. The object is set
    // after the action, which is fine because it is read only when the item is chosen.
    auto& production = servers->addItem("Production", [&](MenuItem& i) {
        chosen.push_back(*i.representedObject().find("identifier")->stringValue());
    });
    production.representedObject.set(Value::dictionary({{"identifier", "Production"}, {"service", "acct"}}));
    production.state.set(ControlState::On);
    auto& parent = menu->addItem("Accounts");
    parent.setSubmenu(servers);

    menu->update();  // automatic enabling: only items with an action or a submenu
    EXPECT_FALSE(positioning->enabled());
    EXPECT_TRUE(restart.enabled());
    EXPECT_TRUE(parent.enabled());
    EXPECT_FALSE(menu->item(2)->enabled());
    EXPECT_TRUE(menu->item(2)->isSeparator());
    EXPECT_EQ(servers->supermenu(), menu.get());

    auto anchor = std::make_shared<View>(Rect{0, 0, 40, 30});
    menu->popUp(positioning.get(), {0, 40}, anchor.get());
    EXPECT_EQ(driver.app().openMenu(), menu.get());
    EXPECT_EQ(menu->positioningItem(), positioning.get());
    // Choosing runs the action and closes the menu. The submenu is then opened by itself, without
    // an item to position or a view to anchor it.
    EXPECT_TRUE(driver.chooseMenuItem("Restart"));
    EXPECT_FALSE(menu->isOpen());
    servers->popUp(nullptr, {}, nullptr);
    EXPECT_TRUE(driver.chooseMenuItem("Production"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Restart", "Production"}));
}

TEST(Menu, ADelegateFillsTheMenuWhenItOpensAndMenusMayBeBuiltOffTheMainThread) {
    struct Filler : MenuDelegate {
        std::vector<std::string> titles{"A", "B", "C"};
        // The count replaces what the menu held: "old" is gone and three items remain, not four.
        std::optional<long> numberOfItems(Menu&) override { return static_cast<long>(titles.size()); }
        bool updateItem(Menu&, MenuItem& item, long index) override {
            item.title.set(titles[static_cast<std::size_t>(index)]);
            // Even an empty action matters, as automatic enabling would otherwise leave the item
            // disabled.
            item.setAction([](MenuItem&) {});
            return true;
        }
    };
    UITestDriver driver;
    std::shared_ptr<Menu> menu;
    std::thread builder([&] {
        menu = std::make_shared<Menu>();
        menu->addItem("old");
    });
    // Joining first means the two threads never touch the menu at the same time.
    builder.join();
    auto filler = std::make_shared<Filler>();
    menu->setDelegate(filler);
    menu->popUp(nullptr, {}, nullptr);
    ASSERT_EQ(menu->items().size(), 3u);
    EXPECT_EQ(menu->item(2)->title(), "C");
    EXPECT_TRUE(menu->item(2)->enabled());
    menu->cancelTracking();
    EXPECT_EQ(driver.app().openMenu(), nullptr);
}

}  // namespace
}  // namespace platform::ui
