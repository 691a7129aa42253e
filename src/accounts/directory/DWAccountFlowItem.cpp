/*
 * Decides whether the account choice pane runs and turns the choice made there into account
 * settings. On completion it reads the pane on the main thread, prepares the manager's record for
 * the chosen kind, then applies that record on a global queue and answers with the next flow
 * action. The three preparations share one contract: they report ready or not through a callback,
 * and not ready keeps the person on the pane. The manager's record is the state shared between
 * preparing and applying, so it has to be filled before ready is reported.
 */
#include "accounts/directory/DWAccountFlowItem.h"

#include "accounts/LocalUserAccountManager.h"
#include "accounts/directory/CreateDWAccountController.h"
#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/HXNeighbourDefaults.h"
#include "flow/neighbours/NetworkingManagerProtocol.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"

using Action = PelwickWindowControllerFlowCompletionAction;

namespace {

void onGlobalQueue(std::function<void()> work) {
    platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(std::move(work));
}

// Gives nothing both when the key is missing and when its value is not a string. The text is
// copied out because the pointer belongs to the local value.
std::optional<std::string> setupAdminString(const char* key) {
    const auto value = HXSetupAdminPlistValueForKey(key);
    const auto* text = value ? value->stringValue() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

HXFlowItemDescriptor DWAccountFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::DWAccount;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.make = &DWAccountFlowItem::make;
    return d;
}

// Refuses to make an item without a manager, since the methods below dereference
// localUserAccountManager_ without checking it.
std::shared_ptr<HXFlowItem> DWAccountFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    if (!state) return nullptr;
    auto manager = localUserAccountManagerOf(*state);
    if (!manager) return nullptr;
    return std::make_shared<DWAccountFlowItem>(state, std::move(manager));
}

// Creates the pane at first need and hands it both managers before anyone can use it.
// allowsNavigatingBack() and the look-up read dwViewController_ directly instead, so they do not
// create a pane as a side effect.
std::shared_ptr<CreateDWAccountController> DWAccountFlowItem::pane() {
    if (!dwViewController_) {
        dwViewController_ = std::make_shared<CreateDWAccountController>();
        dwViewController_->setLocalUserAccountManager(localUserAccountManager_);
        dwViewController_->setSetupStateManager(setupStateManager_);
    }
    return dwViewController_;
}

std::shared_ptr<PelwickViewController> DWAccountFlowItem::viewController() { return pane(); }

// Back is refused once the record is a directory account, and also while the directory option is
// merely selected. With no pane yet and no directory record, it is allowed.
bool DWAccountFlowItem::allowsNavigatingBack() const {
    if (localUserAccountManager_->isDirwellAccount()) return false;
    return !dwViewController_ || dwViewController_->accountType() != CreateAccountType::Directory;
}

// The order matters: a managed migration or a platform SSO user rules the pane out even when
// directory nodes exist. After that, either a directory node or hasVrexUser() is enough to run.
// Each path replies exactly once.
void DWAccountFlowItem::needsToRun(NeedsToRunReply reply) {
    if (!baseNeedsToRun()) return reply(false);
    if (localUserAccountManager_->isInManagedMigrationFlow()) {
        HXLog("Skipping DWAccountCreation because we are in a managed migration flow");
        return reply(false);
    }
    auto cloudConfig = setupStateManager_->cloudConfigurationManager();
    if (HXNeighbourDefaults::shouldCreatePlatformSSOUser(cloudConfig.get())) return reply(false);
    auto networking = setupStateManager_->networkingManager();
    if (HXNeighbourDefaults::dirwellNodesExist(networking.get())) return reply(true);
    reply(hasVrexUser());
}

