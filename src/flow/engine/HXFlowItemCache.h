#pragma once
// Every flow item built in this run, kept to the end of the run. An item is
// built at most once per kind: its constructor runs under the cache's lock
// (recursive, so a constructor may ask the cache for another kind). A failed
// build is not remembered; the next request for the kind tries again.

#include "flow/engine/HXFlowItemKind.h"

#include <array>
#include <memory>
#include <mutex>

class HXFlowItem;
class HXFlowItemRegistry;
class SetupStateManager;

class HXFlowItemCache {
public:
    HXFlowItemCache(std::shared_ptr<const HXFlowItemRegistry> registry,
                    std::shared_ptr<SetupStateManager> setupStateManager);

    // The cached item of the kind, or the item built now; nullptr when the kind
    // has no descriptor or its constructor gave nothing.
    std::shared_ptr<HXFlowItem> flowItem(HXFlowItemKind kind);
    // The cached item only; never builds.
    std::shared_ptr<HXFlowItem> cachedFlowItem(HXFlowItemKind kind) const;

private:
    const std::shared_ptr<const HXFlowItemRegistry> registry_;
    const std::shared_ptr<SetupStateManager> setupStateManager_;
    mutable std::recursive_mutex mutex_;
    std::array<std::shared_ptr<HXFlowItem>, kHXFlowItemKindCount> items_;
};
