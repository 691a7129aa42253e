#pragma once
// The device-security stand-in: the services that tie the computer to its
// owner (device activation and the device-locating service), the erase
// assistant's boot record, the secure element of the payment service and the
// near-field remote-administration service.
//
// Facts come from var/lib/arvenel/services/devicesecurity.plist under the
// root, a dictionary (a missing or damaged file gives the defaults):
//
//   "ActivationSupported"       boolean, default true: device activation (the
//                               anti-theft lock) is supported here.
//   "ClearLocatorAccountsFails" boolean, default false: clearing the
//                               device-locating service's accounts fails.
//   "EraseBootRecordFails"      boolean, default false: writing the erase
//                               assistant's boot record fails.
//   "SecureElementAvailable"    boolean, default true: a secure element is
//                               available (the first flag of the answer).
//   "SecureElementPending"      boolean, default false: the secure element
//                               still waits for its registration (the second
//                               flag).
//
// Clearing the accounts and writing the boot record are recorded in the
// actions file ("clearDeviceLocatorAccounts", "writeEraseTemplateBootRecord")
// when they succeed; a failure records nothing. Any thread.

#include "platform/foundation/Error.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace platform::devicesecurity {

class DeviceSecurity {
public:
    static constexpr const char* kErrorDomain = "platform.devicesecurity";
    enum ErrorCode : std::int64_t { ClearAccountsFailed = 1, BootRecordFailed = 2 };

    static std::filesystem::path factsPath();

    // Read from the facts at every call; callers that must ask once cache it.
    static bool activationSupported();

    // Answers on a global queue: the error, or nothing on success.
    static void clearDeviceLocatorAccounts(std::function<void(std::optional<Error>)> completion);

    // The boot record that starts the erase assistant at the next start, with
    // no obliteration options and not managed. The error, or nothing.
    static std::optional<Error> writeEraseTemplateBootRecord();

    // Answers on a global queue with the two flags (available, pending).
    static void secureElementAvailability(std::function<void(bool available, bool pending)> completion);

    // Asks the near-field service for its registration information; the
    // stand-in has nothing to register, so the answer is empty and dropped.
    static void requestNearFieldRegistrationInfo();
};

}  // namespace platform::devicesecurity