// Back returns before any preparation, so the manager's record is left as it was. In the other
// directions the captured self keeps the item alive across the thread hops.
void DWAccountFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                          CompletionReply reply) {
    if (navigationType == PelwickWindowControllerNavigationType::Back) return reply(Action::Back);
    if (!setupStateManager_ || !setupStateManager_->localUserAccountManager()) return reply(Action::Stay);
    auto self = shared_from_this();
    platform::onMainThread([self, reply = std::move(reply)]() mutable {
        const auto type = self->pane()->accountType();
        self->prepare(type, [self, reply = std::move(reply)](bool ready) mutable {
            // The local and cloned preparations can answer on the main thread, for example after
            // the password dialog, so the applying step is queued again to keep its blocking work
            // away from there.
            onGlobalQueue([self, ready, reply = std::move(reply)]() mutable { self->applyPrepared(ready, std::move(reply)); });
        });
    });
}

void DWAccountFlowItem::prepare(CreateAccountType type, Prepared prepared) {
    switch (type) {
        case CreateAccountType::Directory: return prepareDirwellAccount(std::move(prepared));
        case CreateAccountType::Local: return prepareLocalAccount(std::move(prepared));
        case CreateAccountType::Cloned: return prepareClonedAccount(std::move(prepared));
    }
    // Reached only if the type holds a value outside the three enumerators; the callback must
    // still be answered or the completion would never reply.
    prepared(false);
}

// Maps the result to a flow action: not ready gives Stay, a skipped creation Forward, a successful
// one Quit, and a failed one KeepButtonsDisabled with an alert.
void DWAccountFlowItem::applyPrepared(bool ready, CompletionReply reply) {
    if (!ready) return reply(Action::Stay);
    auto& manager = *localUserAccountManager_;
    if (manager.shouldSkipApplyingDWSettings()) {
        HXLog("Skipping DW Account creation");
        return reply(Action::Forward);
    }
    HXLog("Beginning user creation...");
    PelwickErrorAlertDictionary error;
    if (manager.applySettings(error)) {
        // The new session has its own setup run now: nothing here needs the passwords any more.
        manager.clearSecrets();
        auto pane = dwViewController_;
        // The typed password lives in a field of the pane as well as in the manager, and views may
        // be touched only on the main thread.
        platform::onMainThread([pane] {
            if (pane) pane->clearPassword();
        });
        return reply(Action::Quit);
    }
    auto pane = dwViewController_;
    platform::onMainThread([pane, error = std::move(error)]() mutable {
        // An error with neither title nor body shows no alert; the reply below is the same either
        // way.
        if (pane && (error.title || error.body))
            pane->displayApplySettingsErrorWithDictionary(std::move(error));
    });
    reply(Action::KeepButtonsDisabled);
}

// MARK: - The three kinds of account

void DWAccountFlowItem::prepareDirwellAccount(Prepared prepared) {
    // The fields are read on the main thread and their values moved to the global queue, so the
    // look-up does not touch the views. An empty user name fails at once, with no directory query
    // and no verdict on the password.
    auto self = shared_from_this();
    platform::onMainThread([self, prepared = std::move(prepared)]() mutable {
        auto pane = self->pane();
        std::string username = pane->username();
        platform::Secret password = pane->password();
        if (username.empty()) {
            pane->setUsernameValid(false);
            return prepared(false);
        }
        onGlobalQueue([self, username = std::move(username), password = std::move(password),
                       prepared = std::move(prepared)]() mutable {
            self->lookUpDirwellUser(std::move(username), std::move(password), std::move(prepared));
        });
    });
}

