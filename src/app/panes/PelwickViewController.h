#pragma once
// The base class of every pane: a view controller that the setup window shows
// inside its template container, above four navigation buttons. It
// implements the pane contract (ViewNavigating) with neutral defaults, makes
// the four default navigation items, and adds three services: moving on by
// itself (goToNextPane), a text for the shield window behind the setup window
// (shieldText), and pop-up menus attached to the navigation buttons.
//
// Panes are built by their flow items and live as long as the item that owns
// them, so a pane keeps its state when the person goes back to it. The
// properties are safe to read from any thread; interface work (requests,
// menus, outlets) happens on the main thread.
//
// The pane holds its window controller weakly: the window controller holds
// the current pane, and the flow items that own the panes, strongly.

#include "app/panes/PelwickNavigateButton.h"
#include "app/panes/ViewNavigating.h"
#include "platform/ui/Signal.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class NavigateItem;
class PelwickButtonMenu;

namespace platform::ui {
class Button;
class MenuItem;
class ScrollView;
class View;
}  // namespace platform::ui

class PelwickViewController : public platform::ui::ViewController, public ViewNavigating {
public:
    // `nibName` names the pane's interface file (its view builder).
    explicit PelwickViewController(std::string nibName = {});
    ~PelwickViewController() override;

    // ViewNavigating. The requests answer at once: a button whose menu is
    // enabled pops the menu up and does not navigate; any other press does.
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;
    void willBecomeVisible() override {}
    void didBecomeVisible() override {}
    void willBecomeInvisible() override {}
    void didBecomeInvisible() override {}
    bool shouldReturnFromSidetrip() const override { return false; }
    void returningFromSidetripTo(const std::string&, bool) override {}
    std::string identifier() const override;
    void setIdentifier(std::string identifier) override;
    std::string logicalSection() const override;
    void setLogicalSection(std::string section) override;
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const override;
    void setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView> templateView) override;
    std::shared_ptr<NavigateItem> forwardNavigateItem() const override;
    void setForwardNavigateItem(std::shared_ptr<NavigateItem> item) override;
    std::shared_ptr<NavigateItem> backwardNavigateItem() const override;
    void setBackwardNavigateItem(std::shared_ptr<NavigateItem> item) override;
    std::shared_ptr<NavigateItem> alternateNavigateItem() const override;
    void setAlternateNavigateItem(std::shared_ptr<NavigateItem> item) override;
    std::shared_ptr<NavigateItem> cancelNavigateItem() const override;
    void setCancelNavigateItem(std::shared_ptr<NavigateItem> item) override;
    bool controlsEnabled() const override;
    void setControlsEnabled(bool enabled) override;
    std::shared_ptr<PelwickWindowController> windowController() const override;
    void setWindowController(const std::shared_ptr<PelwickWindowController>& controller) override;
    std::shared_ptr<SetupStateManager> setupStateManager() const override;
    void setSetupStateManager(std::shared_ptr<SetupStateManager> state) override;
    std::shared_ptr<PelwickManager> manager() const override;
    void setManager(std::shared_ptr<PelwickManager> manager) override;
    // Shows applyingSettingsView / perpetualStatusView, and hides them.
    void startSettingsApplicationUI() override;
    void stopSettingsApplicationUI() override;
    void startPerpetualStatusUI() override;
    void stopPerpetualStatusUI() override;

    // The text on the shield window behind the setup window while this pane
    // is current; empty after initialisation.
    std::string shieldText() const;
    void setShieldText(std::string text);

    // Outlets of the pane's interface file.
    std::shared_ptr<platform::ui::ScrollView> scrollView() const;
    void setScrollView(std::shared_ptr<platform::ui::ScrollView> view);
    std::shared_ptr<platform::ui::View> applyingSettingsView() const;
    void setApplyingSettingsView(std::shared_ptr<platform::ui::View> view);
    std::shared_ptr<platform::ui::View> perpetualStatusView() const;
    void setPerpetualStatusView(std::shared_ptr<platform::ui::View> view);

    // Moves on by itself, as Continue would, through the window controller;
    // ignored once the pane is no longer the one shown.
    void goToNextPane();

    // Button menus, by button index. A menu is made (disabled) on first use.
    bool menuEnabledForButton(PelwickNavigateButton button);
    void setMenuEnablement(bool enabled, PelwickNavigateButton button);
    void addMenuItem(std::shared_ptr<platform::ui::MenuItem> item, PelwickNavigateButton button);
    // Pops the button's menu up under the button when the menu is enabled.
    void showMenuForButton(PelwickNavigateButton button);
    // Turns a navigation button into a menu button with `title` (and a
    // chevron after it when asked).
    void configureButtonMenuUsageForNavigateItem(PelwickNavigateButton button, const std::string& title,
                                                 bool withChevron);
    // The menus made so far, by index.
    std::map<std::int64_t, std::shared_ptr<PelwickButtonMenu>> buttonMenus() const;

    // One of the four items was replaced (any thread), so the window binds
    // its button again.
    platform::ui::Signal<PelwickNavigateButton> navigateItemReplaced;

protected:
    std::shared_ptr<PelwickButtonMenu> buttonMenuForButton(PelwickNavigateButton button);
    // The window's button for the index: nothing without a window controller
    // or container, or for an index outside 0 to 3.
    platform::ui::Button* buttonForNavigateItem(PelwickNavigateButton button) const;

private:
    void answerRequest(PelwickNavigateButton button, NavigationHandler& handler);
    void setItem(std::shared_ptr<NavigateItem>& slot, std::shared_ptr<NavigateItem> item,
                 PelwickNavigateButton button);

    mutable std::mutex mutex_;
    std::string identifier_;
    std::string logicalSection_;
    std::string shieldText_;
    std::shared_ptr<platform::ui::OnboardingTemplateView> templateView_;
    std::shared_ptr<NavigateItem> backwardItem_;
    std::shared_ptr<NavigateItem> forwardItem_;
    std::shared_ptr<NavigateItem> alternateItem_;
    std::shared_ptr<NavigateItem> cancelItem_;
    bool controlsEnabled_ = false;
    std::weak_ptr<PelwickWindowController> windowController_;
    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<PelwickManager> manager_;
    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::View> applyingSettingsView_;
    std::shared_ptr<platform::ui::View> perpetualStatusView_;
    std::map<std::int64_t, std::shared_ptr<PelwickButtonMenu>> buttonMenus_;
};
