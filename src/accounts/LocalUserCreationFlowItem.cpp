/*
 * Carries one account attempt from the pane to the daemon and back to the window.
 * flowItemCompleted() checks the pane and copies its fields into the manager on the main thread,
 * then apply() runs on a global queue and turns the result into one action. When single sign-on
 * wants the account too, a separate copy of the name and password is held under ssoMutex_ before
 * creation starts and handed over when the user-added notice arrives. That order matters: the
 * notice can come while apply() is still running, or after it has wiped the manager.
 */
#include "accounts/LocalUserCreationFlowItem.h"

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/fs/Root.h"
#include "platform/ipc/DistributedNotificationCenter.h"
#include "platform/sso/CreateUserManager.h"
#include "platform/sso/SingleSignOnServiceClient.h"

#include <unistd.h>

using Action = PelwickWindowControllerFlowCompletionAction;

HXFlowItemDescriptor LocalUserCreationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::UserAccountCreation;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.make = &LocalUserCreationFlowItem::make;
    return d;
}

// Gives null without a state or a manager, so an item made here has a manager; apply() and
// holdPlatformSSOValues() dereference it unchecked.
std::shared_ptr<HXFlowItem> LocalUserCreationFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    if (!state) return nullptr;
    auto manager = localUserAccountManagerOf(*state);
    if (!manager) return nullptr;
    return std::make_shared<LocalUserCreationFlowItem>(state, std::move(manager));
}

// One pane is made on first use and kept, so a failed attempt returns to the same pane with what
// was typed.
std::shared_ptr<CreateUserAccountController> LocalUserCreationFlowItem::pane() {
    if (!accountCreationViewController_) {
        accountCreationViewController_ = std::make_shared<CreateUserAccountController>();
        accountCreationViewController_->setLocalUserAccountManager(localUserAccountManager_);
        accountCreationViewController_->setSetupStateManager(setupStateManager_);
    }
    return accountCreationViewController_;
}

std::shared_ptr<PelwickViewController> LocalUserCreationFlowItem::viewController() { return pane(); }

// Replies false at once when the base item declines; otherwise true, but only after the pane has
// reported its default pictures added. The captured self keeps the item alive across the hop to
// the main thread.
void LocalUserCreationFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!baseNeedsToRun()) return reply(false);
    auto self = shared_from_this();
    platform::onMainThread([self, reply = std::move(reply)]() mutable {
        auto pane = self->pane();
        (void)pane->view();
        // The pictures are ready before the pane first shows.
        pane->addDefaultImagesToImageSelectionStackWithCompletion([reply = std::move(reply)] { reply(true); });
    });
}

void LocalUserCreationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                  CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Back) return reply(Action::Back);
    if (!setupStateManager_ || !setupStateManager_->localUserAccountManager()) return reply(Action::Stay);
    auto self = shared_from_this();
    platform::onMainThread([self, reply = std::move(reply)]() mutable {
        auto pane = self->pane();
        if (!pane->validateInputs()) return reply(Action::Stay);
        HXLog("Beginning user creation...");
        auto& manager = *self->localUserAccountManager_;
        manager.setUserName(pane->accountNameString());
        manager.setFullName(pane->fullName());
        manager.setPassword(pane->passwordString());
        manager.setHint(pane->passwordHintString());
        manager.setAllowCorvaneIDLocalAccountPasswordReset(pane->allowCorvaneIDPasswordReset());
        manager.setAllowDiskUnlock(pane->needsDiskUserPassword());
        manager.setUserPictureData(pane->finalizedUserImage());
        manager.setShouldCreateUser(true);
        // Must follow setUserName() and setPassword(), whose values it copies, and precede
        // apply(), during which the notice may already arrive.
        self->observeUserAddedForPlatformSSO();
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(
            [self, reply = std::move(reply)]() mutable { self->apply(std::move(reply)); });
    });
}

