/*
 * Carries a network to and from its property-list dictionary, sorts security numbers into kinds,
 * and merges scan results by name. toValue and fromValue are the two ends of one format, so a key
 * changed in one must change in the other. The functions keep no state between calls.
 */
#include "platform/wifi/WiFiNetwork.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace platform::wifi {

namespace {

constexpr std::array<std::pair<const char*, std::int64_t>, 6> kSecurityNames{{
    {"Open", kSecurityOpen},
    {"EnhancedOpen", kSecurityEnhancedOpen},
    {"WPA2Personal", kSecurityWPA2Personal},
    {"WPA3Personal", kSecurityWPA3Personal},
    {"WPA2Enterprise", kSecurityWPA2Enterprise},
    {"WPA3Enterprise", kSecurityWPA3Enterprise},
}};

}  // namespace

bool isEnterpriseSecurity(std::int64_t security) {
    return security == kSecurityWPA2Enterprise || security == kSecurityWPA3Enterprise;
}

// Anything but the two open numbers counts as protected, so enterprise types and unknown numbers
// do too: 1024 and 7 both give true.
bool isPasswordProtectedSecurity(std::int64_t security) {
    return security != kSecurityOpen && security != kSecurityEnhancedOpen;
}

// The match is exact, including case: "Open" gives 2, "open" gives nothing.
std::optional<std::int64_t> securityNamed(const std::string& name) {
    for (const auto& [text, security] : kSecurityNames) {
        if (name == text) return security;
    }
    return std::nullopt;
}

Data ssidBytes(const std::string& ssid) { return Data(ssid.begin(), ssid.end()); }

Value WiFiNetwork::toValue() const {
    Value value = Value::dictionary({
        {"SSID", Value(ssid)},
        {"SSID_STR", Value(ssidString)},
        {"BSSID", Value(bssid)},
        {"RSSI", Value(rssi)},
        {"Security", Value(security)},
        {"Captive", Value(captive)},
    });
    if (countryCode) value["CountryCode"] = Value(*countryCode);
    return value;
}

// An entry that is missing or of the wrong type leaves the member's default, for example rssi 0;
// only the lack of a name in both forms rejects the dictionary.
std::optional<WiFiNetwork> WiFiNetwork::fromValue(const Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    WiFiNetwork network;
    if (const Value* ssid = value.find("SSID"); ssid && ssid->dataValue()) network.ssid = *ssid->dataValue();
    if (const Value* text = value.find("SSID_STR"); text && text->stringValue()) network.ssidString = *text->stringValue();
    // Either form of the name fills in for the other, so a dictionary with only SSID_STR "Cafe"
    // still gets its four raw bytes.
    if (network.ssid.empty() && !network.ssidString.empty()) network.ssid = ssidBytes(network.ssidString);
    if (network.ssidString.empty() && !network.ssid.empty())
        network.ssidString.assign(network.ssid.begin(), network.ssid.end());
    if (network.ssid.empty()) return std::nullopt;
    if (const Value* bssid = value.find("BSSID"); bssid && bssid->stringValue()) network.bssid = *bssid->stringValue();
    if (const Value* rssi = value.find("RSSI"); rssi && rssi->integerValue()) network.rssi = *rssi->integerValue();
    if (const Value* security = value.find("Security"); security && security->integerValue())
        network.security = *security->integerValue();
    if (const Value* code = value.find("CountryCode"); code && code->stringValue()) network.countryCode = *code->stringValue();
    if (const Value* captive = value.find("Captive")) network.captive = captive->truthValue();
    return network;
}

std::vector<WiFiNetwork> mergeScanResults(const std::vector<WiFiNetwork>& networks) {
    std::vector<WiFiNetwork> merged;
    std::map<Data, std::size_t> indexBySSID;
    for (const WiFiNetwork& network : networks) {
        if (!network.hasSSID()) {
            merged.push_back(network);
            continue;
        }
        // The index is taken before the push, so it is the place the new entry will get. It stays
        // right because entries are replaced in place and never removed: A at -70, B at -60, A at
        // -50 gives A at -50, then B. On equal strength the first one stays.
        auto [it, inserted] = indexBySSID.emplace(network.ssid, merged.size());
        if (inserted) {
            merged.push_back(network);
        } else if (network.rssi > merged[it->second].rssi) {
            merged[it->second] = network;
        }
    }
    return merged;
}

}  // namespace platform::wifi
