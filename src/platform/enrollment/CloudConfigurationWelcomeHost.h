#pragma once
// What the device-enrollment client's remote-management screen needs of the
// setup pane that hosts it. The host operations are those of every hosted
// setup screen (the pane's buttons and template); the delegate operations
// are the screen's own. The pane implements both; the screen holds it
// weakly and calls it on the main thread.

#include <string>

namespace platform::ui {
class Window;
}

namespace platform::enrollment {

class CloudConfigurationWelcomeHost {
public:
    virtual ~CloudConfigurationWelcomeHost() = default;
    virtual void setAssistantNextButtonTitle(const std::string& title) = 0;
    virtual void setAssistantCancelButtonHidden(bool hidden) = 0;
    virtual void setAssistantCancelButtonTitle(const std::string& title) = 0;
    // The screen replaced its template view.
    virtual void secondPartyHasNewTemplate() = 0;
};

class CloudConfigurationWelcomeDelegate {
public:
    virtual ~CloudConfigurationWelcomeDelegate() = default;
    // The setup window (nothing while the pane is not shown).
    virtual ui::Window* hostWindow() = 0;
    virtual void setAssistantPreviousButtonHidden(bool hidden) = 0;
    virtual void setAssistantAlternateButtonEnabled(bool enabled) = 0;
    // The window's controls stay disabled, without a spinner.
    virtual void disableMainSpinner() = 0;
    // Optional.
    virtual void showMainSpinnerWithStatus(const std::string&) {}
    virtual void hideMainSpinnerAndEnableControls() {}
    virtual void startSideTripToWiFiPicker() {}
};

}  // namespace platform::enrollment
