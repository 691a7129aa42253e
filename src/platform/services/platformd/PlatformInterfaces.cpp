#include "platform/services/platformd/PlatformInterfaces.h"

namespace platform::services::platformd {

// One line per interface.
std::vector<std::unique_ptr<PlatformInterface>> makePlatformInterfaces() {
    std::vector<std::unique_ptr<PlatformInterface>> interfaces;
    return interfaces;
}

}  // namespace platform::services::platformd
