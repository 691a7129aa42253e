#pragma once
// The device manager of the biometric service (a stand-in). Its facts come
// from var/lib/arvenel/services/biometrics.plist under the root, a dictionary:
//
//   "FingerprintHardwareAvailable"  boolean, default false
//   "Devices"                       array of dictionaries, one per device:
//       "Type"                  integer: the device descriptor type
//                               (kFingerprintDescriptorType for the sensor)
//       "ConnectedAccessories"  array of strings, default empty
//   "FreeIdentitySlots"             integer, default 3: fingerprint identities
//                                   (kind 1) that can still be enrolled
//   "EnrolledUserIDs"               array of integers, default empty: the user
//                                   ids that have a fingerprint enrolled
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
    BiometricDeviceManager(bool fingerprintHardwareAvailable, std::vector<BiometricDevice> devices,
                           std::int64_t freeIdentitySlots = 3, std::vector<std::uint32_t> enrolledUserIDs = {});

    bool isFingerprintHardwareAvailable() const { return fingerprintHardwareAvailable_; }
    // The first device of that descriptor type; nothing when there is none.
    std::optional<BiometricDevice> deviceForDescriptorType(std::int64_t type) const;
    // A fingerprint identity can still be enrolled (the stand-in's slots are shared by every user).
    bool hasFreeFingerprintSlot() const { return freeIdentitySlots_ > 0; }
    // A fingerprint identity is enrolled for that user.
    bool hasEnrolledFingerprint(std::uint32_t uid) const;

private:
    bool fingerprintHardwareAvailable_ = false;
    std::vector<BiometricDevice> devices_;
    std::int64_t freeIdentitySlots_ = 3;
    std::vector<std::uint32_t> enrolledUserIDs_;
};

}  // namespace platform::biometrics
