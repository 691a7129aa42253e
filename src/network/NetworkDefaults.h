#pragma once
// The machine's present network configuration, read once when the
// networking manager is made, to pre-fill the manual pane. A machine with
// no address, or only a self-assigned link-local one (169.254.x.x), has no
// defaults at all.

#include "network/WiredSettings.h"
#include "platform/netstate/DynamicNetworkState.h"

namespace network {

// The settings the pane starts from; the DHCP client identifier has no
// default and stays unset.
struct NetworkDefaults : WiredSettings {
    // From `state`; nothing (with a log line) when there is no state to read.
    static NetworkDefaults read(const platform::netstate::DynamicNetworkState* state);
};

}  // namespace network
