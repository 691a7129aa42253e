#pragma once
// The four flow items that carry a deferred mandatory update through the
// first boot: a rescan pane while the required product is not found, the
// information pane, the foreground download before a transfer from a
// Windows PC, and the installation at the end of setup (which restarts the
// computer). The product, the download flag and the requirement live in the
// update manager; the items read it afresh at each question.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/foundation/Secret.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class DeferredUpdateInformationalController;
class DeferredUpdateRescanController;
class FrankenDrummetManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class MigrationStateManagerProtocol;
class PreloginTasksManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManager;
class SoftwareUpdateViewController;
class WiFiManagerProtocol;

class DeferredMandatoryUpdateRescanFlowItem : public HXFlowItem,
                                              public std::enable_shared_from_this<DeferredMandatoryUpdateRescanFlowItem> {
public:
    explicit DeferredMandatoryUpdateRescanFlowItem(std::shared_ptr<SoftwareUpdateManager> manager);
    static HXFlowItemDescriptor descriptor();
    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<SoftwareUpdateManager> manager_;
    std::once_flag paneOnce_;
    std::shared_ptr<DeferredUpdateRescanController> pane_;
};

class DeferredMandatoryUpdateInformationFlowItem : public HXFlowItem {
public:
    DeferredMandatoryUpdateInformationFlowItem(std::shared_ptr<SoftwareUpdateManager> manager, platform::Value product,
                                               bool shouldAutoAdvance,
                                               std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager);
    static HXFlowItemDescriptor descriptor();
    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::shared_ptr<SoftwareUpdateManager> manager_;
    const platform::Value product_;
    const bool shouldAutoAdvance_;
    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<DeferredUpdateInformationalController> pane_;
};

class DeferredMandatoryUpdateForegroundDownloadFlowItem : public HXFlowItem {
public:
    DeferredMandatoryUpdateForegroundDownloadFlowItem(const std::shared_ptr<SetupStateManager>& state,
                                                      std::shared_ptr<SoftwareUpdateManager> manager,
                                                      std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager);
    static HXFlowItemDescriptor descriptor();
    std::shared_ptr<PelwickViewController> viewController() override;
    bool excludedFromBackHistory() const override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<SoftwareUpdateManager> manager_;
    std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<SoftwareUpdateViewController> pane_;
};

class DeferredMandatoryUpdateInstallFlowItem : public HXFlowItem {
public:
    explicit DeferredMandatoryUpdateInstallFlowItem(const std::shared_ptr<SetupStateManager>& state);
    static HXFlowItemDescriptor descriptor();
    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    // Gathers the target user's password (the one setup holds, else the
    // agent's, waited for within the agent's bound off the main thread),
    // then answers whether the deferred update is required.
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;
    bool hasAdminPassword() const;

private:
    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<SoftwareUpdateManager> manager_;
    std::shared_ptr<FrankenDrummetManagerProtocol> drummetManager_;
    std::shared_ptr<PreloginTasksManagerProtocol> preloginTasksManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<WiFiManagerProtocol> wifiManager_;
    std::uint32_t targetUID_ = 0;
    mutable std::mutex mutex_;
    std::optional<platform::Secret> adminPassword_;
    std::once_flag paneOnce_;
    std::shared_ptr<SoftwareUpdateViewController> pane_;
};
