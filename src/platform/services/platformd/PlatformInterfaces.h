#pragma once
// The interfaces the platform-services process serves, in one list.

#include "platform/services/platformd/PlatformInterface.h"

#include <memory>
#include <vector>

namespace platform::services::platformd {

std::vector<std::unique_ptr<PlatformInterface>> makePlatformInterfaces();

}  // namespace platform::services::platformd
