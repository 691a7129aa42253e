// The alerts that stop a migration from starting, the warning about running
// on battery before the first pane is left (withdrawn by itself when a power
// adapter is connected), and the scanner's notice about the source disk.

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "migration/hub/WelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/power/PowerManagement.h"
#include "platform/power/PowerSourceWatch.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

namespace {

constexpr const char* kAlertFunction = "-[WelcomeController displayAlertOwingTo:]";
constexpr const char* kPowerFunction = "-[WelcomeController proceedFromWelcomePane]";

// One row per alert: title, message and secondButton are string keys, turned into text by
// PelwickStrings::localized only when the alert is built. A code without a row shows no alert, so
// a new code needs its row here first.
struct AlertTexts {
    MigrationAlertCode code;
    const char* title;
    const char* message;
    const char* secondButton;  // nullptr: the first button only
};

// The first button is "OK_BUTTON" except for code 3, whose two buttons are Proceed and Go Back.
constexpr AlertTexts kAlerts[] = {
    {1, "SOURCE_HAS_ERROR_TITLE", "SOURCE_HAS_SERVER_IN_USE_ERROR_DESCRIPTION", nullptr},
    {2, "SOURCE_HAS_ERROR_TITLE", "SOURCE_HAS_INVALID_TXT_RECORD_ERROR_DESCRIPTION", nullptr},
    {3, "MIGRATION_STARTUP_WARNING_TITLE", "MIGRATION_STARTUP_FAIL_DESC_FILE_PROVIDER_BUSY", "GO_BACK_BUTTON"},
    {4, "SOURCE_HAS_ERROR_TITLE", "SOURCE_COULD_NOT_RETRIEVE_ADMIN_CREDENTIALS_ERROR_DESCRIPTION", nullptr},
    {5, "SOURCE_HAS_ERROR_TITLE", "SYSTEM_FAILED_TO_UNLOCK_ERROR_DESCRIPTION", nullptr},
    {7, "SOURCE_HAS_ERROR_TITLE", "ERROR_WRONG_PASSWORD", nullptr},
    {8, "SOURCE_HAS_ERROR_TITLE", "ERROR_USER_CREATION_FAILED", nullptr},
    {10, "MIGRATION_STARTUP_FAIL_TITLE", "MIGRATION_STARTUP_FAIL_DESC_ENGINE_STATE_NOT_IDLE", nullptr},
};
// The one code whose answer is acted on; it decides both the first button's label and the
// completion in displayAlertOwingTo.
constexpr MigrationAlertCode kFileProviderBusy = 3;

// Returns the first row with this code, or nullptr. Code 7 finds the wrong-password row, while 6
// and 9 have no row and give nullptr.
const AlertTexts* alertFor(MigrationAlertCode code) {
    for (const auto& alert : kAlerts)
        if (alert.code == code) return &alert;
    return nullptr;
}

// A thread on which no dispatch queue is current counts as not main.
bool onMainThread() {
    auto current = platform::DispatchQueue::current();
    return current && current->isMain();
}

// A computer without a battery counts as on AC power even if no external supply is reported, so a
// desktop never gets the warning. With a battery, the external supply alone decides.
bool onACPower(const platform::power::PowerSource& source) {
    return !source.batteryPresent || source.externalPowerConnected;
}

}  // namespace

// Both kinds of alert pass through here. The alert is remembered in shownAlert_ even when the host
// or its window is gone; in that case the completion is dropped without being called, so nothing
// that waits for an answer runs.
void WelcomeController::presentAlert(std::shared_ptr<platform::ui::Alert> alert, std::function<void(long)> completion) {
    auto host = host_.lock();
    platform::ui::Window* window = host ? host->window() : nullptr;
    shownAlert_ = alert;
    if (!window) {
        HXLOGF_AT(kAlertFunction, "Welcome Pane: no window to show the alert \"{}\" on", alert->messageText());
        return;
    }
    alert->beginSheetModal(*window, std::move(completion));
}

void WelcomeController::displayAlertOwingTo(MigrationAlertCode code) {
    // A call from another thread is logged and dropped, not moved to the main queue, so callers
    // must already be on the main thread for the alert to appear.
    if (!onMainThread()) {
        HXLOG_FAULT_AT(kAlertFunction, "Tried to display Alert from a non-main thread.");
        return;
    }
    const AlertTexts* texts = alertFor(code);
    if (!texts) {
        HXLOGF_AT(kAlertFunction, "Welcome Pane: ERROR: requested to display alert for {}", code);
        return;
    }
    HXLOGF_AT(kAlertFunction, "Welcome Pane: Will display alert for {}", code);
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Critical);
    alert->setMessageText(PelwickStrings::localized(texts->title));
    alert->setInformativeText(PelwickStrings::localized(texts->message));
    alert->addButton(PelwickStrings::localized(code == kFileProviderBusy ? "MIGRATION_BUTTON_PROCEED" : "OK_BUTTON"));
    if (texts->secondButton) alert->addButton(PelwickStrings::localized(texts->secondButton));
    // For every code but kFileProviderBusy the answer changes nothing: the sheet closes and the
    // hub stays on its pane.
    std::function<void(long)> completion = [](long) {};
    if (code == kFileProviderBusy) {
        // Held weakly, so an open sheet does not keep the hub alive; an answer that comes after
        // the hub is gone is ignored.
        completion = [weak = weak_from_this()](long response) {
            auto hub = weak.lock();
            if (!hub) return;
            if (response == platform::ui::ModalResponse::AlertFirstButton) {
                HXLOG_AT(kAlertFunction, "Welcome Pane: Alert for FileProviderIsBusy: User pressed Proceed");
                hub->proceedToToAnotherKivoPane();
            } else {
                HXLOG_AT(kAlertFunction, "Welcome Pane: Alert for FileProviderIsBusy: User pressed Back");
            }
        };
    }
    presentAlert(std::move(alert), std::move(completion));
}

