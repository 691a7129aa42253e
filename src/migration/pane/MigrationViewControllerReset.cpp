// The offer to reset (erase) this computer after a cancelled migration: the
// eligibility tests, run when the person leaves the customise pane, the
// offer on the done pane, and the reset itself through the platform's
// erase-all-content service.

#include "migration/pane/MigrationViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "platform/devicesecurity/EraseAllContentManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/storage/SystemVolumes.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"

#include <fmt/format.h>

#include <set>

namespace {

using platform::devicesecurity::EraseAllContentManager;
constexpr const char* kResetStateFunction = "-[MigrationViewController updateResetState]";
constexpr const char* kResetFunction = "-[MigrationViewController resetWithOptions:]";

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

// Runs on a background queue: every test reads the machine's volume facts.
bool resetEligibility() {
    using platform::storage::SystemVolumes;
    // The tests stop at the first failure, so the last check line in the log names the one that
    // ruled the reset out.
    const bool sealed = SystemVolumes::rootVolumeSealIsValid();
    HXLOGF_AT(kResetStateFunction, "Can reset: RootVolumeSealCheck: {}", yesNo(sealed));
    if (!sealed) return false;
    const std::int64_t dataVolumes = SystemVolumes::dataVolumeCount();
    HXLOGF_AT(kResetStateFunction, "Can reset: SingleDataVolumeCheck: {} [#data volumes = {}]", yesNo(dataVolumes == 1),
              dataVolumes);
    // Exactly one data volume passes: a count of 0 is refused just as 2 is.
    if (dataVolumes != 1) return false;
    // Here an empty result is the pass. An error makes the computer ineligible, and its text goes
    // no further than the log.
    const auto error = SystemVolumes::checkOtherVolumes();
    HXLOGF_AT(kResetStateFunction, "Can reset: DKVolumesCheck: {} {}", yesNo(!error),
              error ? HXSafeErrorString(&*error) : std::string());
    return !error;
}

}  // namespace

// Starts a check and returns before it is done. Until the answer is back on the main queue
// canReset_ stays false, so a slow check reads as "no reset", not as the result of an earlier one.
void MigrationViewController::updateResetState() {
    HXLOG_AT(kResetStateFunction, "Can reset: checking now");
    canReset_ = false;
    // Each call takes a new number, and a result counts only while its number is the latest. With
    // two calls in a row, numbered 1 and 2, the answer to 1 finds resetCheck_ at 2 and is dropped,
    // even if it arrives last.
    const std::uint64_t check = ++resetCheck_;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async([weak, check] {
        const bool eligible = resetEligibility();
        HXLOGF_AT(kResetStateFunction, "Can reset: {}", yesNo(eligible));
        // canReset_ and resetCheck_ are touched on the main queue, never from the background
        // block, so they need no lock.
        platform::DispatchQueue::main()->async([weak, check, eligible] {
            auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
            if (self && self->resetCheck_ == check) self->canReset_ = eligible;
        });
    });
}

// Both answers go on through proceedFromDonePane with the same handler; they differ only in
// whether mustReset_ is set first. The reset is not started here.
void MigrationViewController::offerReset(NavigationHandler handler) {
    platform::ui::Window* sheetParent = window();
    // A sheet needs a window to hang from. Without one the question is skipped and the flow goes
    // on as if no reset had been chosen.
    if (!sheetParent) {
        proceedFromDonePane(std::move(handler));
        return;
    }
    HXLOG_AT("-[MigrationViewController forwardPaneWithHandler:]", "Displaying alert to request a reset of this Kivo.");
    auto alert = std::make_shared<platform::ui::Alert>();
    alert->setAlertStyle(platform::ui::AlertStyle::Critical);
    alert->setMessageText(PelwickStrings::localized("MIGRATION_RESET_THIS_KIVO_TITLE"));
    alert->setInformativeText(PelwickStrings::localized("MIGRATION_RESET_THIS_KIVO_DESCRIPTION"));
    // The order of the two buttons matters: the reset button is added first, and the reply below
    // is compared with AlertFirstButton. Swapping them would make the refusal start a reset.
    alert->addButton(PelwickStrings::localized("MIGRATION_BUTTON_RESET"));
    alert->addButton(PelwickStrings::localized("MIGRATION_BUTTON_NO_RESET"));
    alert->window().canBecomeVisibleWithoutLogin.set(true);
    // Keeps the alert alive while its sheet is up, since the local pointer ends with this method.
    // The reply lets it go.
    resetAlert_ = alert;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // The closure holds the controller weakly. If the controller has gone by the time of the
    // answer, nothing is done and the handler is not called.
    alert->beginSheetModal(*sheetParent, [weak, handler = std::move(handler)](long response) {
        auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
        if (!self) return;
        self->resetAlert_.reset();
        if (response == platform::ui::ModalResponse::AlertFirstButton) {
            HXLOG_AT("-[MigrationViewController forwardPaneWithHandler:]", "User chose to reset this Kivo.");
            self->mustReset_ = true;
        } else {
            HXLOG_AT("-[MigrationViewController forwardPaneWithHandler:]", "User chose to skip resetting this Kivo.");
        }
        self->proceedFromDonePane(handler);
    });
}

