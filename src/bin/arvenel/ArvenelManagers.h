#pragma once
// The managers of the state object that exist in this build: the daemon
// client, the per-user agent client, the relaunch preferences, power
// management and the tasks around the first login. Every other factory stays empty until its subsystem is built;
// the state object then answers that manager's defaults.

#include "flow/state/SetupStateManagerFactories.h"

class ArvenelManagers {
public:
    static SetupStateManagerFactories factories();
};
