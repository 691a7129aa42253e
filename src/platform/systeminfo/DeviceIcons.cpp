#include "platform/systeminfo/DeviceIcons.h"

#include "platform/fs/Root.h"

#include <fstream>

namespace platform::systeminfo {

std::optional<std::string> DeviceIcons::symbolNameForChassisType(int chassisType) {
    switch (chassisType) {
    case 8:   // portable
    case 9:   // laptop
    case 10:  // notebook
    case 14:  // sub-notebook
    case 31:  // convertible
    case 32:  // detachable
        return "laptopcomputer";
    case 3:   // desktop
    case 4:   // low-profile desktop
    case 6:   // mini tower
    case 7:   // tower
    case 13:  // all in one
    case 35:  // mini PC
        return "desktopcomputer";
    default:
        return std::nullopt;
    }
}

std::optional<std::string> DeviceIcons::symbolNameForCurrentDevice() {
    std::ifstream in(fs::underRoot(kChassisTypePath));
    int type = 0;
    if (!(in >> type)) return std::nullopt;
    return symbolNameForChassisType(type);
}

}  // namespace platform::systeminfo
