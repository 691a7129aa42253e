#pragma once
// The usage-limits step of the per-user run: offered unless the age-range
// safety settings already handled usage limits in this run, or the offer
// rule declines. Continue records usage limits to be turned on, Set Up Later
// records them off (the tasks before the first login apply the flag); both
// mark the pane seen, and Back clears the seen mark again. Whether usage
// limits are required (which hides Set Up Later) is decided while the item
// decides to run, off the main thread, within the rule's own bounds. Without
// a per-user agent the item cannot be made and the kind is passed over.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <atomic>
#include <memory>
#include <mutex>

class CirrantManagerProtocol;
class HXPerUserState;
class HXUAProtocol;
class LegalAndRegulatoryManagerProtocol;
class SetupStateManager;
class TempraViewController;

class TempraFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit TempraFlowItem(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    void record(bool enabled);

    std::weak_ptr<SetupStateManager> state_;
    std::shared_ptr<HXUAProtocol> useragent_;
    HXPerUserState& perUserState_;
    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager_;
    std::atomic<bool> tempraRequired_{false};
    std::mutex mutex_;
    std::shared_ptr<TempraViewController> viewController_;
};
