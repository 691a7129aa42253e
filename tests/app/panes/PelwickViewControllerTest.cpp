/*
 * Checks how a pane makes its navigation items, how a request to navigate either goes ahead or
 * opens a button menu instead, and how menu titles reach the real buttons. Requests go through
 * ask(), which turns the pane's callback into a return value. Tests that look at real buttons call
 * attach() first, because the pane reaches them through its window controller. Menus are made on
 * first use, so merely asking about a button leaves an entry in buttonMenus().
 */
#include "PanesTestSupport.h"

#include "app/panes/NavigateItem.h"
#include "app/panes/PelwickButtonMenu.h"
#include "app/panes/PelwickViewController.h"
#include "app/window/PelwickWindowController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"

namespace panestest {
namespace {

// The fixture is built anew for each test, so menus and replaced items do not carry over from one
// test to the next.
class PelwickViewControllerTest : public PanesTest {
protected:
    std::shared_ptr<PelwickViewController> pane = std::make_shared<PelwickViewController>("TestPane");

    // Gives the pane a window controller with its container, as activation does.
    std::shared_ptr<PelwickWindowController> attach() {
        auto controller = std::make_shared<PelwickWindowController>();
        // The tests use containerView() without a null check, so the container is made before the
        // controller is handed to the pane.
        controller->makeContainerWithForwardAndBackButtons();
        pane->setWindowController(controller);
        return controller;
    }

