/*
 * Searches a configuration set's services by interface type and returns pointers into the caller's
 * own array, so edits reach the set. Both service searches rest on `interfaceInService`, which
 * follows the nested interfaces.
 */
#include "network/NQUtils.h"

#include "platform/netconfig/NetworkConfigurationDocument.h"

namespace network {

using platform::Value;
namespace keys = platform::netconfig;

std::vector<Value*> NQUtils::copyServicesInSet(platform::Array& services, std::string_view hardwareKey) {
    std::vector<Value*> found;
    for (Value& service : services) {
        if (interfaceInService(service, hardwareKey))
            found.push_back(&service);
    }
    return found;
}

Value* NQUtils::serviceInSet(platform::Array& services, std::string_view hardwareKey) {
    auto found = copyServicesInSet(services, hardwareKey);
    return found.empty() ? nullptr : found.front();
}

const Value* NQUtils::interfaceInService(const Value& service, std::string_view type) {
    // Walks from the outer interface inwards and stops at a level that is missing or no
    // dictionary; for a PPP interface over Ethernet, a search for "Ethernet" matches on the second
    // round.
    for (const Value* interface = service.find(keys::kInterface); interface && interface->dictionaryValue();
         interface = interface->find(keys::kInterface)) {
        const Value* kind = interface->find(keys::kType);
        if (kind && kind->stringValue() && *kind->stringValue() == type)
            return interface;
    }
    return nullptr;
}

Value* NQUtils::createOrGetProtocol(std::string_view type, Value& service) {
    platform::Dictionary* entries = service.dictionaryValue();
    if (!entries)
        return nullptr;
    // Indexing adds a missing entry; an existing dictionary is kept, anything else is replaced by
    // an empty one.
    Value& protocol = (*entries)[std::string(type)];
    if (!protocol.dictionaryValue())
        protocol = Value::dictionary();
    return &protocol;
}

}  // namespace network
