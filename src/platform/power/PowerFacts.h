#pragma once
// What the power-management stand-in knows about the machine, read from
// var/lib/arvenel/services/power.plist under the root, a dictionary:
//
//   "Available"       boolean, default true. false: the machine has no
//                     power-management service: assertions, registration for
//                     power messages, the sleep request and the root power
//                     domain all fail.
//   "RootDomain"      boolean, default true. false: the service runs but its
//                     root power domain cannot be found (no lid state, no
//                     sleep request).
//   "SleepSupported"  boolean, default true. false: a sleep request is refused.
//   "LidClosed"       boolean: whether the lid is closed. Absent on a machine
//                     without a lid. Published as it stands as the root
//                     domain's "ClamshellState" property, so a value of
//                     another type shows as such.
//   "Battery"         dictionary, absent on a machine without a battery:
//                       "ExternalPower"  boolean, default true: on mains power
//                       "Charge"         integer percent, default 100 (0..100)
//   "Changes"         array of timed power-source changes, in any order:
//                       "AfterSeconds"   whole seconds after the watch starts (0..86400)
//                       "Battery"        the power source from then on, as above
//                     (an entry without a number in range is left out); see
//                     PowerSourceWatch
//
// A missing file, or one that is damaged or not a dictionary, gives the
// defaults: a service that works, no lid, no battery, on mains power.

#include "platform/foundation/Value.h"

#include <filesystem>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::power {

struct PowerSource {
    bool batteryPresent = false;
    // Without a battery the machine always runs on mains power.
    bool externalPowerConnected = true;
    int chargePercent = 100;

    friend bool operator==(const PowerSource&, const PowerSource&) = default;
};

// The power source the machine changes to at a moment after the watch starts.
struct PowerSourceChange {
    std::int64_t afterSeconds = 0;
    PowerSource source;

    friend bool operator==(const PowerSourceChange&, const PowerSourceChange&) = default;
};

struct PowerFacts {
    // The root power domain's property that holds the lid state.
    static constexpr const char* kClamshellStateKey = "ClamshellState";

    bool available = true;
    bool rootDomainPresent = true;
    bool sleepSupported = true;
    // The lid state property as the machine has it; nothing without a lid.
    std::optional<Value> clamshellState;
    PowerSource powerSource;
    // Ordered by time (a stable order for equal times).
    std::vector<PowerSourceChange> changes;

    // The facts of the machine under the current root.
    static PowerFacts fromMachine();
    static PowerFacts fromDictionary(const Dictionary& description);
    static std::filesystem::path machineFilePath();
};

}  // namespace platform::power
