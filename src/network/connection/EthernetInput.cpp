/*
 * Holds the manual wired pane's rules as plain functions on WiredSettings and strings, so they
 * keep no state and touch no views. A stored IPv4 method becomes a menu index, which in turn
 * selects the method name and the rows to show. Before settings are applied,
 * handleSubnetMaskExtension() must run ahead of validateEthernetInput(), because it supplies the
 * bare address and possibly the mask that are then checked. The last two functions convert between
 * lists and multi-line text.
 */
#include "network/connection/EthernetInput.h"

#include "network/IPAddress.h"
#include "network/SubnetMask.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"

#include <charconv>

namespace network {

namespace keys = platform::netconfig;

// The results are positions in kConfigurationMethods, so the two must change together. A stored
// INFORM, for example, gives 1, which is "Manual DHCP".
std::int64_t ethernetConfigMethodIndexForStoreMethod(const std::optional<std::string>& storeMethod) {
    if (!storeMethod) return 0;
    if (*storeMethod == keys::kMethodManual) return 0;
    if (*storeMethod == keys::kMethodInform) return 1;
    if (*storeMethod == keys::kMethodDHCP) return 2;
    if (*storeMethod == keys::kMethodBOOTP) return 3;
    if (*storeMethod == kMethodPPP) return 4;
    return 0;
}

std::optional<std::string> ethernetMethodName(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(kConfigurationMethods.size())) return std::nullopt;
    return kConfigurationMethods[static_cast<std::size_t>(index)];
}

// Index 0 shows address, mask and router; 1 and 4 show only the address of these; 2 shows the
// client identifier instead. Name servers and search domains stay visible for every index.
EthernetRows EthernetRows::forMethodIndex(std::int64_t index) {
    EthernetRows rows;
    rows.hideIPAddress = index == 2 || index == 3;
    rows.hideSubnetMask = index != 0;
    rows.hideRouterAddress = index != 0;
    rows.hideDHCPClientID = index != 2;
    return rows;
}

void handleSubnetMaskExtension(WiredSettings& settings, std::int64_t methodIndex) {
    if (!settings.ipAddress) return;
    const std::string text = *settings.ipAddress;
    const auto slash = text.find('/');
    if (slash == 0) return;
    if (slash != std::string::npos && methodIndex == 0 && slash + 1 < text.size()) {
        const char* begin = text.data() + slash + 1;
        const char* digitsEnd = begin;
        while (digitsEnd < text.data() + text.size() && *digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
        std::int32_t bits = 0;
        // Digits beyond what a prefix length can be are no prefix at all.
        if (digitsEnd != begin && std::from_chars(begin, digitsEnd, bits).ec == std::errc())
            settings.subnetMask = SubnetMask(bits).dottedDecimalString();
    }
    // Without a slash, find() gave npos and substr() keeps the whole text.
    settings.ipAddress = text.substr(0, slash);
}

EthernetValidation validateEthernetInput(const WiredSettings& settings) {
    EthernetValidation result;
    const std::string method = settings.configurationMethod.value_or("");
    if (method == kMethodManual) {
        result.routerInvalid = IPAddress::validateIPAddress(settings.router.value_or(""), kIPFormatV4) != kIPValid;
        result.subnetInvalid = !SubnetMask::isContiguousSubnetMask(settings.subnetMask.value_or(""));
        result.valid = !result.routerInvalid && !result.subnetInvalid;
        result.focus = EthernetField::Router;
    }
    // Manual DHCP skips the block above, so subnetInvalid is still false here and only the address
    // decides. For Manual, valid already carries the mask and router results and is narrowed
    // further.
    if (method == kMethodManual || method == kMethodManualDHCP) {
        result.ipAddressInvalid = !IPAddress::isValidIPAddress(settings.ipAddress.value_or(""));
        result.valid = result.valid && !result.ipAddressInvalid;
        result.focus = EthernetField::IPAddress;
        if (!result.ipAddressInvalid && result.subnetInvalid) result.focus = EthernetField::SubnetMask;
    }
    return result;
}

std::vector<std::string> entriesOfLines(std::string_view text) {
    std::vector<std::string> entries;
    std::string current;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ',' || c == ' ' || c == '\t') {
            if (!current.empty()) entries.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) entries.push_back(std::move(current));
    return entries;
}

// entriesOfLines() reads this text back to the same list as long as no entry is empty or contains
// a separator; the final line feed adds no entry.
std::string linesOfEntries(const std::vector<std::string>& entries) {
    std::string text;
    for (const auto& entry : entries) text += entry + "\n";
    return text;
}

}  // namespace network
