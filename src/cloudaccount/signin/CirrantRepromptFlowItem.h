#pragma once
// The cloud password re-prompt step (kind CirrantReprompt): built only with a
// per-user agent; it runs when the shared gate lets the cloud flow run and the
// user is already signed in.

#include "cloudaccount/signin/CirrantBaseFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class CirrantLoginRepromptViewController;

class CirrantRepromptFlowItem : public CirrantBaseFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit CirrantRepromptFlowItem(const std::shared_ptr<SetupStateManager>& setupStateManager);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::mutex mutex_;
    std::shared_ptr<CirrantLoginRepromptViewController> viewController_;
};
