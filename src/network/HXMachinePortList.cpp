/*
 * Reshapes the network state's links into port dictionaries and answers whether a single link is
 * up.
 */
#include "network/HXMachinePortList.h"

namespace network {

using platform::Value;

Value HXMachinePortList(const platform::netstate::DynamicNetworkState* state) {
    platform::Array ports;
    if (!state)
        return Value(std::move(ports));
    // Held in a local because the loop walks an array inside it.
    const Value links = state->links();
    for (const Value& link : *links.arrayValue()) {
        auto text = [&](const char* key) {
            const Value* value = link.find(key);
            return value && value->stringValue() ? *value->stringValue() : std::string();
        };
        const std::string device = text("DeviceName");
        // The device name serves as the port's UID, so a link without one is dropped; a missing
        // display name or type just becomes an empty string.
        if (device.empty() || device == "Bluetooth-Modem")
            continue;
        std::string type = text("Type");
        if (type == "SerialModem" || type == "USBModem")
            type = "Modem";
        ports.push_back(Value::dictionary({{"HXMachinePortName", text("DisplayName")},
                                           {"HXMachinePortUID", device},
                                           {"HXMachinePortConnectionType", type}}));
    }
    return Value(std::move(ports));
}

bool HXInterfaceLinkIsActive(std::string_view deviceName) {
    // Opened afresh on each call; a failed open reads as inactive.
    auto state = platform::netstate::DynamicNetworkState::open("Arvenel");
    return state && state->linkIsActive(deviceName);
}

}  // namespace network
