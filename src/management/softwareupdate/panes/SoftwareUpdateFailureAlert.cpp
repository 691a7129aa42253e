/*
 * Turns a failed update into the text and buttons of an alert, and the button pressed into the
 * next step. contentFor sorts the error into a kind and fills the alert; stepFor then reads the
 * return code with that kind and the same pane mode. Button order and step order have to match, so
 * a change in one needs the same change in the other. A missing product has its own pair of
 * methods. Nothing is stored between calls.
 */
#include "management/softwareupdate/panes/SoftwareUpdateFailureAlert.h"

#include "management/softwareupdate/panes/SoftwareUpdateStrings.h"
#include "platform/softwareupdate/SoftwareUpdateController.h"

namespace su = platform::softwareupdate;
using Kind = SoftwareUpdateFailureKind;
using Step = SoftwareUpdateFailureStep;

// The order of the tests sets the priority. A not-enough-power error is Power even when an MDM
// update is needed, and a network error during a needed MDM update is Management, not Network.
SoftwareUpdateFailureKind SoftwareUpdateFailureAlert::kindFor(const platform::Error& error,
                                                              const SoftwareUpdateFailureFacts& facts) {
    // The domain is compared as well, since an error code has meaning only within its own domain.
    if (error.domain == su::kErrorDomain && error.code == su::kErrorNotEnoughPower) return Kind::Power;
    if (facts.needsMDMUpdate) return Kind::Management;
    if (facts.forceNetworkError || su::isNetworkRequiredError(error)) return Kind::Network;
    return Kind::Generic;
}

SoftwareUpdateFailureAlertContent SoftwareUpdateFailureAlert::contentFor(const platform::Error& error,
                                                                         const SoftwareUpdateFailureFacts& facts,
                                                                         SoftwareUpdatePaneMode mode) {
    using S = SoftwareUpdateStrings;
    SoftwareUpdateFailureAlertContent content;
    content.kind = kindFor(error, facts);
    // Must agree with the end of stepFor: MandatoryOptional gives Skip and SkipUpdate,
    // ForegroundDownload gives Back and GoBack, every other mode gives Shut Down and ShutDown.
    // Only the Power and Generic alerts use this button.
    const std::string second = mode == SoftwareUpdatePaneMode::MandatoryOptional
                                   ? S::localized("SOFTWARE_UPDATE_FAILURE_DIALOG_SKIP_BUTTON")
                               : mode == SoftwareUpdatePaneMode::ForegroundDownload ? S::localized("BACK_BUTTON")
                                                                                     : S::localized("SHUTDOWN_BUTTON");
    switch (content.kind) {
    case Kind::Power:
        content.messageText = S::localized("SOFTWARE_UPDATE_POWER_FAILURE_DIALOG_TITLE");
        content.informativeText = S::localized("SOFTWARE_UPDATE_POWER_FAILURE_DIALOG_MESSAGE");
        content.buttons = {S::localized("CONTINUE_BUTTON"), second};
        // Set for this kind alone; the other cases leave the field at its default.
        content.firstButtonWaitsForPower = true;
        content.logLine = "Preparing alert for power failure";
        break;
    case Kind::Management:
        content.messageText = S::localized("SOFTWARE_UPDATE_GENERIC_FAILURE_DIALOG_TITLE");
        // Only the not-available code gets the text with both versions, the current one first and
        // the update's second; other errors show their own description.
        content.informativeText =
            error.code == su::kErrorNotAvailable
                ? S::localizedFormat("SOFTWARE_UPDATE_MDM_MISSING_UPDATE_FAILURE_DIALOG_MESSAGE",
                                     {facts.currentVersionToDisplay, facts.updateProductVersionToDisplay})
                : error.localizedDescription();
        // A single button, so no way to skip or shut down is offered here; pressing it gives
        // TryAgain in stepFor.
        content.buttons = {S::localized("CONTINUE_BUTTON")};
        content.logLine = "Preparing generic alert for MDM Update";
        break;
    case Kind::Network:
        content.messageText = S::localized("SOFTWARE_UPDATE_NETWORK_FAILURE_DIALOG_TITLE");
        content.informativeText = S::localized("SOFTWARE_UPDATE_NETWORK_FAILURE_DIALOG_MESSAGE");
        content.buttons = {S::localized("OK_BUTTON")};
        content.logLine = "Preparing alert for network failure";
        break;
    case Kind::Generic:
        content.messageText = S::localized("SOFTWARE_UPDATE_GENERIC_FAILURE_DIALOG_TITLE");
        content.informativeText = S::localized("SOFTWARE_UPDATE_GENERIC_FAILURE_DIALOG_MESSAGE");
        content.buttons = {S::localized("TRY_AGAIN_BUTTON"), second};
        content.logLine = "Preparing generic software update alert";
        break;
    }
    return content;
}

SoftwareUpdateFailureStep SoftwareUpdateFailureAlert::stepFor(SoftwareUpdateFailureKind kind,
                                                              SoftwareUpdatePaneMode mode, long returnCode) {
    // The kind matters only for the first button: Network leads to the Wi-Fi side trip, while
    // Power, Management and Generic try again.
    if (returnCode == kFirstButton) return kind == Kind::Network ? Step::SideTripToWiFi : Step::TryAgain;
    // A return code that is neither button causes no step.
    if (returnCode != kSecondButton) return Step::Nothing;
    if (mode == SoftwareUpdatePaneMode::MandatoryOptional) return Step::SkipUpdate;
    if (mode == SoftwareUpdatePaneMode::ForegroundDownload) return Step::GoBack;
    return Step::ShutDown;
}

// Shows the network failure text but adds a Shut Down button in every mode. Pass its return code
// to missingProductStepFor, not stepFor: in MandatoryOptional mode stepFor would read the second
// button as SkipUpdate.
SoftwareUpdateFailureAlertContent SoftwareUpdateFailureAlert::missingProductContent() {
    using S = SoftwareUpdateStrings;
    SoftwareUpdateFailureAlertContent content;
    content.kind = Kind::Network;
    content.messageText = S::localized("SOFTWARE_UPDATE_NETWORK_FAILURE_DIALOG_TITLE");
    content.informativeText = S::localized("SOFTWARE_UPDATE_NETWORK_FAILURE_DIALOG_MESSAGE");
    content.buttons = {S::localized("OK_BUTTON"), S::localized("SHUTDOWN_BUTTON")};
    return content;
}

// Takes no mode or kind, because the two buttons of missingProductContent are fixed.
SoftwareUpdateFailureStep SoftwareUpdateFailureAlert::missingProductStepFor(long returnCode) {
    if (returnCode == kFirstButton) return Step::SideTripToWiFi;
    if (returnCode == kSecondButton) return Step::ShutDown;
    return Step::Nothing;
}
