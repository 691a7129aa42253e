/*
 * Builds and updates the rows of the network table as plain functions over value arrays, keeping
 * no state between calls. A scan goes through refreshedList, which matches rows to networks by
 * name alone, makes new rows with networkEntry and also returns the country codes it met. Those
 * codes can then be passed to appendCountryCodeVotes, which keeps the running history bounded.
 */
#include "network/wifi/WiFiNetworkList.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace network {

using platform::Value;

Value networkEntry(const platform::wifi::WiFiNetwork& network) {
    return Value::dictionary({{kKeyNetworkName, network.ssidString},
                              {kKeyNetworkBars, network.rssi},
                              {kKeyIsEnterprise, network.isEnterprise()},
                              {kKeyPasswordProtected, network.isPasswordProtected()},
                              {kKeyWirelessZQNetwork, network.toValue()}});
}

// Copies the list in order, swapping the first placeholder for the fresh one and leaving out
// further ones, so the row keeps its position while its text may change.
platform::Array withScanningPlaceholder(const platform::Array& list, const std::string& text) {
    platform::Array result;
    const Value placeholder =
        Value::dictionary({{kKeyWirelessScanningPlaceholder, true}, {kKeyNetworkName, text}});
    bool placed = false;
    for (const Value& entry : list) {
        if (!entryFlag(entry, kKeyWirelessScanningPlaceholder)) {
            result.push_back(entry);
        } else if (!placed) {
            result.push_back(placeholder);
            placed = true;
        }
    }
    if (!placed) result.push_back(placeholder);
    return result;
}

namespace {

bool isReserved(const Value& entry) {
    return entryFlag(entry, kKeyWirelessIsClosedNetworkPlaceholder) || entryFlag(entry, kKeyWirelessIsSeparator);
}

std::string nameOf(const Value& entry) {
    const Value* name = entry.find(kKeyNetworkName);
    return name && name->stringValue() ? *name->stringValue() : std::string();
}

// The cast matters: toupper is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// With rows Cafe and Home and a scan of Home, Attic and Attic, the result is Attic, Home: the
// second Attic is already known, and Cafe was not seen.
RefreshedList refreshedList(const platform::Array& list, const std::vector<platform::wifi::WiFiNetwork>& scanned) {
    std::set<std::string> known;
    for (const Value& entry : list)
        if (!isReserved(entry)) known.insert(nameOf(entry));
    RefreshedList result;
    result.list = list;
    std::set<std::string> seen;
    for (const auto& network : scanned) {
        if (!network.hasSSID()) continue;
        // Counted before names are compared, so three access points sharing one name give three
        // votes.
        if (network.countryCode && !network.countryCode->empty())
            result.countryCodes.push_back(upper(*network.countryCode));
        seen.insert(network.ssidString);
        if (known.count(network.ssidString) == 0) {
            result.list.push_back(networkEntry(network));
            known.insert(network.ssidString);
        }
    }
    // Runs after the additions; new rows survive because their names went into seen as well.
    std::erase_if(result.list, [&](const Value& entry) {
        if (isReserved(entry)) return false;
        return seen.count(nameOf(entry)) == 0;
    });
    // Reserved rows are sorted too, and one without a name compares as empty and comes first.
    // Names differing only in case keep their relative order.
    std::stable_sort(result.list.begin(), result.list.end(),
                     [](const Value& a, const Value& b) { return lessIgnoringCase(nameOf(a), nameOf(b)); });
    return result;
}

// With 250 codes and 10 votes, the 4 oldest go. The two vectors must be distinct, since a vector
// can't insert its own range.
void appendCountryCodeVotes(std::vector<std::string>& codes, const std::vector<std::string>& votes) {
    codes.insert(codes.end(), votes.begin(), votes.end());
    if (codes.size() > kMaxCountryCodeVotes)
        codes.erase(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(codes.size() - kMaxCountryCodeVotes));
}

}  // namespace network
