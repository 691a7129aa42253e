#pragma once
// The last kind of the flow, the store hand-off (kind Wareport): shows the
// store pane when the hand-off manager says the store must open, and on
// Continue records the pane as seen, marks the store as launching and has
// the per-user agent open it. The item never quits: the run ends through
// the normal end of the flow, whose closing screen is passed over while the
// store launches. Built only with an agent and a hand-off manager.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class HXPerUserState;
class HXUAProtocol;
class LaunchWareportViewController;
class WareportManagerProtocol;

class WareportFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    WareportFlowItem(std::shared_ptr<WareportManagerProtocol> wareportManager, HXPerUserState& perUserState,
                     std::shared_ptr<HXUAProtocol> userAgent);

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override { return false; }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<WareportManagerProtocol> wareportManager_;
    HXPerUserState& perUserState_;
    std::shared_ptr<HXUAProtocol> userAgent_;
    // Nothing fills it: the pane is always built without a message.
    std::optional<std::string> message_;
    std::mutex mutex_;
    std::shared_ptr<LaunchWareportViewController> viewController_;
};
