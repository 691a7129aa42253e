#pragma once
// The pane contract: how the window controller talks to the pane it shows.
// Every pane of the system derives from PelwickViewController, which
// implements the whole contract with neutral defaults.
//
// Protocol. When the person presses a navigation button the window controller
// asks the current pane with the matching request (forward, backward,
// alternate, cancel); the pane answers the handler exactly once, now or
// later, on any thread, with itself and whether navigation may proceed. On
// activation the window controller sets windowController first, then calls
// willBecomeVisible on the new pane and willBecomeInvisible on the old one,
// and on a later turn of the main queue didBecomeVisible on the new pane and
// didBecomeInvisible on the old one.
//
// Threads. Interface work happens on the main thread. The properties (the
// identifier, the items, the references) may be read from the window
// controller's navigation queues while the main thread changes them, so an
// implementation keeps them safe to read from any thread.
//
// Members the contract calls optional have a default that stands for "not
// implemented" (nothing, or false for handlesUserAttemptedQuit).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class NavigateItem;
class PelwickManager;
class PelwickWindowController;
class SetupStateManager;

namespace platform::ui {
class OnboardingTemplateView;
}

class ViewNavigating {
public:
    // The pane's answer to a request: itself, and whether navigation may proceed.
    using NavigationHandler = std::function<void(ViewNavigating& pane, bool proceed)>;

    virtual ~ViewNavigating() = default;

    virtual void forwardPaneWithHandler(NavigationHandler handler) = 0;
    virtual void backwardPaneWithHandler(NavigationHandler handler) = 0;
    virtual void alternatePaneWithHandler(NavigationHandler handler) = 0;
    virtual void cancelPaneWithHandler(NavigationHandler handler) = 0;

    virtual void willBecomeVisible() = 0;
    virtual void didBecomeVisible() = 0;
    virtual void willBecomeInvisible() = 0;
    virtual void didBecomeInvisible() = 0;

    // Asked of the pane shown on a side trip when it completes (from a
    // background thread): true returns to the pane that started the trip.
    virtual bool shouldReturnFromSidetrip() const = 0;
    // Told to the pane that started a side trip when it is current again.
    virtual void returningFromSidetripTo(const std::string& sidetripIdentifier, bool navigatingForward) = 0;

    // The pane's name ("SelectWiFiNetwork"); empty until the pane sets it.
    virtual std::string identifier() const = 0;
    virtual void setIdentifier(std::string identifier) = 0;
    // The feature section of the pane ("Networking"); empty when none.
    virtual std::string logicalSection() const = 0;
    virtual void setLogicalSection(std::string section) = 0;
    // The onboarding template the pane fills; without one the window wraps
    // the pane's own view in a template of its own making.
    virtual std::shared_ptr<platform::ui::OnboardingTemplateView> templateView() const = 0;
    virtual void setTemplateView(std::shared_ptr<platform::ui::OnboardingTemplateView> templateView) = 0;

    virtual std::shared_ptr<NavigateItem> forwardNavigateItem() const = 0;
    virtual void setForwardNavigateItem(std::shared_ptr<NavigateItem> item) = 0;
    virtual std::shared_ptr<NavigateItem> backwardNavigateItem() const = 0;
    virtual void setBackwardNavigateItem(std::shared_ptr<NavigateItem> item) = 0;
    virtual std::shared_ptr<NavigateItem> alternateNavigateItem() const = 0;
    virtual void setAlternateNavigateItem(std::shared_ptr<NavigateItem> item) = 0;
    virtual std::shared_ptr<NavigateItem> cancelNavigateItem() const = 0;
    virtual void setCancelNavigateItem(std::shared_ptr<NavigateItem> item) = 0;

    // Kept by the window controller: true after it re-enabled the buttons,
    // false while it has them disabled for a navigation.
    virtual bool controlsEnabled() const = 0;
    virtual void setControlsEnabled(bool enabled) = 0;

    // The window controller showing the pane, set first thing on activation.
    virtual std::shared_ptr<PelwickWindowController> windowController() const = 0;
    virtual void setWindowController(const std::shared_ptr<PelwickWindowController>& controller) = 0;
    // Set by the code that builds the pane.
    virtual std::shared_ptr<SetupStateManager> setupStateManager() const = 0;
    virtual void setSetupStateManager(std::shared_ptr<SetupStateManager> state) = 0;
    virtual std::shared_ptr<PelwickManager> manager() const = 0;
    virtual void setManager(std::shared_ptr<PelwickManager> manager) = 0;

    // Optional: whether an error alert raised while the pane's settings are
    // applied may move on to the next pane. Nothing: not implemented.
    virtual std::optional<bool> allowsApplySettingsErrorAlertToSkipPane() const { return std::nullopt; }
    // Optional displays of the pane while its settings are applied and while
    // a lasting status shows.
    virtual void startSettingsApplicationUI() {}
    virtual void stopSettingsApplicationUI() {}
    virtual void startPerpetualStatusUI() {}
    virtual void stopPerpetualStatusUI() {}
    // Declared for the window's status display; the window asks only the text.
    virtual bool wantsWindowLevelApplicationUI() const { return true; }
    // The status text the window shows (with a spinner after 0.3 seconds)
    // while the buttons are disabled for a navigation from this pane.
    virtual std::optional<std::string> windowLevelApplicationUIString() const { return std::nullopt; }
    virtual std::int64_t windowLevelApplicationUIDelay() const { return 0; }
    // Optional: a quit request the quit manager allows is handed to the pane,
    // which confirms (true) or keeps the application running (false).
    virtual bool handlesUserAttemptedQuit() const { return false; }
    virtual void handleUserAttemptedQuit(std::function<void(bool)> handler) { handler(false); }
    // Optional: sets the extra-wide flag of the template the window makes.
    virtual std::optional<bool> requiresExpandedContainerView() const { return std::nullopt; }
};
