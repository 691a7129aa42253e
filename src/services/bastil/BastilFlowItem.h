#pragma once
// The hardened-security mode offer of the per-user run. It shows when the
// manager decides so. Restart runs the tasks before the first login now,
// arranges the store's relaunch when the store is due, turns the mode on and
// keeps the pane (the platform restarts the computer); Set Up Later records
// the decline and moves on; Back clears the seen flag.
//
// Without a hardened-mode manager (every run but the per-user run) or a
// store hand-off manager the item is not built and the kind is passed over.
// The completion's waits run off the main thread, each within a bound:
// the tasks before the first login within kPreloginTasksBound, the others
// within kHXReplyWait (the managers absorb an agent that does not answer).

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <memory>
#include <mutex>

class BastilModeManagerProtocol;
class EnableBastilModeController;
class PreloginTasksManagerProtocol;
class SetupStateManager;
class WareportManagerProtocol;

class BastilFlowItem : public HXFlowItem {
public:
    static constexpr std::chrono::minutes kPreloginTasksBound{15};

    static HXFlowItemDescriptor descriptor();

    explicit BastilFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    void restart();
    void setUpLater();

    std::shared_ptr<BastilModeManagerProtocol> bastilManager_;
    std::shared_ptr<WareportManagerProtocol> wareportManager_;
    std::shared_ptr<PreloginTasksManagerProtocol> preloginTasksManager_;
    std::mutex mutex_;
    std::shared_ptr<EnableBastilModeController> viewController_;
};
