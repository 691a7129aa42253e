#pragma once
// The keys of a Wi-Fi list entry: "NetworkName", "NetworkBars" (RSSI in
// dBm), "IsEnterprise", "PasswordProtected", "kKeyWirelessZQNetwork" (the
// network), and the row flags.

#include "platform/foundation/Value.h"

namespace network {

inline constexpr const char* kKeyNetworkName = "NetworkName";
inline constexpr const char* kKeyNetworkBars = "NetworkBars";
inline constexpr const char* kKeyIsEnterprise = "IsEnterprise";
inline constexpr const char* kKeyPasswordProtected = "PasswordProtected";
inline constexpr const char* kKeyWirelessZQNetwork = "kKeyWirelessZQNetwork";
inline constexpr const char* kKeyWirelessScanningPlaceholder = "kKeyWirelessScanningPlaceholder";
inline constexpr const char* kKeyWirelessIsClosedNetworkPlaceholder = "kKeyWirelessIsClosedNetworkPlaceholder";
inline constexpr const char* kKeyWirelessIsSeparator = "kKeyWirelessIsSeparator";

// Whether the entry carries the flag `key` set to true.
bool entryFlag(const platform::Value& entry, const char* key);

}  // namespace network
