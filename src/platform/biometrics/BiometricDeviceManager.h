#pragma once
// The device manager of the biometric service (a stand-in). Its facts come
// from var/lib/arvenel/services/biometrics.plist under the root, a dictionary:
//
//   "FingerprintHardwareAvailable"  boolean, default false
//   "Devices"                       array of dictionaries, one per device:
//       "Type"                  integer: the device descriptor type
//                               (kFingerprintDescriptorType for the sensor)
//       "ConnectedAccessories"  array of strings, default empty
//
// A missing, damaged or malformed file means a machine without biometric
// hardware; entries of the wrong type are skipped. The file is read by load(),
// so each load sees the machine as it is now. A loaded manager does not change
// and may be used from any thread.

#include "platform/biometrics/BiometricDevice.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform::biometrics {

class BiometricDeviceManager {
public:
    // The descriptor type of the fingerprint sensor.
    static constexpr std::int64_t kFingerprintDescriptorType = 1;

    // The service of the machine under the current root.
    static BiometricDeviceManager load();
    static std::filesystem::path machineFilePath();

    BiometricDeviceManager() = default;
    BiometricDeviceManager(bool fingerprintHardwareAvailable, std::vector<BiometricDevice> devices);

    bool isFingerprintHardwareAvailable() const { return fingerprintHardwareAvailable_; }
    // The first device of that descriptor type; nothing when there is none.
    std::optional<BiometricDevice> deviceForDescriptorType(std::int64_t type) const;

private:
    bool fingerprintHardwareAvailable_ = false;
    std::vector<BiometricDevice> devices_;
};

}  // namespace platform::biometrics
