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
        if (!type || !type->isInteger()) continue;
        devices.push_back(BiometricDevice{*type->integerValue(), accessoriesOf(entry)});
    }
    return devices;
}

}  // namespace

std::filesystem::path BiometricDeviceManager::machineFilePath() {
    return fs::underRoot("/var/lib/arvenel/services/biometrics.plist");
}

BiometricDeviceManager BiometricDeviceManager::load() {
    auto description =
        fs::readPropertyListFile(machineFilePath(), {.noFollow = false, .rootType = Value::Type::Dictionary});
    if (!description || !description->isDictionary()) return {};
    const Value* available = description->find("FingerprintHardwareAvailable");
    const bool hardware = available && available->boolValue().value_or(false);
    return BiometricDeviceManager(hardware, devicesOf(*description));
}

BiometricDeviceManager::BiometricDeviceManager(bool fingerprintHardwareAvailable,
                                               std::vector<BiometricDevice> devices)
    : fingerprintHardwareAvailable_(fingerprintHardwareAvailable), devices_(std::move(devices)) {}

std::optional<BiometricDevice> BiometricDeviceManager::deviceForDescriptorType(std::int64_t type) const {
    for (const BiometricDevice& device : devices_) {
        if (device.type == type) return device;
    }
    return std::nullopt;
}

}  // namespace platform::biometrics
