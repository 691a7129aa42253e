/*
 * Runs the user's registration step around one UserRegistrationManager, which holds the completion
 * state that three answers depend on: whether the item runs, whether Back is offered and whether
 * the item stays in the back history. The factory also tells it whether the run resumes after a
 * change of user session. The context flows one way here, from the configuration manager into the
 * registration object.
 */
#include "management/sso/PlatformSSOUserRegistrationFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/sso/PlatformSSORegistrationViewController.h"
#include "platform/sso/UserRegistrationManager.h"

HXFlowItemDescriptor PlatformSSOUserRegistrationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::PlatformSSOUserRegistration;
    d.supportedPrimaryTypes = {HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None, HXSecondaryType::ResumePostUserSessionChange};
    d.make = &PlatformSSOUserRegistrationFlowItem::make;
    return d;
}

std::shared_ptr<HXFlowItem> PlatformSSOUserRegistrationFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    auto manager = state ? state->cloudConfigurationManager() : nullptr;
    if (!manager) return nullptr;
    // state is not null here: a null state gives a null manager and has returned above.
    const bool afterSessionChange = state->secondaryDrummetType() == HXSecondaryType::ResumePostUserSessionChange;
    return std::make_shared<PlatformSSOUserRegistrationFlowItem>(std::move(manager), sharedService(), afterSessionChange);
}

PlatformSSOUserRegistrationFlowItem::PlatformSSOUserRegistrationFlowItem(
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
    std::shared_ptr<platform::sso::SingleSignOnService> service, bool afterUserSessionChange)
    : PlatformSSOFlowItem(std::move(cloudConfigurationManager)),
      userRegistrationManager_(std::make_shared<platform::sso::UserRegistrationManager>(std::move(service))) {
    userRegistrationManager_->setRunningAfterUserSessionChange(afterUserSessionChange);
}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSOUserRegistrationFlowItem::makePane() {
    return PlatformSSORegistrationViewController::initWithUserManager(userRegistrationManager_);
}

// Replaces the base's constant no: Back stays open until registration has completed, then closes.
bool PlatformSSOUserRegistrationFlowItem::allowsNavigatingBack() const {
    return !userRegistrationManager_->registrationCompleted();
}

bool PlatformSSOUserRegistrationFlowItem::excludedFromBackHistory() const {
    return userRegistrationManager_->registrationCompleted();
}

void PlatformSSOUserRegistrationFlowItem::needsToRun(NeedsToRunReply reply) {
    // Tested first, so a finished registration gets its answer at once, without the service wait
    // of up to two minutes.
    if (userRegistrationManager_->registrationCompleted()) {
        HXLOG_AT("-[PlatformSSOUserRegistrationFlowItem needsToRun]",
                 "Skipping user registration, it has already been completed");
        return reply(false);
    }
    // Loaded before the question because the same object answers it; a null context leaves the
    // object's own in place.
    if (auto context = cloudConfigurationManager_->platformSSOContext())
        userRegistrationManager_->setContext(std::move(context));
    reply(askNeedsToRun(*userRegistrationManager_));
}
