#pragma once
// The machine's part of a product registration: what the platform's system
// information, network interfaces, version record, input sources and the
// installer's records say of this computer, as the entries of the request's
// "MachineInfo" (an entry whose value is missing or empty is left out).
//
// Files read under the root: "/var/db/.CorvaneCustomKivo" (a customised
// system: no "SoftwareName" and no "InstallType") and
// "/var/db/.CorvaneInstallType.plist" ("InstallType", a string). Any thread.

#include "platform/foundation/Value.h"
#include "platform/systeminfo/MachineFacts.h"

#include <optional>
#include <string>
#include <vector>

struct RegistrationMachineInfo {
    // The primary hardware address: "en0"'s, else the first built-in
    // interface's; nothing when the list cannot be obtained.
    static std::optional<std::string> macAddress(const std::optional<std::vector<platform::systeminfo::NetworkInterface>>& interfaces);
    // The address lists by kind ("ETHERNET", "WIFI", "THUNDERBOLT",
    // "BLUETOOTH_PAN"); a list is present only when it is not empty.
    static platform::Dictionary macAddresses(const std::optional<std::vector<platform::systeminfo::NetworkInterface>>& interfaces);
    // The recorded install type with the migration digit (0 to 3) appended.
    static std::optional<std::string> installType(bool userMigrated, bool wasNetworkMigration);
    static bool isCustomSystem();

    // The whole "MachineInfo" dictionary.
    static platform::Dictionary build(bool userMigrated, bool wasNetworkMigration,
                                      const std::optional<std::string>& keyboardInputDefault);
};
