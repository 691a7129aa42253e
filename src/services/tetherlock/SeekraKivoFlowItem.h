#pragma once
// The anti-theft lock notice step of the per-user run: shown when the
// computer's device-locating lock is tied to an account other than the one
// the person signed in with, unless the notice was already seen (by this
// user, or in this run). Leaving it forward records it seen; Back clears
// both marks. The masked account name is worked out while the item decides
// to run, off the main thread.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CirrantManagerProtocol;
class HXPerUserState;
class HXTetherlockViewController;
class SetupStateManager;

class SeekraKivoFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit SeekraKivoFlowItem(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;
    void flowItemCompleted(PelwickWindowControllerNavigationType navigationType, CompletionReply reply) override;

private:
    std::weak_ptr<SetupStateManager> state_;
    HXPerUserState& perUserState_;
    std::shared_ptr<CirrantManagerProtocol> cloudManager_;
    std::mutex mutex_;
    std::optional<std::string> maskedName_;
    std::shared_ptr<HXTetherlockViewController> viewController_;
};
