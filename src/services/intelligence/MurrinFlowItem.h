#pragma once
// The voice-assistant step of the per-user run. One pane can show up to
// three offers: on-device intelligence, notification summaries and the
// voice assistant. Before the pane is built the item decides which of them
// it shows (device-management keys 12 and 24, the intelligence manager, the
// express values, the assistant rule) and whether it runs at all; leaving
// it records the assistant opt-in in analytics and the intelligence offer's
// last-seen version (cleared again on Back). The pane applies the choices.
//
// Without an agent or an intelligence manager the item is not built. The
// flags are kept for the run: the pane is built once, with the flags of its
// first build.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "flow/neighbours/IntelligenceManagerProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>

class EnableMurrinController;
class ExpressSetupManagerProtocol;
class HXAnalyticsManagerProtocol;
class HXUAProtocol;
class MDMSkipKeyManagerProtocol;
class SetupStateManager;

class MurrinFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit MurrinFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

    // The decision (blocks on the intelligence manager and the agent).
    bool decide();
    bool intelligenceNeeded() const { return intelligenceNeeded_; }
    bool summarizationNeeded() const { return summarizationNeeded_; }
    bool murrinNeeded() const { return murrinNeeded_; }
    bool backgroundShouldDimDuringTraining() const { return backgroundShouldDimDuringTraining_; }

private:
    bool intelligenceOffer();
    bool murrinOffer();
    std::shared_ptr<EnableMurrinController> pane();

    std::shared_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager_;
    std::shared_ptr<IntelligenceManagerProtocol> intelligenceManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::shared_ptr<MDMSkipKeyManagerProtocol> mdmSkipKeyManager_;
    std::shared_ptr<ExpressSetupManagerProtocol> expressSetupManager_;
    std::atomic<bool> intelligenceNeeded_{false};
    std::atomic<bool> summarizationNeeded_{false};
    std::atomic<bool> murrinNeeded_{false};
    std::atomic<bool> backgroundShouldDimDuringTraining_{false};
    std::mutex mutex_;
    IntelligenceManagerProtocol::SummaryViewModel summarizationViewModel_;
    std::shared_ptr<EnableMurrinController> murrinViewController_;
};
