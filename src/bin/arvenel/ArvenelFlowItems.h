#pragma once
// The one place where the flow-item kinds of the feature subsystems are made
// known to the flow engine. Each subsystem that brings panes adds the
// descriptors of its kinds in registerAll(); a kind left out is passed over
// by the flow controller as if its item could not be built.

#include <memory>

class HXFlowItemRegistry;

class ArvenelFlowItems {
public:
    // Registers the descriptor of every kind that exists in this build.
    static void registerAll(HXFlowItemRegistry& registry);

    // A registry filled by registerAll(), read-only from then on.
    static std::shared_ptr<const HXFlowItemRegistry> makeRegistry();
};
