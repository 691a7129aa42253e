#pragma once
// The icon service's answer for this computer: the name of the system symbol
// that pictures its device type ("laptopcomputer", "desktopcomputer"), from
// the firmware's chassis type in "/sys/class/dmi/id/chassis_type" under the
// root. Nothing when the type is missing or has no symbol. Any thread.

#include <optional>
#include <string>

namespace platform::systeminfo {

class DeviceIcons {
public:
    static constexpr const char* kChassisTypePath = "/sys/class/dmi/id/chassis_type";

    static std::optional<std::string> symbolNameForCurrentDevice();
    // The symbol of a chassis type number (the SMBIOS enclosure types).
    static std::optional<std::string> symbolNameForChassisType(int chassisType);
};

}  // namespace platform::systeminfo