// --- Power

void WelcomeController::proceedFromWelcomePane() {
    // The power state comes from the running watch if there is one, else from the injected facts,
    // else from the system.
    platform::power::PowerSource source;
    if (powerWatch_)
        source = powerWatch_->current();
    else
        source = deps_.services.powerFacts ? deps_.services.powerFacts().powerSource
                                           : platform::power::PowerManagement::shared().powerSource();
    // The bypass flag is set once the person has chosen to continue on battery, so leaving the
    // pane again does not ask a second time.
    if (bypassWarningAboutACPower_ || onACPower(source)) {
        proceedToNextPane();
        return;
    }
    HXLOG_AT(kPowerFunction, "Power Alert [shown]");
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Warning);
    alert->setMessageText(PelwickStrings::localized("POWER_WARNING_TITLE"));
    alert->setInformativeText(PelwickStrings::localized("POWER_WARNING_DESCRIPTION"));
    alert->addButton(PelwickStrings::localized("CONTINUE_BUTTON"));
    alert->addButton(PelwickStrings::localized("CANCEL_BUTTON"));
    // Set before the sheet opens, because the completion compares this field with its own alert to
    // tell whether it still counts.
    acPowerAlert_ = alert;
    presentAlert(alert, [weak = weak_from_this(), shown = std::weak_ptr<platform::ui::Alert>(alert)](long response) {
        auto hub = weak.lock();
        // connectedToACPower empties acPowerAlert_ before it ends the sheet, so the completion
        // that follows finds a mismatch and stops here. Without this test the withdrawal would be
        // logged as the person's cancel.
        if (!hub || hub->acPowerAlert_ != shown.lock()) return;  // withdrawn by a power adapter
        hub->acPowerAlert_.reset();
        if (response == platform::ui::ModalResponse::AlertFirstButton) {
            HXLOG_AT(kPowerFunction, "Power Alert [ignored and continued]");
            hub->bypassWarningAboutACPower_ = true;
            // The watch must end before the pane changes; otherwise connecting an adapter later
            // would call proceedToNextPane again.
            hub->stopObservingPowerSource();
            hub->proceedToNextPane();
        } else {
            HXLOG_AT(kPowerFunction, "Power Alert [canceled]");
        }
    });
    startObservingPowerSource();
}

void WelcomeController::startObservingPowerSource() {
    // A watch already running is kept, so showing the warning again does not start a second one.
    if (powerWatch_) return;
    auto facts = deps_.services.powerFacts ? deps_.services.powerFacts() : platform::power::PowerManagement::shared().facts();
    powerWatch_ = platform::power::PowerSourceWatch::start(
        facts, [weak = weak_from_this()](const platform::power::PowerSource& source) {
            if (auto hub = weak.lock()) hub->powerSourceChanged(source);
        });
}

void WelcomeController::stopObservingPowerSource() { powerWatch_.reset(); }

// Reports that still show battery power are ignored and the watch goes on. The first one with AC
// power ends the watch, so later reports cannot queue a second advance, and the rest is left to
// connectedToACPower on the main queue.
void WelcomeController::powerSourceChanged(const platform::power::PowerSource& source) {
    if (!onACPower(source)) return;
    stopObservingPowerSource();
    onMain([](WelcomeController& hub) { hub.connectedToACPower(); });
}

void WelcomeController::connectedToACPower() {
    // The exchange empties the field before endSheet, which is what lets the alert's completion
    // recognise the withdrawal.
    if (auto alert = std::exchange(acPowerAlert_, nullptr)) {
        auto host = host_.lock();
        platform::ui::Window* window = host ? host->window() : nullptr;
        // The sheet is ended only if it is really up; the alert may have been created while the
        // host had no window.
        if (window && alert->isShown()) window->endSheet(alert->window(), platform::ui::ModalResponse::Stop);
    }
    HXLOG_AT("-[WelcomeController connectedToACPower]", "Power Alert [Power source detected, alert autodismissed]");
    // Goes straight on without passing through proceedFromWelcomePane, so the power state is not
    // checked again and the bypass flag stays as it was.
    proceedToNextPane();
}

// --- The source disk

void WelcomeController::displayAlertOwingToLosingConnectedDisk(bool lost) {
    const std::string pane = transformer_.nameForPaneID(currentPaneID_);
    HXLOGF_AT("-[WelcomeController displayAlertOwingToLosingConnectedDisk:]",
              "WelcomeController: {} Current Source Disk [Pane : {}]", lost ? "Lost" : "Regained", pane);
    // Only these two panes are told, and they hear of the disk's return (false) as well as its
    // loss (true). If the pane has no controller the notice ends here; on other panes it is only
    // logged.
    if (currentPaneID_ == MigrationPaneCustomize || currentPaneID_ == MigrationPaneProgress) {
        if (auto controller = controllerForPane(currentPaneID_)) controller->displayAlertForLosingSourceDisk(lost);
        return;
    }
    HXLOGF_AT("-[WelcomeController displayAlertOwingToLosingConnectedDisk:]",
              "WelcomeController: Ignoring notice of scanner losing Current Source Disk [Pane : {}]", pane);
}