    // The answer of a request, as (answering pane, proceed).
    std::pair<ViewNavigating*, bool> ask(PelwickNavigateButton button) {
        // The handler writes into these locals by reference, so the pane has to call it before its
        // request method returns. If it does not, the null pane and false remain as the answer.
        std::pair<ViewNavigating*, bool> answer{nullptr, false};
        int calls = 0;
        auto handler = [&](ViewNavigating& p, bool proceed) {
            ++calls;
            answer = {&p, proceed};
        };
        switch (button) {
        case PelwickNavigateButton::Forward:
            pane->forwardPaneWithHandler(handler);
            break;
        case PelwickNavigateButton::Back:
            pane->backwardPaneWithHandler(handler);
            break;
        case PelwickNavigateButton::Alternate:
            pane->alternatePaneWithHandler(handler);
            break;
        case PelwickNavigateButton::Cancel:
            pane->cancelPaneWithHandler(handler);
            break;
        }
        // The count guards the answer: a second call would overwrite the first one unnoticed.
        EXPECT_EQ(calls, 1);
        return answer;
    }
};

TEST_F(PelwickViewControllerTest, ANewPaneHasTheContractsNeutralDefaults) {
    EXPECT_EQ(pane->identifier(), "");
    EXPECT_EQ(pane->logicalSection(), "");
    EXPECT_EQ(pane->shieldText(), "");
    EXPECT_EQ(pane->templateView(), nullptr);
    EXPECT_FALSE(pane->controlsEnabled());
    EXPECT_EQ(pane->windowController(), nullptr);
    EXPECT_FALSE(pane->shouldReturnFromSidetrip());
    // An empty optional differs from false here: the pane gives no answer either way.
    EXPECT_EQ(pane->allowsApplySettingsErrorAlertToSkipPane(), std::nullopt);
    EXPECT_EQ(pane->requiresExpandedContainerView(), std::nullopt);
    EXPECT_FALSE(pane->handlesUserAttemptedQuit());
    EXPECT_TRUE(pane->wantsWindowLevelApplicationUI());
    EXPECT_EQ(pane->windowLevelApplicationUIString(), std::nullopt);
    EXPECT_EQ(pane->windowLevelApplicationUIDelay(), 0);
    EXPECT_TRUE(pane->buttonMenus().empty());
    EXPECT_EQ(pane->interfaceName(), "TestPane");
}

TEST_F(PelwickViewControllerTest, TheFourItemsAreMadeAsTheButtonsNeedThem) {
    auto back = pane->backwardNavigateItem();
    EXPECT_FALSE(back->forward());
    EXPECT_EQ(back->title(), "") << "the Back button shows only its arrow";
    EXPECT_EQ(back->imageName(), std::optional<std::string>("next"));
    EXPECT_TRUE(back->flipImageBasedOnRTL());
    // A title given to the back item is not kept.
    back->setTitle("Back");
    EXPECT_EQ(back->title(), "");

    auto forward = pane->forwardNavigateItem();
    EXPECT_TRUE(forward->forward());
    EXPECT_EQ(forward->title(), "Continue");
    EXPECT_EQ(forward->imageName(), std::optional<std::string>("next"));
    EXPECT_TRUE(forward->flipImageBasedOnRTL());
    EXPECT_FALSE(forward->hidden());

    auto alternate = pane->alternateNavigateItem();
    EXPECT_EQ(alternate->title(), "");
    EXPECT_EQ(alternate->imageName(), std::optional<std::string>("moreInfo"));
    // The alternate and cancel items start hidden, while the forward item above starts visible. A
    // pane that needs one of the first two has to reveal it.
    EXPECT_TRUE(alternate->hidden());
    EXPECT_TRUE(alternate->forward());

    auto cancel = pane->cancelNavigateItem();
    EXPECT_EQ(cancel->imageName(), std::optional<std::string>(""));
    EXPECT_TRUE(cancel->hidden());
    EXPECT_TRUE(cancel->enabled());
}

// A menu holds back navigation only while it is enabled. Each request here finds its menu
// disabled, so the handler gets the pane and true, and nothing opens. No window controller is
// attached, so the answer cannot depend on one.
TEST_F(PelwickViewControllerTest, EveryButtonNavigatesWhileItHasNoMenu) {
    for (auto button : {PelwickNavigateButton::Forward, PelwickNavigateButton::Back, PelwickNavigateButton::Alternate,
                        PelwickNavigateButton::Cancel}) {
        const auto [answering, proceed] = ask(button);
        EXPECT_EQ(answering, pane.get());
        EXPECT_TRUE(proceed);
    }
    EXPECT_EQ(driver.app().openMenu(), nullptr);
    // Asking left a disabled menu behind for each button.
    EXPECT_EQ(pane->buttonMenus().size(), 4u);
}

TEST_F(PelwickViewControllerTest, AButtonWithAMenuOpensItInsteadOfNavigating) {
    auto controller = attach();
    pane->addMenuItem(std::make_shared<platform::ui::MenuItem>("Restore from Backup"), PelwickNavigateButton::Forward);
    // This one call enables the menu and puts its title on the button, in place of the forward
    // item's "Continue".
    pane->configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Forward, "Restore", false);
    auto& primary = controller->containerView()->primaryButton();
    EXPECT_EQ(primary.title(), "Restore");
    EXPECT_TRUE(pane->menuEnabledForButton(PelwickNavigateButton::Forward));

    const auto [answering, proceed] = ask(PelwickNavigateButton::Forward);
    EXPECT_EQ(answering, pane.get());
    EXPECT_FALSE(proceed);
    auto* menu = driver.app().openMenu();
    ASSERT_NE(menu, nullptr);
    // The menus are keyed by the number of the button: Forward is 0, and Cancel is 3 in a later
    // test.
    EXPECT_EQ(menu, pane->buttonMenus().at(0).get());
    EXPECT_EQ(menu->popUpView(), &primary);
    // The location is in the button's own coordinates. With x at 0 and y at the button's height,
    // the menu opens along the edge of the button instead of over its title.
    EXPECT_EQ(menu->popUpLocation(), (platform::ui::Point{0, primary.frame().height()}));
    EXPECT_EQ(menu->positioningItem(), nullptr);
    // The menu is closed before the next request, so that the Back answer is taken with no menu
    // open.
    menu->cancelTracking();