// Builds the erase options, then takes one of two routes: without an administrator the reset
// starts at once; with one it waits for the daemon to hand over the password, and a missing daemon
// or password ends in handleResetFailure.
void MigrationViewController::performResetWithAdmin(bool admin) {
    platform::ipc::SecretDictionary options;
    options.setValue(EraseAllContentManager::kInitiatedBySetupKey, platform::Value(true));
    // Set before the routes part, so the same tasks are listed as skipped with or without an
    // administrator.
    options.setValue(EraseAllContentManager::kSkippedTasksKey,
                     platform::Value(platform::Array{
                         platform::Value(EraseAllContentManager::kCloudDataUploadCheckTask),
                         platform::Value(EraseAllContentManager::kOtherUsersCheckTask),
                         platform::Value(EraseAllContentManager::kDeactivateDeviceLocatingTask),
                         platform::Value(EraseAllContentManager::kAccountRemovalUnregistrationTask),
                         platform::Value(EraseAllContentManager::kMessagingRegistrationRemovalTask)}));
    if (!admin) {
        options.setValue(EraseAllContentManager::kFactoryInitiatedKey, platform::Value(true));
        resetWithOptions(options);
        return;
    }
    options.setValue(EraseAllContentManager::kUserIDKey, platform::Value(kSetupUserID));
    auto d = daemon();
    if (!d) {
        handleResetFailure();
        return;
    }
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // The closure owns its copy of the options and is mutable, because the password is added to
    // that copy before it moves on to the main queue.
    d->getDrummetPassword([weak, options](std::optional<platform::Secret> password) mutable {
        // Stored as a secret, not as a value: prettyPrintResetOptions masks secrets only, and the
        // options are logged before the reset.
        if (password) options.setSecret(EraseAllContentManager::kPasswordKey, std::move(*password));
        // Moving the password out leaves the optional engaged, so has_value() still tells whether
        // one came.
        const bool known = password.has_value();
        platform::DispatchQueue::main()->async([weak, options = std::move(options), known] {
            auto self = std::static_pointer_cast<MigrationViewController>(weak.lock());
            if (!self) return;
            if (!known) {
                self->handleResetFailure();
                return;
            }
            self->resetWithOptions(options);
        });
    });
}

void MigrationViewController::resetWithOptions(const platform::ipc::SecretDictionary& options) {
    auto manager = std::make_shared<EraseAllContentManager>(options);
    HXLOGF_AT(kResetFunction, "Initiating a reset with options: {}", prettyPrintResetOptions(options));
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // The completion closure holds the manager, which keeps it alive after this method returns.
    // Whatever the completed flag says, reaching the completion is handled as a failure; the flag
    // is only logged.
    manager->deauthorizeEverything(
        [](const std::string& status) { HXLOGF_AT(kResetFunction, "Initiating a reset: status : {}", status); },
        [weak, manager](bool completed) {
            // A reset that worked restarts the computer before this can run.
            HXLOGF_AT(kResetFunction, "Initiating a reset: complete : {}", yesNo(completed));
            platform::DispatchQueue::main()->async([weak] {
                if (auto self = std::static_pointer_cast<MigrationViewController>(weak.lock()))
                    self->handleResetFailure();
            });
        });
}

std::string MigrationViewController::prettyPrintResetOptions(const platform::ipc::SecretDictionary& options) {
    // One sorted set of the keys from both halves, so a key found in both gets a single line and
    // the order is stable between runs.
    std::set<std::string> keys;
    for (const auto& [key, value] : options.values()) keys.insert(key);
    for (const auto& [key, secret] : options.secrets()) keys.insert(key);
    std::string text = "\n";
    for (const std::string& key : keys) {
        // The secret is looked up first, so a key that is also a plain value is still masked. A
        // secret under key K prints as "K = ****".
        if (options.secret(key)) {
            text += fmt::format("{} = ****\n", key);
        } else {
            // A key without a secret can only have come from values(), so there is a value to
            // describe.
            text += fmt::format("{} = {}\n", key, options.value(key)->description());
        }
    }
    return text;
}

// The common end of every reset that did not happen. Both flags are cleared before the pane
// changes, so the code that runs next finds no reset wanted or allowed.
void MigrationViewController::handleResetFailure() {
    HXLOG_AT("-[MigrationViewController handleResetFailure]", "Initiating a reset: Failed");
    mustReset_ = false;
    canReset_ = false;
    goToNextPane();
}
