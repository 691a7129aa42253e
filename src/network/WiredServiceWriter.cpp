/*
 * Writes one set of wired settings into a service's IPv4 and DNS entries, in memory only; the
 * caller commits. The method is translated first and decides which IPv4 fields are written, while
 * DNS is handled the same way for all methods. Fields without a setting keep what the store
 * already holds.
 */
#include "network/WiredServiceWriter.h"

#include "network/NQUtils.h"
#include "network/NetworkLog.h"
#include "platform/netconfig/NetworkConfigurationDocument.h"

#include <fmt/format.h>

namespace network {

using platform::Value;
namespace keys = platform::netconfig;

// An unset method equals none of the names and ends at DHCP, as does an unknown one.
const char* WiredServiceWriter::storeMethodFor(const std::optional<std::string>& method) {
    if (method == kMethodManual)
        return keys::kMethodManual;
    if (method == kMethodManualDHCP)
        return keys::kMethodInform;
    if (method == kMethodDHCP)
        return keys::kMethodDHCP;
    if (method == kMethodBootP)
        return keys::kMethodBOOTP;
    networkLog().write(platform::log::Level::Default,
                       fmt::format("NetworkingManager: no TCPConfigureMethod specified, assuming {}", keys::kMethodDHCP));
    return keys::kMethodDHCP;
}

bool WiredServiceWriter::configureService(Value& service) const {
    const char* method = storeMethodFor(settings_.configurationMethod);
    Value* ipv4 = NQUtils::createOrGetProtocol(keys::kIPv4, service);
    if (!ipv4) {
        networkLog().write(platform::log::Level::Error, "missing IPv4 protocol in service");
        return false;
    }
    // Works on a copy and puts it back whole, so keys not touched here survive.
    platform::Dictionary config = *ipv4->dictionaryValue();
    config[keys::kConfigMethod] = method;
    // The string_view makes this compare text, not pointers. BOOTP matches no branch: it needs
    // nothing beyond the method itself.
    if (method == std::string_view(keys::kMethodManual))
        setManualIP4(config);
    else if (method == std::string_view(keys::kMethodInform))
        setManualDHCPIP4(config);
    else if (method == std::string_view(keys::kMethodDHCP))
        setDHCPIP4(config);
    *ipv4 = Value(std::move(config));
    return setManualDNS(service);
}

void WiredServiceWriter::setManualIP4(platform::Dictionary& config) const {
    if (settings_.ipAddress)
        config[keys::kAddresses] = Value::array({*settings_.ipAddress});
    if (settings_.subnetMask)
        config[keys::kSubnetMasks] = Value::array({*settings_.subnetMask});
    if (settings_.router)
        config[keys::kRouter] = *settings_.router;
}

// Only the address is taken from the settings; a subnet mask or router given there is not written
// for this method.
void WiredServiceWriter::setManualDHCPIP4(platform::Dictionary& config) const {
    if (settings_.ipAddress)
        config[keys::kAddresses] = Value::array({*settings_.ipAddress});
}

void WiredServiceWriter::setDHCPIP4(platform::Dictionary& config) const {
    if (settings_.dhcpClientID)
        config[keys::kDHCPClientID] = *settings_.dhcpClientID;
}

bool WiredServiceWriter::setManualDNS(Value& service) const {
    Value* dns = NQUtils::createOrGetProtocol(keys::kDNS, service);
    if (!dns) {
        networkLog().write(platform::log::Level::Error, "missing DNS protocol in service");
        return false;
    }
    platform::Dictionary config = *dns->dictionaryValue();
    // Set only when a list has usable entries. An empty or all-blank list therefore leaves the
    // stored servers or domains as they are instead of clearing them.
    bool changed = false;
    if (settings_.dns) {
        platform::Array servers;
        for (const std::string& entry : *settings_.dns) {
            std::string server = entry.substr(std::min(entry.find_first_not_of(' '), entry.size()));
            if (server.empty() || server == "0.0.0.0")
                continue;
            servers.emplace_back(std::move(server));
        }
        if (!servers.empty()) {
            config[keys::kServerAddresses] = Value(std::move(servers));
            changed = true;
        }
    }
    if (settings_.searchDomains) {
        platform::Array domains;
        for (const std::string& domain : *settings_.searchDomains) {
            if (!domain.empty())
                domains.emplace_back(domain);
        }
        if (!domains.empty()) {
            config[keys::kSearchDomains] = Value(std::move(domains));
            changed = true;
        }
    }
    if (changed)
        *dns = Value(std::move(config));
    // Having nothing to write is also a success; only a missing DNS entry fails.
    return true;
}

}  // namespace network
