#pragma once
// The base of the panes that host another component's setup screen
// (HXSecondPartyHost): the component's calls become changes of the pane's
// navigation items and template, and the actions it stores run when their
// button is pressed, instead of navigating.
//
// A press of Continue or Back runs the stored action and answers "do not
// navigate" (the component moves the flow on later, normally through
// secondPartySetupComplete()); without an action it asks
// forwardFromSecondPartyWithHandler() / backwardFromSecondPartyWithHandler(),
// which subclasses override to let their component decide. Alternate and
// Cancel run their action the same way; without one they answer as every
// pane does (navigate), so the window never waits for an answer. A button
// whose menu is enabled shows the menu, as on every pane.
//
// Requests and actions run on the main thread. The protocol's operations
// change the items on the caller's thread, except the Back button's
// enabled state, which is applied on the main queue.

#include "app/panes/HXSecondPartyHost.h"
#include "app/panes/PelwickViewController.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::ui {
class OnboardingTemplateView;
class ProgressIndicator;
}  // namespace platform::ui

class HXSecondPartyHostViewController : public PelwickViewController, public HXSecondPartyHost {
public:
    using PelwickViewController::PelwickViewController;

    // The line the base class writes when a component replaced its template.
    static constexpr const char* kNewTemplateLine = "secondPartyHasNewTemplate called in base classs";
    static constexpr platform::Duration kSpinnerDelay = std::chrono::milliseconds(300);

    // HXSecondPartyHost.
    void setAssistantPreviousButtonEnabled(bool enabled) override;
    void setAssistantPreviousButtonTitle(const std::string& title) override;
    void setAssistantPreviousButtonAction(ButtonAction action) override;
    void setAssistantNextButtonHidden(bool hidden) override;
    void setAssistantNextButtonEnabled(bool enabled) override;
    void setAssistantNextButtonTitle(const std::string& title) override;
    void setAssistantNextButtonAction(ButtonAction action) override;
    void setAssistantAlternateButtonHidden(bool hidden) override;
    void setAssistantAlternateButtonTitle(const std::string& title) override;
    void setAssistantAlternateButtonAction(ButtonAction action) override;
    void setAssistantCancelButtonHidden(bool hidden) override;
    void setAssistantCancelButtonTitle(const std::string& title) override;
    void setAssistantCancelButtonAction(ButtonAction action) override;
    void setAssistantWindowTitle(const std::optional<std::string>& title) override;
    void setAssistantWindowDescription(const std::optional<std::string>& description) override;
    void setAssistantControlsEnabled(bool enabled) override;
    void secondPartySetupComplete() override;
    void secondPartyHasNewTemplate() override;

    // The pane contract's requests.
    void forwardPaneWithHandler(NavigationHandler handler) override;
    void backwardPaneWithHandler(NavigationHandler handler) override;
    void alternatePaneWithHandler(NavigationHandler handler) override;
    void cancelPaneWithHandler(NavigationHandler handler) override;

    // Continue or Back without a stored action: the base answers at once
    // that the flow may move on.
    virtual void forwardFromSecondPartyWithHandler(NavigationHandler handler);
    virtual void backwardFromSecondPartyWithHandler(NavigationHandler handler);

    // The window's template container disables its controls and shows the
    // status (with a spinner after kSpinnerDelay), or enables them again.
    void disableControlsAndShowSpinnerWithStatus(const std::string& status);
    void enableControlsAndHideSpinner();
    // Puts the spinner alone in the middle of the pane's view.
    void switchToIndeterminateMode();

    std::shared_ptr<platform::ui::ProgressIndicator> spinner() const;
    void setSpinner(std::shared_ptr<platform::ui::ProgressIndicator> spinner);

    // The stored actions (empty when none).
    ButtonAction nextButtonAction() const;
    ButtonAction previousButtonAction() const;
    ButtonAction alternateButtonAction() const;
    ButtonAction cancelButtonAction() const;

protected:
    // A component's new template, shown: on the main queue `build` makes it
    // (it runs only while the pane lives, so it may use the pane); it becomes
    // the pane's template and is shown in the window's container at once.
    void showNewTemplate(std::function<std::shared_ptr<platform::ui::OnboardingTemplateView>()> build);

private:
    void applyPreviousButtonEnabled(bool enabled);
    void setAction(ButtonAction& slot, ButtonAction action);
    ButtonAction action(const ButtonAction& slot) const;
    // Runs the stored action and answers "do not navigate"; false when there is none.
    bool runStoredAction(const ButtonAction& slot, NavigationHandler& handler);

    mutable std::mutex actionsMutex_;
    std::shared_ptr<platform::ui::ProgressIndicator> spinner_;
    ButtonAction nextButtonAction_;
    ButtonAction previousButtonAction_;
    ButtonAction alternateButtonAction_;
    ButtonAction cancelButtonAction_;
};
