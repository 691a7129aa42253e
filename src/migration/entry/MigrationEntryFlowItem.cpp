/*
 * Turns the choice on the entry pane into a migration mode and decides when the flow may go on.
 * Back, Cancel, Alternate and an auto-advanced Next store a mode and reply without reading the
 * pane. Any other Next reads the pane on the main thread, then moves to a background queue to
 * store and report the mode and, where needed, have an account made. The mode must be stored
 * before the account step, which reads it back from the migration state. The reply is handed from
 * step to step, and the step that ends the run calls it.
 */
#include "migration/entry/MigrationEntryFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/AutoAdvanceManagerProtocol.h"
#include "flow/neighbours/CreateQNUserProtocol.h"
#include "flow/neighbours/HXAnalyticsManagerProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"

#include <fmt/format.h>

using Action = PelwickWindowControllerFlowCompletionAction;
using Choice = MigrationEntryViewController::Choice;
using NavigationType = PelwickWindowControllerNavigationType;

namespace {

// These have to match the codes CreateQNUser::convertToMigrationError gives. Its remaining code,
// 0, has no constant and lands in the default case of alertForError().
constexpr std::int64_t kWrongPassword = 7;
constexpr std::int64_t kCreationFailed = 8;
constexpr std::int64_t kCancelled = 9;

}  // namespace

HXFlowItemDescriptor MigrationEntryFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::MigrationEntry;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.skipKey = PelwickSkipKey::Restore;
    // No item is made without a migration state manager, because the steps below use it without a
    // null check. The analytics and auto-advance managers may be null and are tested before use.
    d.make = [](const std::shared_ptr<SetupStateManager>& state) -> std::shared_ptr<HXFlowItem> {
        if (!state) return nullptr;
        auto migration = state->migrationStateManager();
        if (!migration) return nullptr;
        return std::make_shared<MigrationEntryFlowItem>(std::move(migration), state->analyticsManager(),
                                                        state->autoAdvanceManager());
    };
    return d;
}

MigrationEntryFlowItem::MigrationEntryFlowItem(std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager,
                                               std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager,
                                               std::shared_ptr<AutoAdvanceManagerProtocol> autoAdvanceManager)
    : migrationStateManager_(std::move(migrationStateManager)),
      analyticsManager_(std::move(analyticsManager)),
      autoAdvanceManager_(std::move(autoAdvanceManager)) {}

std::uint64_t MigrationEntryFlowItem::modeForChoice(Choice choice) {
    switch (choice) {
        case Choice::FromKivo:
            HXLog("User selected migration mode: from another kivo");
            return MigrationModeFromKivo;
        case Choice::FromWindows:
            HXLog("User selected migration mode: from a PC");
            return MigrationModeFromWindows;
        case Choice::WithFonira:
            HXLog("User selected migration mode: from Fonira");
            return MigrationModeFromFonira;
        case Choice::NotNow:
            HXLog("User selected migration mode: none");
            return MigrationModeNone;
        // None leaves the switch for the fault log and ends as the same mode as NotNow. With no
        // default case, the compiler can warn when a new choice is not handled.
        case Choice::None:
            break;
    }
    HXLogFault("Somehow the user selected no migration mode");
    return MigrationModeNone;
}

std::optional<PelwickErrorAlertDictionary> MigrationEntryFlowItem::alertForError(const platform::Error& error) {
    PelwickErrorAlertDictionary alert;
    alert.title = PelwickStrings::localizedOrEmpty("SOURCE_HAS_ERROR_TITLE");
    alert.buttons = std::vector<std::string>{PelwickStrings::localizedOrEmpty("OK_BUTTON")};
    switch (error.code) {
        case kWrongPassword:
            alert.body = PelwickStrings::localizedOrEmpty("ERROR_WRONG_PASSWORD");
            return alert;
        case kCreationFailed:
            alert.body = PelwickStrings::localizedOrEmpty("ERROR_USER_CREATION_FAILED");
            return alert;
        // The empty result suppresses the alert only; the caller still replies Stay, as it does
        // for the other errors.
        case kCancelled:
            return std::nullopt;
        // An unexpected code, such as 0, still gives an alert with the title and the OK button,
        // but its body is not set here.
        default:
            HXLogFault("Somehow received invalid error from qnUserCreation: " + HXSafeErrorString(&error));
            return alert;
    }
}

