/*
 * Keeps descriptors in an array indexed by kind position, so registering and finding one take
 * constant time and an empty slot means unregistered.
 */
#include "flow/engine/HXFlowItemRegistry.h"

#include <algorithm>

bool HXFlowItemRegistry::registerDescriptor(HXFlowItemDescriptor descriptor) {
    auto& slot = descriptors_[flowItemKindPosition(descriptor.kind)];
    if (slot) return false;
    slot = std::move(descriptor);
    return true;
}

const HXFlowItemDescriptor* HXFlowItemRegistry::descriptorFor(HXFlowItemKind kind) const {
    const auto& slot = descriptors_[flowItemKindPosition(kind)];
    // Points into the registry's own storage, so it must not outlive the registry.
    return slot ? &*slot : nullptr;
}

std::size_t HXFlowItemRegistry::registeredCount() const {
    return static_cast<std::size_t>(
        std::count_if(descriptors_.begin(), descriptors_.end(), [](const auto& d) { return d.has_value(); }));
}
