/*
 * Reads the network property list once in open() and answers queries from that in-memory value, so
 * a session never sees later changes to the file. Top-level lookups go through entity(), which
 * replaces an absent or mistyped entry with an empty container. The finer queries build on those
 * results and can search or iterate them without checking the container first.
 */
#include "platform/netstate/DynamicNetworkState.h"

#include "platform/fs/PropertyListFile.h"
#include "platform/reachability/ReachabilityTarget.h"

namespace platform::netstate {

std::unique_ptr<DynamicNetworkState> DynamicNetworkState::open(std::string_view) {
    platform::fs::PropertyListReadStatus status{};
    auto state = platform::fs::readPropertyListFile(platform::reachability::networkStatePath(),
                                                    {false, Value::Type::Dictionary}, &status);
    // Tested before `state`, so a missing file gives a session over an empty dictionary; other
    // failures to read give null.
    if (status == platform::fs::PropertyListReadStatus::Missing)
        return std::make_unique<DynamicNetworkState>(Value::dictionary());
    if (!state)
        return nullptr;
    return std::make_unique<DynamicNetworkState>(std::move(*state));
}

Value DynamicNetworkState::entity(const char* key, Value fallback) const {
    const Value* value = state_.find(key);
    // The fallback also names the expected type: a "Links" entry stored as a string comes back as
    // the empty array.
    return value && value->type() == fallback.type() ? *value : fallback;
}

Value DynamicNetworkState::globalIPv4() const { return entity("GlobalIPv4", Value::dictionary()); }

Value DynamicNetworkState::globalDNS() const { return entity("GlobalDNS", Value::dictionary()); }

Value DynamicNetworkState::links() const { return entity("Links", Value::array()); }

Value DynamicNetworkState::serviceState(std::string_view serviceID) const {
    Value services = entity("Services", Value::dictionary());
    const Value* service = services.find(serviceID);
    return service && service->dictionaryValue() ? *service : Value::dictionary();
}

std::optional<std::string> DynamicNetworkState::serviceConfigMethod(std::string_view serviceID) const {
    // An unknown service gives an empty dictionary here, so the lookup below finds nothing and the
    // answer is nullopt.
    const Value service = serviceState(serviceID);  // held: find() points into it
    const Value* method = service.find("ConfigMethod");
    if (!method || !method->stringValue())
        return std::nullopt;
    return *method->stringValue();
}

bool DynamicNetworkState::linkIsActive(std::string_view deviceName) const {
    const Value all = links();
    // The dereference relies on links() returning an array even when the file has none.
    for (const Value& link : *all.arrayValue()) {
        const Value* name = link.find("DeviceName");
        if (name && name->stringValue() && *name->stringValue() == deviceName) {
            const Value* active = link.find("Active");
            // The first link with the name decides. A missing or non-boolean "Active" counts as
            // down.
            return active && active->isBool() && *active->boolValue();
        }
    }
    return false;
}

}  // namespace platform::netstate
