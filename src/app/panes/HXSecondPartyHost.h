#pragma once
// What a setup screen provided by another component (accounts, the voice
// assistant, biometrics, payments, accessibility, device enrollment, the
// migration screen) calls on the pane that hosts it: the pane's title and
// body text, its navigation buttons and the actions they run, and the end of
// the component's work. The component is made with the hosting pane and
// drives it only through these operations; their names and argument types
// are shared with the platform's components and fixed.
//
// The last three operations are optional for a host: their defaults here do
// nothing. Operations may be called on any thread unless a host says
// otherwise.

#include <functional>
#include <optional>
#include <string>

class HXSecondPartyHost {
public:
    // An action the component wants run when a button is pressed; empty for none.
    using ButtonAction = std::function<void()>;

    virtual ~HXSecondPartyHost() = default;

    virtual void setAssistantPreviousButtonEnabled(bool enabled) = 0;
    virtual void setAssistantPreviousButtonTitle(const std::string& title) = 0;
    virtual void setAssistantPreviousButtonAction(ButtonAction action) = 0;
    virtual void setAssistantNextButtonHidden(bool hidden) = 0;
    virtual void setAssistantNextButtonEnabled(bool enabled) = 0;
    virtual void setAssistantNextButtonTitle(const std::string& title) = 0;
    virtual void setAssistantNextButtonAction(ButtonAction action) = 0;
    virtual void setAssistantAlternateButtonHidden(bool hidden) = 0;
    virtual void setAssistantAlternateButtonTitle(const std::string& title) = 0;
    virtual void setAssistantAlternateButtonAction(ButtonAction action) = 0;
    virtual void setAssistantCancelButtonHidden(bool hidden) = 0;
    virtual void setAssistantCancelButtonTitle(const std::string& title) = 0;
    virtual void setAssistantCancelButtonAction(ButtonAction action) = 0;
    virtual void setAssistantWindowTitle(const std::optional<std::string>& title) = 0;
    virtual void setAssistantWindowDescription(const std::optional<std::string>& description) = 0;

    // Optional.
    virtual void setAssistantControlsEnabled(bool) {}
    // The component has finished its work.
    virtual void secondPartySetupComplete() {}
    // The component has replaced its template view.
    virtual void secondPartyHasNewTemplate() {}
};