// Made on first use and then kept, so the pane that was shown is the one whose choice is read.
// When makeInstallerAccountIfNeeded() calls this off the main thread the pane already exists,
// because flowItemCompleted() has read it on the main thread before.
std::shared_ptr<MigrationEntryViewController> MigrationEntryFlowItem::pane() {
    if (!viewController_) viewController_ = std::make_shared<MigrationEntryViewController>();
    return viewController_;
}

std::shared_ptr<PelwickViewController> MigrationEntryFlowItem::viewController() { return pane(); }

void MigrationEntryFlowItem::flowItemCompleted(NavigationType navigationType, CompletionReply reply) {
    switch (navigationType) {
        // Leaving without a migration needs no installer's account.
        case NavigationType::Alternate:
        case NavigationType::Cancel:
            migrationStateManager_->setSelectedMigrationMode(MigrationModeNone);
            return reply(defaultFlowCompletionAction(navigationType));
        case NavigationType::Back:
            // Going back stores NotChosen, unlike the None above: it is not a decision against
            // migrating.
            migrationStateManager_->setSelectedMigrationMode(MigrationModeNotChosen);
            return reply(defaultFlowCompletionAction(navigationType));
        case NavigationType::Next:
            break;
    }
    // Under auto-advance nobody has picked anything. Reading the pane could take its preselected
    // FromKivo for an answer, so no migration is stored and reported instead.
    if (autoAdvanceManager_ && autoAdvanceManager_->shouldAutoAdvance()) {
        if (analyticsManager_) {
            analyticsManager_->noteUserSelectedPelwickMigrationMode(MigrationModeNone);
            analyticsManager_->noteManagedMigrationConfigurationType(0);
        }
        migrationStateManager_->setSelectedMigrationMode(MigrationModeNone);
        return reply(defaultFlowCompletionAction(navigationType));
    }
    // Both lambdas hold self, so the item outlives the two hops even if its owner lets go of it.
    // The choice crosses to the background queue by value, which keeps that queue away from the
    // pane's controls. The lambdas are mutable because the reply is moved out of them.
    auto self = shared_from_this();
    platform::onMainThread([self, reply = std::move(reply)]() mutable {
        const Choice choice = self->pane()->selectedChoice();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(
            [self, choice, reply = std::move(reply)]() mutable { self->commitChoice(choice, std::move(reply)); });
    });
}

void MigrationEntryFlowItem::commitChoice(Choice choice, CompletionReply reply) {
    const std::uint64_t mode = modeForChoice(choice);
    migrationStateManager_->setSelectedMigrationMode(mode);
    if (analyticsManager_) {
        analyticsManager_->noteUserSelectedPelwickMigrationMode(static_cast<std::int64_t>(mode));
        analyticsManager_->noteManagedMigrationConfigurationType(0);
    }
    makeInstallerAccountIfNeeded(std::move(reply));
}

void MigrationEntryFlowItem::makeInstallerAccountIfNeeded(CompletionReply reply) {
    const auto mode = migrationStateManager_->selectedMigrationMode();
    auto creator = migrationStateManager_->qnUserCreation();
    // The tests run in this order, so the creator is asked only for the two modes that can need
    // the account. For example, WithFonira goes straight on without a question, as does a state
    // with no creator.
    if ((mode != MigrationModeFromKivo && mode != MigrationModeFromWindows) || !creator ||
        !creator->shouldRequestQNUserCredentials())
        return reply(defaultFlowCompletionAction(NavigationType::Next));
    // The callback keeps the pane alive rather than this item; alertForError() is static and needs
    // no item.
    auto pane = this->pane();
    // The creator answers exactly once; the reply follows it.
    creator->createQNUserWithCompletionBlock(
        [pane, reply = std::move(reply)](std::optional<platform::Error> error) {
            if (!error) return reply(defaultFlowCompletionAction(NavigationType::Next));
            auto alert = alertForError(*error);
            if (alert) {
                platform::onMainThread([pane, alert = std::move(*alert)]() mutable { pane->showEntryAlert(std::move(alert)); });
            }
            // The mode stored by commitChoice() stays in place after a failure, and the following
            // Next overwrites it. The reply does not wait for the person to close the alert.
            reply(Action::Stay);
        });
}
