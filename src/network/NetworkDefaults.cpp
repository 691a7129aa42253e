/*
 * Reads the global DNS and IPv4 state, follows the primary service to its address, mask and
 * configuration method, and fills the defaults only when that address is usable. The small helpers
 * turn missing or wrongly typed entries into empty results, so an incomplete state never stops the
 * read. The values found are logged whether or not they became defaults.
 */
#include "network/NetworkDefaults.h"

#include "network/NetworkLog.h"

#include <fmt/format.h>

namespace network {
namespace {

using platform::Value;

std::optional<std::string> stringAt(const Value& owner, const char* key) {
    const Value* value = owner.find(key);
    return value && value->stringValue() ? std::optional(*value->stringValue()) : std::nullopt;
}

// Looks at the first entry only: if that is no string the result is empty, even when a later one
// is.
std::optional<std::string> firstOf(const Value& owner, const char* key) {
    const Value* list = owner.find(key);
    if (!list || !list->arrayValue() || list->arrayValue()->empty())
        return std::nullopt;
    const std::string* first = list->arrayValue()->front().stringValue();
    return first ? std::optional(*first) : std::nullopt;
}

// Entries that are not strings are skipped and the rest keep their order.
std::vector<std::string> stringsAt(const Value& owner, const char* key) {
    std::vector<std::string> strings;
    if (const Value* list = owner.find(key); list && list->arrayValue()) {
        for (const Value& entry : *list->arrayValue()) {
            if (entry.stringValue())
                strings.push_back(*entry.stringValue());
        }
    }
    return strings;
}

}  // namespace

NetworkDefaults NetworkDefaults::read(const platform::netstate::DynamicNetworkState* state) {
    NetworkDefaults defaults;
    if (!state) {
        networkLog().write(platform::log::Level::Error, "NetworkingManager: error connecting to dynamic store");
        return defaults;
    }
    const Value dnsState = state->globalDNS();
    const std::vector<std::string> servers = stringsAt(dnsState, "ServerAddresses");
    const std::optional<std::string> domain = stringAt(dnsState, "DomainName");
    const Value ipv4 = state->globalIPv4();
    const std::optional<std::string> router = stringAt(ipv4, "Router");
    std::optional<std::string> method, address, mask;
    // Without a primary service the method, address and mask stay unset, and the missing address
    // then leaves all defaults unset.
    if (auto primary = stringAt(ipv4, "PrimaryService")) {
        method = state->serviceConfigMethod(*primary);
        const Value service = state->serviceState(*primary);
        address = firstOf(service, "Addresses");
        mask = firstOf(service, "SubnetMasks");
    }
    if (address && !address->empty() && address->rfind("169.254.", 0) != 0) {
        defaults.configurationMethod = method;
        defaults.ipAddress = address;
        defaults.subnetMask = mask;
        defaults.router = router;
        // With no servers `dns` is left as it was, whereas a missing domain still assigns an empty
        // search list below.
        if (!servers.empty())
            defaults.dns = servers;
        defaults.searchDomains = domain ? std::vector<std::string>{*domain} : std::vector<std::string>{};
    }
    auto shown = [](const std::optional<std::string>& v) { return v ? *v : std::string("(null)"); };
    const auto& log = networkLog();
    log.write(platform::log::Level::Default, "--- HXCopyNetworkConfig ---");
    log.write(platform::log::Level::Default, fmt::format("IP: {}", shown(address)));
    log.write(platform::log::Level::Default, fmt::format("Mask: {}", shown(mask)));
    log.write(platform::log::Level::Default, fmt::format("Router: {}", shown(router)));
    if (!servers.empty())
        log.write(platform::log::Level::Default, fmt::format("DNS: {}", servers.front()));
    log.write(platform::log::Level::Default, fmt::format("Domain: {}", shown(domain)));
    log.write(platform::log::Level::Default, fmt::format("Config Method: {}", shown(method)));
    return defaults;
}

}  // namespace network
