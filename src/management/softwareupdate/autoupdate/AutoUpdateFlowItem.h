#pragma once
// The two places of the automatic-updates offer in the per-user run: early
// (right after the first-login optimisation) and late (after Appearance).
// Whichever shows it first records in the update manager, when the person
// leaves it forward, that the prompt was seen, and then neither runs again;
// Back clears the record so the offer comes again. The choices are only
// handed to the manager here; it writes them to the update preferences with
// the tasks before the first login. Without a per-user agent the kind is
// skipped.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class AutoUpdateViewController;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXPerUserState;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;
class SoftwareUpdateManager;

class AutoUpdateFlowItem : public HXFlowItem {
public:
    AutoUpdateFlowItem(std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager,
                       std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager,
                       std::shared_ptr<MDMSkipKeyManagerProtocol> mdmSkipKeyManager,
                       std::shared_ptr<HXUAProtocol> useragent, HXPerUserState& perUserState,
                       std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager);
    // The late place (kind AutoUpdate).
    static HXFlowItemDescriptor descriptor();
    // The item of `kind` over the state object; nothing without an agent.
    static std::shared_ptr<HXFlowItem> make(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

protected:
    static HXFlowItemDescriptor descriptorFor(HXFlowItemKind kind);

private:
    std::shared_ptr<SoftwareUpdateManager> softwareUpdateManager_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager_;
    std::shared_ptr<MDMSkipKeyManagerProtocol> mdmSkipKeyManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPerUserState& perUserState_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::once_flag paneOnce_;
    std::shared_ptr<AutoUpdateViewController> pane_;
};

// The early place (kind AutoUpdateEarly): the same item.
class AutoUpdateEarlyFlowItem : public AutoUpdateFlowItem {
public:
    using AutoUpdateFlowItem::AutoUpdateFlowItem;
    static HXFlowItemDescriptor descriptor();
};
