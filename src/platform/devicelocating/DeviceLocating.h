#pragma once
// The device-locating service (a stand-in): whether locating this computer is
// on, and the cloud account it is tied to (the anti-theft lock).
//
// Facts come from var/lib/arvenel/services/device-locating.plist under the
// root (set by a machine description's `services.device-locating`), a
// dictionary:
//
//   "Enabled"      boolean, default false: device locating is on.
//   "AccountName"  string: the cloud account it is tied to; absent: none.
//
// A missing, damaged or malformed file means locating is off and tied to no
// account; an entry of the wrong type counts as absent. The file is read at
// every call, so the answer follows the machine. Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::devicelocating {

struct DeviceLocatingState {
    bool enabled = false;
    std::optional<std::string> accountName;
};

class DeviceLocating {
public:
    static std::filesystem::path factsPath();
    static DeviceLocatingState state();
};

}  // namespace platform::devicelocating
