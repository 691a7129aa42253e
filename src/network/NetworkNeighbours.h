#pragma once
// The neighbours the process's networking manager asks (the daemon client
// for the time server, analytics for the connection note, the enrollment
// configuration for whether the person may go on offline, the update manager
// for its checks), reached through the state object each time they are
// needed: the update manager is made after the networking manager, so it is
// found only once it exists. A neighbour that is absent, or a state object
// that is gone, answers its default (HXNeighbourDefaults).

#include "network/NetworkingManager.h"

#include <memory>

class SetupStateManager;

namespace network {

NetworkingManager::Neighbours neighboursOf(std::weak_ptr<SetupStateManager> state);

}  // namespace network