void LocalUserCreationFlowItem::apply(CompletionReply reply) {
    auto& manager = *localUserAccountManager_;
    PelwickErrorAlertDictionary error;
    if (manager.applySettings(error)) {
        // A managed migration goes on in this process, so it returns before clearSecrets() and the
        // manager keeps its passwords.
        if (manager.isInManagedMigrationFlow()) {
            HXLog("Proceeding to pane post user creation without exiting Pelwick because we are in a managed migration flow");
            return reply(Action::Forward);
        }
        HXLog("Proceeding to exit Pelwick post user creation");
        // The new session has its own setup run now: nothing here needs the password any more.
        manager.clearSecrets();
        auto pane = accountCreationViewController_;
        platform::onMainThread([pane] {
            if (pane) pane->clearPasswords();
        });
        return reply(Action::Quit);
    }
    auto pane = accountCreationViewController_;
    // Read before the hop to the main thread, because the manager keeps only the latest attempt's
    // reason. HomeFolderTaken puts the error on the account name; other failures use the general
    // error display.
    const bool nameUnusable = manager.lastCreateUserFailure() == HXSACreateUserFailure::HomeFolderTaken;
    platform::onMainThread([pane, nameUnusable, error = std::move(error)]() mutable {
        if (!pane) return;
        // What was typed stays; the name is what must change.
        if (nameUnusable) return pane->displayAccountNameErrorWithDictionary(std::move(error));
        pane->displayApplySettingsErrorWithDictionary(std::move(error));
    });
    reply(Action::KeepButtonsDisabled);
}

// MARK: - Single sign-on

std::shared_ptr<platform::sso::SingleSignOnService> LocalUserCreationFlowItem::ssoService() const {
    return ssoService_ ? ssoService_ : platform::sso::SingleSignOnServiceClient::shared();
}

// The sender must be known and not this process, even when its uid is 0. With ownUid 501, a sender
// of uid 501 passes in a sandbox and is refused outside one, where only uid 0 passes.
bool LocalUserCreationFlowItem::acceptsUserAddedFrom(const platform::ipc::DistributedNotificationCenter::Sender& sender,
                                                     bool sandbox, std::uint32_t ownUid) {
    if (!sender.uid || sender.isSelf) return false;
    if (*sender.uid == 0) return true;
    // A sandbox runs every process as the one user who started it.
    return sandbox && *sender.uid == ownUid;
}

void LocalUserCreationFlowItem::observeUserAddedForPlatformSSO() {
    auto configuration = setupStateManager_ ? setupStateManager_->cloudConfigurationManager() : nullptr;
    auto context = configuration ? configuration->platformSSOContext() : nullptr;
    if (!context || !context->shouldCreatePlatformSSOUser) return;
    // Held before the observer is added, so a notice that comes at once finds the values.
    holdPlatformSSOValues();
    // Made on every attempt and kept; the values are handed over once.
    std::weak_ptr<LocalUserCreationFlowItem> weak = shared_from_this();
    platform::ipc::DistributedNotificationCenter::defaultCenter().addObserverWithSender(
        kUserWasAddedNotification, platform::DispatchQueue::global(platform::QoS::UserInitiated),
        [weak](const std::string&, std::uint64_t, const platform::ipc::DistributedNotificationCenter::Sender& sender) {
            auto self = weak.lock();
            if (!self) return;
            if (!acceptsUserAddedFrom(sender, platform::fs::isSandbox(), ::getuid())) {
                HXLogFault("Ignoring a user-added notice that did not come from the system");
                return;
            }
            // The notice's own text is ignored: nullopt makes the save use the name held for this
            // attempt.
            self->savePlatformSSOValues(std::nullopt);
        });
}

void LocalUserCreationFlowItem::holdPlatformSSOValues() {
    auto& manager = *localUserAccountManager_;
    // Without a password the empty optional still replaces an earlier attempt's values, so an old
    // password cannot go out with a new account.
    std::optional<HeldSSOValues> values;
    if (auto password = manager.password()) values = HeldSSOValues{manager.userName(), std::move(*password)};
    std::lock_guard lock(ssoMutex_);
    heldSSOValues_ = std::move(values);
}

void LocalUserCreationFlowItem::savePlatformSSOValues(const std::optional<std::string>& notifiedUserName) {
    HXLog("Saving Platform SSO data");
    std::optional<HeldSSOValues> values;
    {
        std::lock_guard lock(ssoMutex_);
        // Taking the values out under the lock makes the hand-over happen once. After two attempts
        // there are two observers: one notice calls this twice, the first call takes the values
        // and the second finds none.
        values.swap(heldSSOValues_);
    }
    // Without the account's password there is nothing worth saving.
    if (!values) return;
    std::string name = notifiedUserName.value_or(std::move(values->userName));
    if (name.empty()) return;
    auto configuration = setupStateManager_ ? setupStateManager_->cloudConfigurationManager() : nullptr;
    auto creator = std::make_shared<platform::sso::CreateUserManager>(
        ssoService(), configuration ? configuration->platformSSOContext() : nullptr);
    // The callback holds creator, so the object lives as long as the callback does; the result
    // itself is not used.
    creator->saveCreatedUser(std::move(name), std::move(values->password), [creator](bool) {});
    HXLog("Finished saving Platform SSO data");
}
