#pragma once
// The device-and-app analytics step of the per-user run: for an adult user
// whom the diagnostics offer rule accepts, shows the analytics consent pane
// in the mode the machine's diagnostics settings call for, and on Continue
// hands the choices to the services manager (the tasks before the first
// login write them). Back withdraws them. Without a per-user agent the item
// cannot be made and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/engine/HXSecondaryType.h"

#include <memory>
#include <mutex>

class AnalyticsViewController;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXPerUserState;
class HXUAProtocol;
class LegalAndRegulatoryManagerProtocol;
class ServicesManagerProtocol;
class SetupStateManager;

class DiagnosticsAndUsageFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit DiagnosticsAndUsageFlowItem(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    // The pane, in the mode chosen the first time it is needed.
    std::shared_ptr<AnalyticsViewController> analyticsViewController();

private:
    void recordChoices();

    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPerUserState& perUserState_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<ServicesManagerProtocol> servicesManager_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressManager_;
    HXSecondaryType secondaryType_;
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager_;
    std::mutex mutex_;
    std::shared_ptr<AnalyticsViewController> analyticsViewController_;
};
