#pragma once
// The flow items of single-sign-on device registration: kind
// PlatformSSODeviceRegistration (first-boot and per-user runs), and kind
// PlatformSSOPreMDMDeviceRegistration, which runs between the two
// remote-management phases of a first boot, only when management asks that
// the user be authenticated while the device is configured (the 403 flow).
// Both hand the context they end with to the configuration manager.

#include "flow/engine/HXFlowItemDescriptor.h"
#include "management/sso/PlatformSSOFlowItem.h"

namespace platform::sso {
class DeviceRegistrationManager;
}

class PlatformSSODeviceRegistrationFlowItem : public PlatformSSOFlowItem {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    PlatformSSODeviceRegistrationFlowItem(std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
                                          std::shared_ptr<platform::sso::SingleSignOnService> service);

    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    const std::shared_ptr<platform::sso::DeviceRegistrationManager>& deviceRegistrationManager() const {
        return deviceRegistrationManager_;
    }

protected:
    // The pane's identifier: the kind's name.
    virtual const char* paneIdentifier() const { return "PlatformSSODeviceRegistration"; }
    std::shared_ptr<PlatformSSORegistrationViewController> makePane() override;

    std::shared_ptr<platform::sso::DeviceRegistrationManager> deviceRegistrationManager_;
};

class PlatformSSOPreMDMDeviceRegistrationFlowItem final : public PlatformSSODeviceRegistrationFlowItem {
public:
    static HXFlowItemDescriptor descriptor();
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    PlatformSSOPreMDMDeviceRegistrationFlowItem(
        std::shared_ptr<CloudConfigurationManagerProtocol> cloudConfigurationManager,
        std::shared_ptr<platform::sso::SingleSignOnService> service);

    void needsToRun(NeedsToRunReply reply) override;

protected:
    const char* paneIdentifier() const override { return "PlatformSSOPreMDMDeviceRegistration"; }
};
