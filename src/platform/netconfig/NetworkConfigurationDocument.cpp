#include "platform/netconfig/NetworkConfigurationDocument.h"

#include "platform/fs/Root.h"

namespace platform::netconfig {

std::filesystem::path configurationPath() {
    return platform::fs::underRoot("/var/lib/arvenel/services/network-configuration.plist");
}

Value defaultDocument(const Value& links) {
    Array services;
    if (const Array* list = links.arrayValue()) {
        for (const Value& link : *list) {
            const Value* device = link.find(kDeviceName);
            const Value* type = link.find(kType);
            if (!device || !device->stringValue() || !type || !type->stringValue())
                continue;
            services.push_back(Value::dictionary({
                {kServiceID, Value("service-" + *device->stringValue())},
                {kName, *device},
                {kEnabled, true},
                {kInterface, Value::dictionary({{kDeviceName, *device}, {kType, *type}})},
                {kIPv4, Value::dictionary({{kConfigMethod, kMethodDHCP}})},
            }));
        }
    }
    return Value::dictionary({
        {kCurrentSet, "automatic"},
        {kSets, Value::dictionary({{"automatic", Value::dictionary({{kName, "Automatic"},
                                                                   {kServices, Value(std::move(services))}})}})},
    });
}

}  // namespace platform::netconfig
