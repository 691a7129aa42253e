#pragma once
// One biometric device of the machine, as the biometric service describes it.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::biometrics {

struct BiometricDevice {
    // The type of the descriptor the device was found by.
    std::int64_t type = 0;
    // The accessories connected to it (a fingerprint sensor's reader), by name.
    std::vector<std::string> connectedAccessories;
};

}  // namespace platform::biometrics
