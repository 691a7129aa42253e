#pragma once
// The managers of the state object that exist in this build, as each
// subsystem's registration unit fills their factories. Every other factory
// stays empty until its subsystem is built; the state object then answers
// that manager's defaults (HXNeighbourDefaults).

#include "flow/state/SetupStateManagerFactories.h"

#include <memory>

class UserAgentAhead;

class ArvenelManagers {
public:
    // With `ahead`, the user agent made ahead is the one the factory gives
    // first (beneath every subsystem that wraps that factory).
    static SetupStateManagerFactories factories(std::shared_ptr<UserAgentAhead> ahead = nullptr);
};