    // Other buttons still navigate.
    EXPECT_TRUE(ask(PelwickNavigateButton::Back).second);
}

TEST_F(PelwickViewControllerTest, AMenuWithAChevronGetsAStyledTitle) {
    auto controller = attach();
    pane->configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Alternate, "Other Options", true);
    auto title = controller->containerView()->secondaryButton().attributedTitle();
    // The lines below dereference the title, so the test stops here if there is none.
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->plainText().starts_with("Other Options "));
    // The chevron is the last run of the title and carries its own font size.
    EXPECT_EQ(title->runs().back().attributes.fontSize, std::optional<double>(13));
    // A screen reader reads the title without the chevron.
    EXPECT_EQ(controller->containerView()->secondaryButton().accessibilityName(), "Other Options");
}

TEST_F(PelwickViewControllerTest, MenusOfAButtonThatIsNotThereDoNothing) {
    // No window controller yet.
    pane->configureButtonMenuUsageForNavigateItem(PelwickNavigateButton::Forward, "Restore", false);
    // The 0 is the number of the Forward button. The call gives up before it enables the menu, as
    // the next check shows.
    EXPECT_TRUE(loggedFault("Somehow missing button for navigation item: 0"));
    EXPECT_FALSE(pane->menuEnabledForButton(PelwickNavigateButton::Forward));

    auto controller = attach();
    // A number outside the four buttons. It must appear in the log as given, and the calls below
    // must take it without opening a menu.
    const auto outside = static_cast<PelwickNavigateButton>(7);
    pane->configureButtonMenuUsageForNavigateItem(outside, "Nowhere", false);
    EXPECT_TRUE(loggedFault("Somehow missing button for navigation item: 7"));
    pane->setMenuEnablement(true, outside);
    pane->showMenuForButton(outside);
    EXPECT_EQ(driver.app().openMenu(), nullptr);
    // Neither "Restore", asked for before the controller came, nor "Nowhere" has reached the
    // button, which still shows the title of its forward item.
    EXPECT_EQ(controller->containerView()->primaryButton().title(), "Continue");
}

TEST_F(PelwickViewControllerTest, AMenuNeverAskedForIsMadeDisabled) {
    // The question itself makes the menu, which is why one entry exists afterwards although none
    // was added.
    EXPECT_FALSE(pane->menuEnabledForButton(PelwickNavigateButton::Cancel));
    const auto menus = pane->buttonMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(menus.at(3)->menuEnabled());
    EXPECT_EQ(menus.at(3)->associatedNavigateItem(), PelwickNavigateButton::Cancel);
    EXPECT_EQ(menus.at(3)->title(), "");
    EXPECT_TRUE(menus.at(3)->items().empty());
}

TEST_F(PelwickViewControllerTest, TheStatusDisplaysShowAndHideTheirOutlets) {
    auto applying = std::make_shared<platform::ui::View>();
    auto perpetual = std::make_shared<platform::ui::View>();
    // Both views are hidden first, so the checks after the start calls pass only if those calls
    // reveal them.
    applying->hidden.set(true);
    perpetual->hidden.set(true);
    pane->setApplyingSettingsView(applying);
    pane->setPerpetualStatusView(perpetual);
    pane->startSettingsApplicationUI();
    EXPECT_FALSE(applying->hidden());
    pane->stopSettingsApplicationUI();
    EXPECT_TRUE(applying->hidden());
    pane->startPerpetualStatusUI();
    EXPECT_FALSE(perpetual->hidden());
    pane->stopPerpetualStatusUI();
    EXPECT_TRUE(perpetual->hidden());
}

TEST_F(PelwickViewControllerTest, ReplacingAnItemIsAnnounced) {
    std::vector<PelwickNavigateButton> replaced;
    auto observation = pane->navigateItemReplaced.connect([&](const PelwickNavigateButton& b) { replaced.push_back(b); });
    // The first call brings in a new item and is announced. The second hands back the item the
    // pane already has and is not, so the list holds Cancel once, not twice.
    pane->setCancelNavigateItem(std::make_shared<NavigateItem>());
    pane->setCancelNavigateItem(pane->cancelNavigateItem());
    EXPECT_EQ(replaced, std::vector<PelwickNavigateButton>{PelwickNavigateButton::Cancel});
}

}  // namespace
}  // namespace panestest
