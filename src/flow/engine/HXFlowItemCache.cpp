/*
 * Builds flow items on demand into a fixed array indexed by kind position, with one recursive lock
 * held over each lookup and build. Asking again for a built kind returns the same shared object.
 */
#include "flow/engine/HXFlowItemCache.h"

#include "flow/engine/HXFlowItemRegistry.h"

HXFlowItemCache::HXFlowItemCache(std::shared_ptr<const HXFlowItemRegistry> registry,
                                 std::shared_ptr<SetupStateManager> setupStateManager)
    : registry_(std::move(registry)), setupStateManager_(std::move(setupStateManager)) {}

std::shared_ptr<HXFlowItem> HXFlowItemCache::flowItem(HXFlowItemKind kind) {
    std::lock_guard lock(mutex_);
    // The reference stays valid while make runs, since a fixed array does not reallocate, so the
    // later check sees what a nested call stored.
    auto& slot = items_[flowItemKindPosition(kind)];
    if (slot) return slot;
    const HXFlowItemDescriptor* descriptor = registry_ ? registry_->descriptorFor(kind) : nullptr;
    if (!descriptor || !descriptor->make) return nullptr;
    auto item = descriptor->make(setupStateManager_);
    // A constructor that asked for its own kind has already filled the slot; keep that one.
    if (item && !slot) slot = std::move(item);
    return slot;
}

std::shared_ptr<HXFlowItem> HXFlowItemCache::cachedFlowItem(HXFlowItemKind kind) const {
    std::lock_guard lock(mutex_);
    return items_[flowItemKindPosition(kind)];
}
