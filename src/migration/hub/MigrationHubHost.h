#pragma once
// The migration pane of the setup flow as the migration hub sees it: the
// pane that shows the hub's page, owns the window's four bottom buttons and
// reaches the rest of the setup flow (side trips, leaving the migration
// panes, the resume records). The hub holds it weakly and calls it on the
// main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Window;
}

class MigrationHubHost {
public:
    // A button's click handler; an empty one hands the click back to the
    // host's own handling.
    using ButtonAction = std::function<void()>;

    virtual ~MigrationHubHost() = default;

    // The hub's current page changed: the host asks for it again.
    virtual void secondPartyHasNewTemplate() = 0;

    virtual void setAssistantCancelButtonTitle(const std::string& title) = 0;
    virtual void setAssistantCancelButtonHidden(bool hidden) = 0;
    virtual void setAssistantCancelButtonAction(ButtonAction action) = 0;
    virtual void setAssistantAlternateButtonTitle(const std::string& title) = 0;
    virtual void setAssistantAlternateButtonHidden(bool hidden) = 0;
    virtual void setAssistantAlternateButtonAction(ButtonAction action) = 0;
    // A host without the button's enabled state ignores it.
    virtual void setAssistantAlternateButtonEnabled(bool enabled) { (void)enabled; }
    virtual void setAssistantPreviousButtonEnabled(bool enabled) = 0;
    virtual void setAssistantPreviousButtonAction(ButtonAction action) = 0;
    virtual void setAssistantNextButtonEnabled(bool enabled) = 0;
    virtual void setAssistantNextButtonTitle(const std::string& title) = 0;
    virtual void setAssistantNextButtonAction(ButtonAction action) = 0;

    // The person leaves the migration (Quit, Not Now, Done).
    virtual void quitMigration() = 0;
    // Opens the setup flow's Wi-Fi pane (0), licence pane (1) or deferred
    // update download (2); the host later calls the hub's returnFromSideTrip.
    virtual void sideTripTo(std::uint64_t kind) = 0;
    virtual void acquirePowerAssertions() = 0;
    virtual void releasePowerAssertions() = 0;
    // The setup window goes to the pane before the migration pane, or on past it.
    virtual void goToPreviousPane() = 0;
    virtual void goToNextPane() = 0;
    // The setup state remembers that a deferred mandatory update follows the migration.
    virtual void prepareForPostMigrationDeferredMandatoryUpdate() = 0;
    virtual void writeCookiesBeforeUpdating() = 0;
    virtual void revertCookiesWrittenPreemptivelyBeforeUpdating() = 0;
    virtual void writeCookiesBeforeRestarting() = 0;
    virtual void enrollInBetaProgram(std::int64_t program) = 0;
    // A migration was performed, through a network mode or not: the host
    // records it for the product registration and fixes the seed settings up
    // (a test host without them ignores it).
    virtual void migrationPerformedThroughANetworkingMode(bool networking) { (void)networking; }
    // Asks the system-administration daemon to restart the computer (a test
    // host without it ignores it).
    virtual void restart() {}
    // Captures a diagnostic report of this side ("Source" or "Target") and
    // reports its progress and end to the hub (internal builds only).
    virtual void captureTracepack(const std::string& side) { (void)side; }

    // The window that shows the hub's page (sheets go on it); none while the
    // pane is not on screen.
    virtual platform::ui::Window* window() = 0;
};
