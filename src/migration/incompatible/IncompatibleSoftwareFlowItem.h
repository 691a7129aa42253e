#pragma once
// The step that tells the person which software a migration moved aside: it
// runs when the collector finds any. The question reads the file system and
// may wait for the per-user agent, so it is asked on a queue of its own,
// never on the main thread. Without a per-user agent the item cannot be
// made and the kind is passed over. Nothing is recorded when the pane ends.

#include "flow/engine/HXFlowItem.h"
#include "flow/engine/HXFlowItemDescriptor.h"

#include <memory>
#include <mutex>

class HXUAProtocol;
class IncompatibleSoftwareController;
class IncompatibleSoftwareManagerProtocol;
class SetupStateManager;

class IncompatibleSoftwareFlowItem : public HXFlowItem {
public:
    static HXFlowItemDescriptor descriptor();

    explicit IncompatibleSoftwareFlowItem(const std::shared_ptr<SetupStateManager>& state);

    std::shared_ptr<PelwickViewController> viewController() override;
    void needsToRun(NeedsToRunReply reply) override;

private:
    std::weak_ptr<SetupStateManager> setupStateManager_;
    std::shared_ptr<IncompatibleSoftwareManagerProtocol> incompatibleManager_;
    std::shared_ptr<HXUAProtocol> useragent_;
    std::mutex mutex_;
    std::shared_ptr<IncompatibleSoftwareController> viewController_;
};
