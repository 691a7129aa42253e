#pragma once
// The descriptor of each kind, registered by the kind's owner. The
// composition root fills one registry and gives it to the flow controller;
// after that it is only read, from any thread.

#include "flow/engine/HXFlowItemDescriptor.h"

#include <array>
#include <optional>

class HXFlowItemRegistry {
public:
    // Records the descriptor of its kind. A kind registered twice is a mistake
    // of the composition root: the first descriptor stays and the answer is
    // false.
    bool registerDescriptor(HXFlowItemDescriptor descriptor);

    // The kind's descriptor, or nullptr when its owner registered none.
    const HXFlowItemDescriptor* descriptorFor(HXFlowItemKind kind) const;

    std::size_t registeredCount() const;

private:
    std::array<std::optional<HXFlowItemDescriptor>, kHXFlowItemKindCount> descriptors_;
};
