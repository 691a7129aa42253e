#pragma once
// The cloud analytics step of the per-user run: asks a user signed in to the
// cloud service whether to share cloud-service analytics (the box starts on)
// and, on Continue, records the opt-in in analytics (not on pre-release
// builds) and writes the choice at once through the per-user agent. The
// agent's answer is awaited within its operation's bound; a failure or no
// answer is logged and the flow moves on. Without a per-user agent the item
// cannot be made and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class AnalyticsViewController;
class HXAnalyticsManagerProtocol;
class HXCirrantUtilitiesProtocol;
class HXPerUserState;
class HXUAProtocol;
class ServicesManagerProtocol;
class SetupStateManager;

class CirrantDiagnosticsFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit CirrantDiagnosticsFlowItem(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    std::shared_ptr<AnalyticsViewController> cirrantAnalyticsViewController();

private:
    // The choice read on the main thread (NO, with a fault, when absent).
    bool readChoice();
    void applyChoice(bool enabled);

    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPerUserState& perUserState_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<HXCirrantUtilitiesProtocol> cirrantUtilities_;
    std::shared_ptr<ServicesManagerProtocol> servicesManager_;
    std::mutex mutex_;
    std::shared_ptr<AnalyticsViewController> cirrantAnalyticsViewController_;
};
