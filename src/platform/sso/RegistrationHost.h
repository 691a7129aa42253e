#pragma once
// What a single-sign-on registration object needs of the setup pane that
// hosts its screen. The pane implements it; the object holds it weakly.
// Called on the main thread.

#include <functional>
#include <string>

namespace platform::sso {

class RegistrationHost {
public:
    virtual ~RegistrationHost() = default;
    // What the window's Continue does while the screen shows.
    virtual void setRegistrationContinueAction(std::function<void()> action) = 0;
    // The registration step is done: the flow moves on.
    virtual void registrationDidComplete() = 0;
    // The object replaced its template view.
    virtual void secondPartyHasNewTemplate() = 0;
    virtual void disableControlsAndShowSpinnerWithStatus(const std::string& status) = 0;
    virtual void enableControlsAndHideSpinner() = 0;
    // Return presses Continue again (after the spinner took it away).
    virtual void setAssistantNextButtonContinueOnReturn() = 0;
};

}  // namespace platform::sso
