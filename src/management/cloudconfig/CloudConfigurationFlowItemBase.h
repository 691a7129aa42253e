#pragma once
// The flow items of the two remote-management panes (CloudConfiguration,
// phase 1; CloudConfigurationPhase2, phase 2). The enrollment client decides
// whether a phase runs and whether Back may return to it; the item keeps the
// manager's current phase while its pane is fetched, and 0 once it is left.
//
// Leaving the pane forward finishes two management decisions that touch
// other panes: when management skips the terms, the terms-required marker
// is removed (the daemon's reply is waited for, within the daemon client's
// operation bound); and a person who chose a migration that management
// forbids (from a Kivo or a Windows PC while the restore pane is skipped, or
// from a nearby device that sent its settings) is told so, once per run:
// the alert is shown on the pane and the completion keeps the window's
// buttons disabled (action 5) until its button moves on.
//
// Built once per run by the flow controller; needsToRun and
// flowItemCompleted run on its tasks, viewController on the main thread.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CloudConfigurationWelcomeController;
class HXSAConnectionProtocol;
class MDMSkipKeyManagerProtocol;
class MigrationStateManagerProtocol;
class ProximitySetupManagerProtocol;
namespace platform::enrollment {
class EnrollmentClient;
}

class CloudConfigurationFlowItemBase : public HXFlowItem {
public:
    // The enrollment client whose screens the pane hosts.
    using ClientSource = std::function<std::shared_ptr<platform::enrollment::EnrollmentClient>()>;

    struct Neighbours {
        std::shared_ptr<CloudConfigurationManagerProtocol> manager;
        std::shared_ptr<ProximitySetupManagerProtocol> proximityManager;  // none in the per-user run
        std::shared_ptr<MigrationStateManagerProtocol> migrationStateManager;
        std::shared_ptr<MDMSkipKeyManagerProtocol> skipKeyManager;
        std::shared_ptr<HXSAConnectionProtocol> hxsaConnection;
        ClientSource enrollmentClient;
    };

    // The alerts' string-table keys.
    static constexpr const char* kMigrationAlertTitle = "CLOUD_CONFIGURATION_MIGRATION_BLOCKED_ALERT_TITLE";
    static constexpr const char* kMigrationAlertSubtitle = "CLOUD_CONFIGURATION_MIGRATION_BLOCKED_ALERT_SUBTITLE";
    static constexpr const char* kProximityAlertTitle = "CLOUD_CONFIGURATION_PROXIMITY_BLOCKED_ALERT_TITLE";
    static constexpr const char* kProximityAlertSubtitle = "CLOUD_CONFIGURATION_PROXIMITY_BLOCKED_ALERT_SUBTITLE";

    CloudConfigurationFlowItemBase(CloudConfigurationWelcomePhase phase, Neighbours neighbours);
    ~CloudConfigurationFlowItemBase() override;

    // The descriptor of `kind` (either phase): the state object's managers,
    // and the enrollment client `client` gives; no item without a
    // configuration manager.
    static HXFlowItemDescriptor descriptorFor(HXFlowItemKind kind, CloudConfigurationWelcomePhase phase,
                                              ClientSource client);
    // The process's enrollment client (the configuration manager's).
    static std::shared_ptr<platform::enrollment::EnrollmentClient> sharedEnrollmentClient();

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    CloudConfigurationWelcomePhase phase() const { return phase_; }
    bool showedUnableToMigrateAlert() const { return showedUnableToMigrateAlert_; }
    bool hadProximityConnection() const { return hadProximityConnection_; }

private:
    std::shared_ptr<CloudConfigurationWelcomeController> cloudConfigurationViewController();
    // After the marker step: the phase is left and the migration decided.
    void finishForward(const CompletionReply& reply);
    // Whether an alert was shown (and the completion is action 5).
    bool showMigrationAlertIfBlocked();
    void showAlert(const char* titleKey, const char* bodyKey);

    const CloudConfigurationWelcomePhase phase_;
    const Neighbours neighbours_;
    std::atomic<bool> showedUnableToMigrateAlert_{false};
    std::atomic<bool> hadProximityConnection_{false};
    std::mutex mutex_;
    std::shared_ptr<CloudConfigurationWelcomeController> cloudConfigurationViewController_;
};
