/*
 * Locates the stored configuration and builds the document that takes its place when there is
 * none. Links of the live state become services only when their type can be translated and the
 * validator accepts their device name.
 */
#include "platform/netconfig/NetworkConfigurationDocument.h"

#include "platform/fs/Root.h"
#include "platform/netconfig/NetworkConfigurationValidator.h"

namespace platform::netconfig {

std::filesystem::path configurationPath() {
    return platform::fs::underRoot("/var/lib/arvenel/services/network-configuration.plist");
}

// The modem kinds are translated first, since the validator's list holds "Modem" but neither of
// them; other types pass unchanged if listed.
std::optional<std::string> interfaceTypeForLinkType(std::string_view linkType) {
    if (linkType == "SerialModem" || linkType == "USBModem")
        return std::string("Modem");
    if (NetworkConfigurationValidator::isInterfaceType(linkType))
        return std::string(linkType);
    return std::nullopt;
}

Value defaultDocument(const Value& links) {
    Array services;
    // Links that are not an array leave the set with no services, yet the set itself is still
    // made.
    if (const Array* list = links.arrayValue()) {
        for (const Value& link : *list) {
            const Value* device = link.find(kDeviceName);
            const Value* linkType = link.find(kType);
            if (!device || !device->stringValue() || !linkType || !linkType->stringValue())
                continue;
            const auto type = interfaceTypeForLinkType(*linkType->stringValue());
            if (!type || !NetworkConfigurationValidator::isDeviceName(*device->stringValue()))
                continue;
            // Device "en0" gives "service-en0". The prefix adds 8 bytes to at most 15, well within
            // the validator's 64 for identifiers.
            services.push_back(Value::dictionary({
                {kServiceID, Value("service-" + *device->stringValue())},
                {kName, *device},
                {kEnabled, true},
                {kInterface, Value::dictionary({{kDeviceName, *device}, {kType, *type}})},
                {kIPv4, Value::dictionary({{kConfigMethod, kMethodDHCP}})},
            }));
        }
    }
    // The current set's value must match a key under Sets, and establishDefaultServices() looks up
    // the same "automatic".
    return Value::dictionary({
        {kCurrentSet, "automatic"},
        {kSets, Value::dictionary({{"automatic", Value::dictionary({{kName, "Automatic"},
                                                                   {kServices, Value(std::move(services))}})}})},
    });
}

}  // namespace platform::netconfig
