/*
 * Edits the current set inside the session's own copy of the document. Default services come from
 * a complete default document, of which only those for devices not yet in use are copied over.
 */
#include "platform/netconfig/NetworkConfigurationSession.h"

#include "platform/netconfig/NetworkConfigurationDocument.h"

#include <algorithm>

namespace platform::netconfig {
namespace {

const std::string* deviceOf(const Value& service) {
    const Value* interface = service.find(kInterface);
    const Value* device = interface ? interface->find(kDeviceName) : nullptr;
    return device ? device->stringValue() : nullptr;
}

}  // namespace

// The pointer leads into document_ itself, so it must not be kept once document_ is replaced.
Array* NetworkConfigurationSession::currentServices() {
    Dictionary* document = document_.dictionaryValue();
    if (!document)
        return nullptr;
    auto current = document->find(kCurrentSet);
    auto sets = document->find(kSets);
    if (current == document->end() || !current->second.stringValue() || sets == document->end() ||
        !sets->second.dictionaryValue())
        return nullptr;
    auto set = sets->second.dictionaryValue()->find(*current->second.stringValue());
    if (set == sets->second.dictionaryValue()->end() || !set->second.dictionaryValue())
        return nullptr;
    // A set whose services are absent or not an array gets an empty array here, so callers can
    // append at once.
    Value& services = (*set->second.dictionaryValue())[kServices];
    if (!services.arrayValue())
        services = Value::array();
    return services.arrayValue();
}

std::size_t NetworkConfigurationSession::establishDefaultServices(const Value& links) {
    Array* services = currentServices();
    const Array* list = links.arrayValue();
    if (!services || !list)
        return 0;
    Value fresh = defaultDocument(links);
    // Needs no null checks: defaultDocument() puts this set and its array in place even when no
    // link qualifies.
    const Value* freshSet = fresh.find(kSets)->find("automatic");
    std::size_t added = 0;
    for (const Value& service : *freshSet->find(kServices)->arrayValue()) {
        const std::string* device = deviceOf(service);
        // Searches the growing list, so a device listed twice in the links is added once. With en0
        // present and links en0 and en1, only en1 is added and the answer is 1.
        bool bound = std::any_of(services->begin(), services->end(), [&](const Value& existing) {
            const std::string* other = deviceOf(existing);
            return other && device && *other == *device;
        });
        if (!bound) {
            services->push_back(service);
            ++added;
        }
    }
    return added;
}

}  // namespace platform::netconfig