// May block, so it is called from the global queue. The pane must already exist, as
// prepareDirwellAccount() ensures, because the verdicts dereference it unchecked.
void DWAccountFlowItem::lookUpDirwellUser(std::string username, platform::Secret password, Prepared prepared) {
    auto& manager = *localUserAccountManager_;
    auto pane = dwViewController_;
    // Takes the setter as a member pointer so that both fields' verdicts share one hop to the main
    // thread.
    auto verdict = [pane](void (CreateDWAccountController::*set)(bool), bool valid) {
        platform::onMainThread([pane, set, valid] { ((*pane).*set)(valid); });
    };
    std::string fullName;
    const bool exists = manager.userExistsWithShortName(username, false, &fullName);
    // Reported before the early return, so success also replaces a negative verdict from an
    // earlier try. If the user is not found, the password's verdict keeps its earlier value.
    verdict(&CreateDWAccountController::setUsernameValid, exists);
    // A user whose full name is empty still counts as found.
    if (!exists) return prepared(false);
    const bool passwordValid = manager.validatePassword(password, username, false);
    verdict(&CreateDWAccountController::setPasswordValid, passwordValid);
    if (!passwordValid) return prepared(false);

    HXLog("Creating standard DW account with username: " + username);
    // Two identities are recorded: the directory user goes into the Dw fields, while the plain
    // user and full names come from localized administrator texts. The password just validated is
    // stored as the manager's password.
    manager.setDwUsername(username);
    manager.setDwFullname(fullName);
    manager.setUserName(PelwickStrings::localizedOrEmpty("CREATE_DW_ACCOUNT_ADMIN_NAME"));
    manager.setFullName(PelwickStrings::localizedOrEmpty("CREATE_DW_ACCOUNT_ADMIN_FULL_NAME"));
    manager.setPassword(std::move(password));
    manager.setHint(std::string());
    manager.setAllowCorvaneIDLocalAccountPasswordReset(false);
    manager.setIsDirwellAccount(true);
    manager.setShouldCreateUser(true);
    prepared(true);
}

void DWAccountFlowItem::prepareLocalAccount(Prepared prepared) {
    // Undoes the mark of an earlier directory attempt; left set, it would make
    // allowsNavigatingBack() go on refusing Back.
    localUserAccountManager_->setIsDirwellAccount(false);
    auto self = shared_from_this();
    platform::onMainThread([self, prepared = std::move(prepared)]() mutable {
        auto pane = self->pane();
        const bool hasInstallUser = pane->hasInstallUser();
        const bool showCloneInterface = pane->showCloneInterface();
        // With both flags set, the dialog's result becomes the readiness, so giving up on the
        // password keeps the person on this pane.
        if (hasInstallUser && showCloneInterface)
            return pane->promptForClonedUserPasswordWithCompletion(std::move(prepared));
        // No user name is recorded, so the create-account pane that follows makes the account.
        if (hasInstallUser) self->localUserAccountManager_->setClonedUserPassword(platform::Secret());
        prepared(true);
    });
}

void DWAccountFlowItem::prepareClonedAccount(Prepared prepared) {
    auto self = shared_from_this();
    platform::onMainThread([self, prepared = std::move(prepared)]() mutable {
        self->pane()->promptForClonedUserPasswordWithCompletion([self, prepared = std::move(prepared)](bool verified) {
            if (!verified) {
                HXLog("User password entry failed, not creating cloned account");
                return prepared(false);
            }
            HXLog("Using cloned user for user information");
            auto& manager = *self->localUserAccountManager_;
            // The record is written only after the password verifies, so a cancelled dialog
            // changes none of these fields. Missing names or hints become empty strings.
            manager.setUserName(setupAdminString("ShortName").value_or(std::string()));
            manager.setFullName(setupAdminString("FullName").value_or(std::string()));
            manager.setHint(setupAdminString("PasswordHint").value_or(std::string()));
            const auto picture = HXSetupAdminPlistValueForKey("PictureData");
            // The pointer refers to data held by the picture value, so the bytes are copied into
            // the optional while that value is in scope.
            const auto* bytes = picture ? picture->dataValue() : nullptr;
            manager.setUserPictureData(bytes ? std::optional<platform::Data>(*bytes) : std::nullopt);
            manager.setAllowCorvaneIDLocalAccountPasswordReset(false);
            manager.setShouldCreateUser(true);
            prepared(true);
        });
    });
}
