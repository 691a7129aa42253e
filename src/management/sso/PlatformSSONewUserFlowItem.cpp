/*
 * Runs the sign-in step that supplies a new local account. The CreateUserManager is built with the
 * configuration manager's context, then answers whether the item runs, backs the pane and holds
 * the result. Its account values are copied to the configuration manager at two points, after the
 * needs-to-run answer and again on completion.
 */
#include "management/sso/PlatformSSONewUserFlowItem.h"

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/sso/PlatformSSORegistrationViewController.h"
#include "platform/sso/CreateUserManager.h"

HXFlowItemDescriptor PlatformSSONewUserFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::PlatformSSONewUser;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.make = &PlatformSSONewUserFlowItem::make;
    return d;
}

std::shared_ptr<HXFlowItem> PlatformSSONewUserFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    auto manager = state ? state->cloudConfigurationManager() : nullptr;
    if (!manager) return nullptr;
    return std::make_shared<PlatformSSONewUserFlowItem>(std::move(manager), sharedService());
}

// The base is initialised first, so the context is read through the member
// cloudConfigurationManager_; the parameter of nearly the same name has been moved from by then.
// The context is taken once, here: needsToRun() does not fetch it again.
PlatformSSONewUserFlowItem::PlatformSSONewUserFlowItem(
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
    std::shared_ptr<platform::sso::SingleSignOnService> service)
    : PlatformSSOFlowItem(std::move(cloudConfigurationManager)),
      createUserManager_(std::make_shared<platform::sso::CreateUserManager>(
          std::move(service), cloudConfigurationManager_->platformSSOContext())) {}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSONewUserFlowItem::makePane() {
    return PlatformSSORegistrationViewController::initWithCreateUserManager(createUserManager_);
}

void PlatformSSONewUserFlowItem::needsToRun(NeedsToRunReply reply) {
    const bool needed = askNeedsToRun(*createUserManager_);
    // Done even when the item is not needed or the service did not answer, and before the reply,
    // so a context that already asks for an account still fills the values.
    carryAccountValues();
    reply(needed);
}

void PlatformSSONewUserFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                   CompletionReply reply) {
    cloudConfigurationManager_->setPlatformSSOContext(createUserManager_->context());
    // Copies again because the context may have changed while the pane was up.
    carryAccountValues();
    reply(defaultFlowCompletionAction(navigationType));
}

void PlatformSSONewUserFlowItem::carryAccountValues() {
    auto context = createUserManager_->context();
    if (!context || !context->shouldCreatePlatformSSOUser) return;
    cloudConfigurationManager_->setLockCloudConfigProvidedValuesForLocalAccount(true);
    cloudConfigurationManager_->setLoginFullname(context->fullName);
    cloudConfigurationManager_->setLoginUsername(context->accountUserName);
    cloudConfigurationManager_->setLoginPassword(context->password);
}
