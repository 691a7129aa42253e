#pragma once
// The one place where the flow-item kinds of the subsystems are made known to
// the flow engine: each subsystem's registration unit adds the descriptors of
// its kinds. A kind no unit registers is passed over by the flow controller
// as if its item could not be built; the root test keeps the list of such
// kinds explicit.

#include <memory>

class HXFlowItemRegistry;
class MigrationPaneRegistry;

class ArvenelFlowItems {
public:
    // Registers the descriptor of every kind that exists in this build.
    static void registerAll(HXFlowItemRegistry& registry);

    // A registry filled by registerAll(), read-only from then on.
    static std::shared_ptr<const HXFlowItemRegistry> makeRegistry();

    // The migration panes of both migration subsystems, read-only once filled.
    static std::shared_ptr<const MigrationPaneRegistry> migrationPanes();
};
