#pragma once
// A system power message, as the service sends it to every client registered
// for system power messages.

#include <cstdint>

namespace platform::power {

// Identifies one message to one client; the client answers with it.
using PowerMessageID = std::uint64_t;

enum class PowerMessageType {
    // May the system go to idle sleep? Must be answered (allowPowerChange).
    CanSystemSleep,
    // The system will sleep. Must be answered (allowPowerChange).
    SystemWillSleep,
    // The system has begun waking up.
    SystemWillPowerOn,
    // The system is awake again.
    SystemHasPoweredOn,
};

struct PowerMessage {
    PowerMessageType type = PowerMessageType::CanSystemSleep;
    PowerMessageID id = 0;
};

}  // namespace platform::power
