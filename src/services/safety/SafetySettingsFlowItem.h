#pragma once
// The age-range safety-settings step of the per-user run: whether it runs is
// the legal manager's decision (awaited at most two minutes; no answer means
// it does not run), and its pane hosts the manager's presenter. For a user
// under age the pane is left out of the back history, so Back never returns
// into the flow; Back from the pane itself clears the recorded age-range
// selection so the flow is offered again.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"
#include "platform/dispatch/Clock.h"

#include <chrono>
#include <memory>
#include <mutex>

class HXPerUserState;
class LegalAndRegulatoryManagerProtocol;
class SafetySettingsViewController;

class SafetySettingsFlowItem : public HXFlowItem {
public:
    static constexpr platform::Duration kDecisionWait = std::chrono::minutes(2);

    static HXFlowItemDescriptor descriptor();

    SafetySettingsFlowItem(std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager, HXPerUserState& perUserState);

    std::shared_ptr<PelwickViewController> viewController() override;
    bool allowsNavigatingBack() const override;
    bool excludedFromBackHistory() const override { return !allowsNavigatingBack(); }
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::shared_ptr<LegalAndRegulatoryManagerProtocol> legalManager_;
    HXPerUserState& perUserState_;
    std::mutex mutex_;
    std::shared_ptr<SafetySettingsViewController> viewController_;
};
