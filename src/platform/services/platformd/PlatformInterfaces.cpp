/*
 * Builds the list of interface objects in the form that the PlatformServices constructor takes.
 * Each call makes a fresh set, and the returned unique_ptrs hand sole ownership to the caller.
 */
#include "platform/services/platformd/PlatformInterfaces.h"

#include "platform/services/platformd/EnrollmentInterface.h"
#include "platform/services/platformd/LocationInterface.h"
#include "platform/services/platformd/NetworkConfigurationInterface.h"
#include "platform/services/platformd/RetailDemoInterface.h"
#include "platform/services/platformd/SingleSignOnInterface.h"
#include "platform/services/platformd/TimeZoneInterface.h"
#include "platform/services/platformd/WiFiInterface.h"

namespace platform::services::platformd {

// One line per interface.
std::vector<std::unique_ptr<PlatformInterface>> makePlatformInterfaces() {
    // PlatformServices looks an interface up by name and takes the first match, so the order here
    // would matter only if two entries exported the same name.
    std::vector<std::unique_ptr<PlatformInterface>> interfaces;
    interfaces.push_back(std::make_unique<EnrollmentInterface>());
    interfaces.push_back(std::make_unique<LocationInterface>());
    interfaces.push_back(std::make_unique<NetworkConfigurationInterface>());
    interfaces.push_back(std::make_unique<SingleSignOnInterface>());
    interfaces.push_back(std::make_unique<TimeZoneInterface>());
    interfaces.push_back(std::make_unique<WiFiInterface>());
    interfaces.push_back(std::make_unique<RetailDemoInterface>());
    return interfaces;
}

}  // namespace platform::services::platformd
