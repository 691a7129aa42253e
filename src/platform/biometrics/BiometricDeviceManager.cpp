/*
 * Turns the biometric service's property list into a manager object that answers from memory.
 * load() reads the file once, and the helpers each pull one list out of the dictionary, skipping
 * entries they cannot use. The lookups then search those lists without going back to the file.
 */
#include "platform/biometrics/BiometricDeviceManager.h"

#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::biometrics {
namespace {

std::vector<std::string> accessoriesOf(const Value& device) {
    std::vector<std::string> names;
    const Value* list = device.find("ConnectedAccessories");
    if (!list || !list->isArray()) return names;
    for (const Value& entry : *list->arrayValue()) {
        if (const std::string* name = entry.stringValue()) names.push_back(*name);
    }
    return names;
}

std::vector<BiometricDevice> devicesOf(const Value& description) {
    std::vector<BiometricDevice> devices;
    const Value* list = description.find("Devices");
    if (!list || !list->isArray()) return devices;
    for (const Value& entry : *list->arrayValue()) {
        const Value* type = entry.find("Type");
        // The type is what deviceForDescriptorType() searches by, so an entry without an integer
        // type is left out whole.
        if (!type || !type->isInteger()) continue;
        devices.push_back(BiometricDevice{*type->integerValue(), accessoriesOf(entry)});
    }
    return devices;
}

std::vector<std::uint32_t> enrolledUsersOf(const Value& description) {
    std::vector<std::uint32_t> uids;
    const Value* list = description.find("EnrolledUserIDs");
    if (!list || !list->isArray()) return uids;
    for (const Value& entry : *list->arrayValue()) {
        auto uid = entry.isInteger() ? entry.integerValue() : std::nullopt;
        // The range is checked before the cast because narrowing would wrap: 4294967296 would
        // become user 0. 4294967295 is still kept, -1 is dropped.
        if (uid && *uid >= 0 && *uid <= 0xFFFFFFFFll) uids.push_back(static_cast<std::uint32_t>(*uid));
    }
    return uids;
}

}  // namespace

std::filesystem::path BiometricDeviceManager::machineFilePath() {
    return fs::underRoot("/var/lib/arvenel/services/biometrics.plist");
}

BiometricDeviceManager BiometricDeviceManager::load() {
    auto description =
        fs::readPropertyListFile(machineFilePath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    // The default manager has no hardware and no devices but still three free slots, so
    // hasFreeFingerprintSlot() alone does not show that there is a sensor.
    if (!description || !description->isDictionary()) return {};
    const Value* available = description->find("FingerprintHardwareAvailable");
    const bool hardware = available && available->boolValue().value_or(false);
    const Value* slots = description->find("FreeIdentitySlots");
    // Only a missing or non-integer entry gives 3. A stored 0 or negative number is kept, and
    // either means that no slot is free.
    const std::int64_t freeSlots = slots && slots->isInteger() ? *slots->integerValue() : 3;
    return BiometricDeviceManager(hardware, devicesOf(*description), freeSlots, enrolledUsersOf(*description));
}

BiometricDeviceManager::BiometricDeviceManager(bool fingerprintHardwareAvailable,
                                               std::vector<BiometricDevice> devices, std::int64_t freeIdentitySlots,
                                               std::vector<std::uint32_t> enrolledUserIDs)
    : fingerprintHardwareAvailable_(fingerprintHardwareAvailable),
      devices_(std::move(devices)),
      freeIdentitySlots_(freeIdentitySlots),
      enrolledUserIDs_(std::move(enrolledUserIDs)) {}

bool BiometricDeviceManager::hasEnrolledFingerprint(std::uint32_t uid) const {
    for (std::uint32_t enrolled : enrolledUserIDs_)
        if (enrolled == uid) return true;
    return false;
}

// Devices keep the order of the file, so with two of the same type the earlier one is returned.
// The result is a copy and stays valid after the manager is gone.
std::optional<BiometricDevice> BiometricDeviceManager::deviceForDescriptorType(std::int64_t type) const {
    for (const BiometricDevice& device : devices_) {
        if (device.type == type) return device;
    }
    return std::nullopt;
}

}  // namespace platform::biometrics
