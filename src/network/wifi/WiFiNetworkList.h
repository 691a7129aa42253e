#pragma once
// The rows of the Wi-Fi list and how a scan changes them, without threads or
// the service: the scanning placeholder, one entry per network name (with the
// signal and security of the scan that first listed it), the reserved rows
// that survive every refresh, and the country codes the scan heard.
//
// Entry keys: "NetworkName", "NetworkBars" (RSSI in dBm), "IsEnterprise",
// "PasswordProtected", "kKeyWirelessZQNetwork" (the network), and the flags
// "kKeyWirelessScanningPlaceholder", "kKeyWirelessIsClosedNetworkPlaceholder",
// "kKeyWirelessIsSeparator".

#include "network/wifi/WiFiListKeys.h"
#include "platform/foundation/Value.h"
#include "platform/wifi/WiFiNetwork.h"

#include <cstddef>
#include <string>
#include <vector>

namespace network {

// At most this many country codes are kept; the oldest go first.
inline constexpr std::size_t kMaxCountryCodeVotes = 256;

platform::Value networkEntry(const platform::wifi::WiFiNetwork& network);

// The list with a fresh placeholder in place of the one it has (wherever it
// stands), or appended when it has none; never a second one.
platform::Array withScanningPlaceholder(const platform::Array& list, const std::string& text);

struct RefreshedList {
    platform::Array list;
    std::vector<std::string> countryCodes;  // upper-cased, one per network that advertised one
};
// The list after a scan: new names added, names the scan missed dropped
// (the placeholder too), reserved rows kept, sorted by name ignoring case.
RefreshedList refreshedList(const platform::Array& list, const std::vector<platform::wifi::WiFiNetwork>& scanned);

// Appends `votes`, keeping at most kMaxCountryCodeVotes.
void appendCountryCodeVotes(std::vector<std::string>& codes, const std::vector<std::string>& votes);

}  // namespace network
