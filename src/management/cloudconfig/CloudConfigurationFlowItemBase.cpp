/*
 * Holds the behaviour shared by both remote-management phases, from the descriptor that builds an
 * item to the decisions made on leaving its pane. needsToRun asks the manager whether the phase
 * applies and records whether a nearby device sent its settings; viewController marks the phase as
 * current and hands out the pane. flowItemCompleted clears that phase; going forward, it first
 * deals with the terms marker and then lets finishForward check the chosen migration. That check
 * depends on the proximity flag saved earlier by needsToRun.
 */
#include "management/cloudconfig/CloudConfigurationFlowItemBase.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickErrorAlertDictionary.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/HXSAConnectionProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/neighbours/ProximitySetupManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/CloudConfigurationManager.h"
#include "management/cloudconfig/CloudConfigurationFlowItem.h"
#include "management/cloudconfig/CloudConfigurationPhase2FlowItem.h"
#include "management/cloudconfig/CloudConfigurationWelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"

#include <fmt/format.h>

namespace {

using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

// The transfers the person can choose (MigrationMode).
enum MigrationMode : std::uint64_t {
    // These numbers are matched against the value from the migration state manager. One not
    // listed, such as 2, reaches the default branch of showMigrationAlertIfBlocked, which logs a
    // fault and lets the flow continue.
    NoMigration = 1,
    FromKivo = 3,
    FromWindowsPC = 4,
    FromNearbyDevice = 5,
};

constexpr const char* kCompleted = "-[CloudConfigurationFlowItemBase flowItemCompletedWithNavigationType:]";

}  // namespace

CloudConfigurationFlowItemBase::CloudConfigurationFlowItemBase(CloudConfigurationWelcomePhase phase,
                                                               Neighbours neighbours)
    : phase_(phase), neighbours_(std::move(neighbours)) {}

CloudConfigurationFlowItemBase::~CloudConfigurationFlowItemBase() = default;

std::shared_ptr<platform::enrollment::EnrollmentClient> CloudConfigurationFlowItemBase::sharedEnrollmentClient() {
    return CloudConfigurationManager::sharedManager()->enrollmentClient();
}

HXFlowItemDescriptor CloudConfigurationFlowItemBase::descriptorFor(HXFlowItemKind kind,
                                                                   CloudConfigurationWelcomePhase phase,
                                                                   ClientSource client) {
    HXFlowItemDescriptor d;
    d.kind = kind;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::ResumeAfterMandatoryUpdate, HXSecondaryType::ForceMDMEnrollment,
                                 HXSecondaryType::MDMMigration, HXSecondaryType::None};
    // Phase and client source are captured by value, since the function runs after descriptorFor
    // has returned. The phase picks the subclass to build.
    d.make = [phase, client](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        auto manager = state->cloudConfigurationManager();
        // The item's methods use the manager without a null check, so no item may be built without
        // one. The proximity manager and daemon connection may be null and are checked where they
        // are called.
        if (!manager) return nullptr;
        Neighbours neighbours{std::move(manager),
                              state->proximitySetupManager(),
                              state->migrationStateManager(),
                              HXNeighbourDefaults::skipKeyManager(state->mdmSkipKeyManager()),
                              state->systemAdministration(),
                              client};
        if (phase == CloudConfigurationWelcomePhase::Phase2)
            return std::make_shared<CloudConfigurationPhase2FlowItem>(std::move(neighbours));
        return std::make_shared<CloudConfigurationFlowItem>(std::move(neighbours));
    };
    return d;
}

// MARK: - The pane

std::shared_ptr<CloudConfigurationWelcomeController> CloudConfigurationFlowItemBase::cloudConfigurationViewController() {
    // The pane can be requested by viewController on the main thread and by showAlert from a flow
    // task; the lock makes both get the same single pane. The mutex is not recursive, so this must
    // not be called with it held.
    std::lock_guard lock(mutex_);
    if (!cloudConfigurationViewController_) {
        cloudConfigurationViewController_ =
            CloudConfigurationWelcomeController::initForPhase(phase_, neighbours_.manager, neighbours_.enrollmentClient());
        cloudConfigurationViewController_->setCloudConfigManager(neighbours_.manager);
    }
    return cloudConfigurationViewController_;
}

std::shared_ptr<PelwickViewController> CloudConfigurationFlowItemBase::viewController() {
    // Set on every fetch, not just when the pane is created, because leaving the pane resets the
    // phase to None and the person may come back to it.
    neighbours_.manager->setCurrentViewControllerPhase(phase_);
    return cloudConfigurationViewController();
}

bool CloudConfigurationFlowItemBase::allowsNavigatingBack() const {
    return neighbours_.manager->flowItemAllowsNavigatingBackForPhase(phase_);
}

