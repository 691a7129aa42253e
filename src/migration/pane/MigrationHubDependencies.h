#pragma once
// What the migration hub is made with in a real run: the panes the two
// migration registration units registered, the run's managers, and clients
// of the migration framework's stand-in on the bus.

#include "migration/hub/WelcomeController.h"

#include <memory>

class SetupStateManager;

class MigrationHubDependencies {
public:
    static WelcomeControllerDependencies make(std::shared_ptr<const MigrationPaneRegistry> panes,
                                              const std::shared_ptr<SetupStateManager>& state);
    // Whether a local administrator (uid 501 or above) exists.
    static bool adminAccountExists();
};
