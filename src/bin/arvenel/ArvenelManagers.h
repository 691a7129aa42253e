#pragma once
// The managers of the state object that exist in this build, as each
// subsystem's registration unit fills their factories. Every other factory
// stays empty until its subsystem is built; the state object then answers
// that manager's defaults (HXNeighbourDefaults).

#include "flow/state/SetupStateManagerFactories.h"

class ArvenelManagers {
public:
    static SetupStateManagerFactories factories();
};
