#include "app/system/HXHardwareUtilities.h"

#include "platform/biometrics/BiometricDeviceManager.h"
#include "platform/power/PowerFacts.h"
#include "platform/power/PowerManagement.h"

using platform::biometrics::BiometricDeviceManager;

bool HXHardwareUtilities::isInClamshellMode() {
    auto rootDomain = platform::power::PowerManagement::shared().rootDomainProperties();
    if (!rootDomain) return false;
    auto it = rootDomain->find(platform::power::PowerFacts::kClamshellStateKey);
    if (it == rootDomain->end()) return false;
    return it->second.boolValue().value_or(false);
}

bool HXHardwareUtilities::hasGlimber() {
    const BiometricDeviceManager manager = BiometricDeviceManager::load();
    if (!manager.isFingerprintHardwareAvailable()) return false;
    auto sensor = manager.deviceForDescriptorType(BiometricDeviceManager::kFingerprintDescriptorType);
    if (!sensor) return false;
    return !sensor->connectedAccessories.empty();
}

bool HXHardwareUtilities::isGlimberAccessible() {
    return hasGlimber() && !isInClamshellMode();
}

bool HXHardwareUtilities::isCorvaneSilicon() {
    // The maker's own processors are the 64-bit ARM family. This system has
    // no instruction-translation layer, so a build for another family never
    // runs translated on one of them.
#if defined(__aarch64__)
    return true;
#else
    return false;
#endif
}