void CloudConfigurationFlowItemBase::needsToRun(NeedsToRunReply reply) {
    const bool runs = neighbours_.manager->flowItemNeedsToRunForPhase(phase_);
    if (runs) {
        auto* proximity = neighbours_.proximityManager.get();
        // Recorded before advertising is ended and kept for the alert decision, which comes only
        // when the pane is left. If the phase does not run, both the flag and the advertising are
        // left alone.
        hadProximityConnection_ = HXNeighbourDefaults::hasReceivedExpressSettings(proximity);
        if (proximity) proximity->endAdvertisingProximitySetup();
    }
    reply(runs);
}

// MARK: - Leaving the pane

void CloudConfigurationFlowItemBase::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                       CompletionReply reply) {
    // Any direction other than Next only clears the phase; the terms marker and the migration
    // choice are left for a forward completion.
    if (navigationType != Navigation::Next) {
        neighbours_.manager->setCurrentViewControllerPhase(CloudConfigurationWelcomePhase::None);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    if (!neighbours_.skipKeyManager->shouldSkipPane(PelwickSkipKey::TOS)) return finishForward(reply);
    auto logRemoval = [](bool success) {
        HXLOGF_AT(kCompleted, "Removed terms cookie with success: {}", success ? "true" : "false");
    };
    // Without a daemon connection the removal is logged as failed, but the pane still completes.
    if (!neighbours_.hxsaConnection) {
        logRemoval(false);
        return finishForward(reply);
    }
    // The daemon client replies once, by its operation bound at the latest.
    neighbours_.hxsaConnection->removeTOSRequiredCookie([this, logRemoval, reply = std::move(reply)](bool success) {
        logRemoval(success);
        finishForward(reply);
    });
}

void CloudConfigurationFlowItemBase::finishForward(const CompletionReply& reply) {
    neighbours_.manager->setCurrentViewControllerPhase(CloudConfigurationWelcomePhase::None);
    // When an alert is shown, the flow is told to keep the buttons disabled instead of moving on.
    // At the next forward completion showedUnableToMigrateAlert_ is already set, so the check
    // returns false and Next goes through.
    if (showMigrationAlertIfBlocked()) return reply(Action::KeepButtonsDisabled);
    reply(defaultFlowCompletionAction(Navigation::Next));
}

bool CloudConfigurationFlowItemBase::showMigrationAlertIfBlocked() {
    if (showedUnableToMigrateAlert_) return false;
    const auto mode = HXNeighbourDefaults::selectedMigrationMode(neighbours_.migrationStateManager.get());
    if (!mode) return false;
    switch (*mode) {
    case NoMigration:
        HXLOG_AT(kCompleted, "User selected no migration mode, no alert needed");
        return false;
    case FromKivo:
    case FromWindowsPC:
        // Mode 3 or 4 is blocked only if management skips the Restore pane; for example, mode 3
        // with Restore not skipped returns false and raises no alert.
        if (!neighbours_.skipKeyManager->shouldSkipPane(PelwickSkipKey::Restore)) return false;
        HXLOG_AT(kCompleted, "Migration skipping is set, showing migration skip alert");
        showedUnableToMigrateAlert_ = true;
        showAlert(kMigrationAlertTitle, kMigrationAlertSubtitle);
        return true;
    case FromNearbyDevice:
        // A nearby-device migration is blocked only if needsToRun found that express settings had
        // been received.
        if (!hadProximityConnection_) return false;
        HXLOG_AT(kCompleted, "Device had proximity connection, showing proximity alert");
        showedUnableToMigrateAlert_ = true;
        showAlert(kProximityAlertTitle, kProximityAlertSubtitle);
        return true;
    default:
        HXLOGF_FAULT_AT(kCompleted, "Somehow reached the cloud configuration controller with invalid state of {}",
                        *mode);
        return false;
    }
}

void CloudConfigurationFlowItemBase::showAlert(const char* titleKey, const char* bodyKey) {
    PelwickErrorAlertDictionary alert;
    alert.title = PelwickStrings::localized(titleKey);
    alert.body = PelwickStrings::localized(bodyKey);
    alert.buttons = std::vector<std::string>{PelwickStrings::localized("OK_BUTTON")};
    // Held weakly, so a queued alert does not keep a discarded pane alive; if the pane is gone by
    // then, nothing is shown.
    std::weak_ptr<CloudConfigurationWelcomeController> pane = cloudConfigurationViewController();
    // Completion runs on the flow controller's tasks, so the display is handed to the main queue.
    // The completion reply does not wait for it.
    platform::DispatchQueue::main()->async([pane, alert = std::move(alert)]() mutable {
        if (auto shown = pane.lock()) shown->displayApplySettingsErrorWithDictionary(std::move(alert), true);
    });
}
