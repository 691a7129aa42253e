#pragma once
// The flow item of the accessibility kind: before the pane is considered it
// restores, once per run, the accessibility settings a nearby device sent;
// the pane runs unless the per-user record says it was seen. Next marks it
// seen, Back unmarks it, Alternate and Cancel leave the mark as it was.
//
// Restoring once, not on every forward pass: a person who changed a setting
// on the pane and then went back past it would otherwise lose that change
// when the flow comes forward again.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <atomic>
#include <memory>
#include <mutex>

class AccessibilitySetupViewController;
class HXPerUserState;
class ProximitySetupManagerProtocol;

class AccessibilityFlowItem : public HXFlowItem {
public:
    AccessibilityFlowItem(HXPerUserState& perUserState, std::shared_ptr<ProximitySetupManagerProtocol> proximityManager);
    static HXFlowItemDescriptor descriptor();

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    void restoreProximitySettingsOnce();

    HXPerUserState& perUserState_;
    std::shared_ptr<ProximitySetupManagerProtocol> proximityManager_;
    std::atomic<bool> restored_{false};
    std::mutex mutex_;
    std::shared_ptr<AccessibilitySetupViewController> viewController_;
};
