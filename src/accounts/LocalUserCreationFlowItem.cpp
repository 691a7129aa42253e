#include "accounts/LocalUserCreationFlowItem.h"

#include "accounts/CreateUserAccountController.h"
#include "accounts/LocalUserAccountManager.h"
#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/MainThread.h"

using Action = PelwickWindowControllerFlowCompletionAction;

HXFlowItemDescriptor LocalUserCreationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::UserAccountCreation;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.make = &LocalUserCreationFlowItem::make;
    return d;
}

std::shared_ptr<HXFlowItem> LocalUserCreationFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    if (!state) return nullptr;
    auto manager = localUserAccountManagerOf(*state);
    if (!manager) return nullptr;
    return std::make_shared<LocalUserCreationFlowItem>(state, std::move(manager));
}

std::shared_ptr<CreateUserAccountController> LocalUserCreationFlowItem::pane() {
    if (!accountCreationViewController_) {
        accountCreationViewController_ = std::make_shared<CreateUserAccountController>();
        accountCreationViewController_->setLocalUserAccountManager(localUserAccountManager_);
        accountCreationViewController_->setSetupStateManager(setupStateManager_);
    }
    return accountCreationViewController_;
}

std::shared_ptr<PelwickViewController> LocalUserCreationFlowItem::viewController() { return pane(); }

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
        platform::DispatchQueue::global(platform::QoS::UserInitiated)->async(
            [self, reply = std::move(reply)]() mutable { self->apply(std::move(reply)); });
    });
}

void LocalUserCreationFlowItem::apply(CompletionReply reply) {
    auto& manager = *localUserAccountManager_;
    PelwickErrorAlertDictionary error;
    if (manager.applySettings(error)) {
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
    const bool nameUnusable = manager.lastCreateUserFailure() == HXSACreateUserFailure::HomeFolderTaken;
    platform::onMainThread([pane, nameUnusable, error = std::move(error)]() mutable {
        if (!pane) return;
        // What was typed stays; the name is what must change.
        if (nameUnusable) return pane->displayAccountNameErrorWithDictionary(std::move(error));
        pane->displayApplySettingsErrorWithDictionary(std::move(error));
    });
    reply(Action::KeepButtonsDisabled);
}
