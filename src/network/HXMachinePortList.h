#pragma once
// The machine's network ports, one dictionary per interface of the network
// state, in order: "HXMachinePortName" (its display name), "HXMachinePortUID"
// (its device name, "en0"), "HXMachinePortConnectionType" (its type, with
// serial and USB modems reported as "Modem"). "Bluetooth-Modem" is left out.

#include "platform/foundation/Value.h"
#include "platform/netstate/DynamicNetworkState.h"

#include <string_view>

namespace network {

platform::Value HXMachinePortList(const platform::netstate::DynamicNetworkState* state);
// Whether the link of `deviceName` exists and is up, as the network state says now.
bool HXInterfaceLinkIsActive(std::string_view deviceName);

}  // namespace network
