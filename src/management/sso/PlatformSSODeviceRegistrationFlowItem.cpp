/*
 * Connects single-sign-on device registration to the setup flow. A descriptor names the kind, the
 * run types it suits and the factory; the factory takes the configuration manager from the setup
 * state and builds an item around one DeviceRegistrationManager. That object answers whether the
 * item runs, backs the pane, and holds the context that completion writes back to the
 * configuration manager. The second class reuses the pane and completion code, and differs in its
 * descriptor, its pane identifier, two registration settings and its test for running.
 */
#include "management/sso/PlatformSSODeviceRegistrationFlowItem.h"

#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "management/sso/PlatformSSORegistrationViewController.h"
#include "platform/sso/DeviceRegistrationManager.h"

// MARK: - Device registration

HXFlowItemDescriptor PlatformSSODeviceRegistrationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::PlatformSSODeviceRegistration;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick, HXPrimaryType::MiniDrummet};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    d.make = &PlatformSSODeviceRegistrationFlowItem::make;
    return d;
}

std::shared_ptr<HXFlowItem> PlatformSSODeviceRegistrationFlowItem::make(const std::shared_ptr<SetupStateManager>& state) {
    auto manager = state ? state->cloudConfigurationManager() : nullptr;
    // No state, or a state without a configuration manager, yields no item: needsToRun() and
    // flowItemCompleted() dereference the manager unchecked.
    if (!manager) return nullptr;
    return std::make_shared<PlatformSSODeviceRegistrationFlowItem>(std::move(manager), sharedService());
}

PlatformSSODeviceRegistrationFlowItem::PlatformSSODeviceRegistrationFlowItem(
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
    std::shared_ptr<platform::sso::SingleSignOnService> service)
    : PlatformSSOFlowItem(std::move(cloudConfigurationManager)),
      deviceRegistrationManager_(std::make_shared<platform::sso::DeviceRegistrationManager>(std::move(service))) {}

std::shared_ptr<PlatformSSORegistrationViewController> PlatformSSODeviceRegistrationFlowItem::makePane() {
    // paneIdentifier() is virtual, so the derived item gets its own identifier from this same
    // code.
    return PlatformSSORegistrationViewController::initWithDeviceManager(deviceRegistrationManager_, paneIdentifier());
}

void PlatformSSODeviceRegistrationFlowItem::needsToRun(NeedsToRunReply reply) {
    // The context must be in place before the question below, since the registration object
    // answers it. With no stored context, the object keeps the one it has.
    if (auto context = cloudConfigurationManager_->platformSSOContext())
        deviceRegistrationManager_->setContext(std::move(context));
    reply(askNeedsToRun(*deviceRegistrationManager_));
}

void PlatformSSODeviceRegistrationFlowItem::flowItemCompleted(PelwickWindowControllerNavigationType navigationType,
                                                              CompletionReply reply) {
    // Stored before the reply, so that whatever the reply sets going already finds the new
    // context.
    cloudConfigurationManager_->setPlatformSSOContext(deviceRegistrationManager_->context());
    reply(defaultFlowCompletionAction(navigationType));
}

// MARK: - Device registration before management enrolment

HXFlowItemDescriptor PlatformSSOPreMDMDeviceRegistrationFlowItem::descriptor() {
    HXFlowItemDescriptor d;
    d.kind = HXFlowItemKind::PlatformSSOPreMDMDeviceRegistration;
    d.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    d.supportedSecondaryTypes = {HXSecondaryType::None};
    // Must name this class's own factory: the inherited one would build the base item, without the
    // 403 test.
    d.make = &PlatformSSOPreMDMDeviceRegistrationFlowItem::make;
    return d;
}

std::shared_ptr<HXFlowItem> PlatformSSOPreMDMDeviceRegistrationFlowItem::make(
    const std::shared_ptr<SetupStateManager>& state) {
    auto manager = state ? state->cloudConfigurationManager() : nullptr;
    if (!manager) return nullptr;
    return std::make_shared<PlatformSSOPreMDMDeviceRegistrationFlowItem>(std::move(manager), sharedService());
}

PlatformSSOPreMDMDeviceRegistrationFlowItem::PlatformSSOPreMDMDeviceRegistrationFlowItem(
    std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
    std::shared_ptr<platform::sso::SingleSignOnService> service)
    : PlatformSSODeviceRegistrationFlowItem(std::move(cloudConfigurationManager), std::move(service)) {
    // Both are set at construction, so they hold before the service is first asked or the pane is
    // made.
    deviceRegistrationManager_->setRunningBeforeMDMEnrollment(true);
    deviceRegistrationManager_->setRequireUserAuthentication(true);
}

void PlatformSSOPreMDMDeviceRegistrationFlowItem::needsToRun(NeedsToRunReply reply) {
    // Without the 403 flow the service is not asked at all.
    if (!cloudConfigurationManager_->is403FlowUsed()) return reply(false);
    // Unlike the base version, this asks without first loading the manager's stored context.
    reply(askNeedsToRun(*deviceRegistrationManager_));
}
