#pragma once
// The neighbours the process's update manager asks (the networking manager
// for reachability, the enrollment configuration for management, the
// retail-demonstration service for demonstration units, analytics
// for the deferred update's notes), reached through the state object at each
// question, so a neighbour made later is found once it exists. A neighbour
// that is absent, or a state object that is gone, answers its default.

#include "management/softwareupdate/SoftwareUpdateManager.h"

SoftwareUpdateManager::Neighbours softwareUpdateNeighboursOf(SetupStateManager& state);
