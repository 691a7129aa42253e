#include "platform/services/platformd/WiFiInterface.h"

#include "platform/foundation/UUID.h"

#include <algorithm>
#include <cctype>

namespace platform::services::platformd {

using platform::ipc::CallContext;
using platform::ipc::In;
using platform::ipc::Out;
using platform::ipc::Reply;
using platform::ipc::SecretDictionary;
using namespace platform::wifi;

namespace {

// Both limits are inclusive and count bytes: a name of 15 bytes passes, one of 16 is refused.
constexpr std::size_t kLongestInterfaceName = 15;
constexpr std::size_t kLongestSSID = 32;

// A template because Reply has a different type for different members. It returns void, so a
// handler can refuse and leave in a single return statement.
template <typename R>
void refuse(const R& reply, const char* what) {
    reply.fail(kWiFiInvalidArgumentError, std::string("Refused ") + what);
}

Value networkOrNull(const std::optional<WiFiNetwork>& network) { return network ? network->toValue() : Value(); }

Value networksValue(const std::vector<WiFiNetwork>& networks) {
    Value list = Value::array();
    for (const WiFiNetwork& network : networks) list.push_back(network.toValue());
    return list;
}

// The fallback stands in only for an absent key; a key that is present is judged by its truth
// value, whatever the fallback says.
bool flag(const SecretDictionary& request, const char* key, bool fallback) {
    const Value* value = request.value(key);
    return value ? value->truthValue() : fallback;
}

}  // namespace

std::optional<std::string> WiFiInterface::interfaceNameFrom(const Value& value) {
    const std::string* name = value.stringValue();
    if (!name || name->empty() || name->size() > kLongestInterfaceName) return std::nullopt;
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    const bool plain = std::all_of(name->begin(), name->end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
    return plain ? std::optional<std::string>(*name) : std::nullopt;
}

// Accepts raw bytes as they are, or text converted by ssidBytes. The length is tested after the
// conversion, so the limit applies to the resulting bytes and not to the characters of the text.
// An empty SSID is refused in either form.
std::optional<Data> WiFiInterface::ssidFrom(const Value& value) {
    Data ssid;
    if (const Data* bytes = value.dataValue()) ssid = *bytes;
    else if (const std::string* text = value.stringValue()) ssid = ssidBytes(*text);
    else return std::nullopt;
    if (ssid.empty() || ssid.size() > kLongestSSID) return std::nullopt;
    return ssid;
}

// The handlers capture this, so no call may be dispatched once this object is gone, even though
// exported() shares ownership of the interface and can keep it alive longer.
WiFiInterface::WiFiInterface()
    : standIn_(std::make_unique<WiFiStandIn>()),
      interface_(std::make_shared<platform::ipc::ExportedInterface>(kInterfaceName)) {
    addQueries();
    addJoins();
    addStore();
}

void WiFiInterface::addQueries() {
    interface_->on("interfaceNames", In<>{}, Out<Value>{}, [this](const CallContext&, Reply<Value> reply) {
        Value names = Value::array();
        for (const std::string& name : standIn_->interfaceNames()) names.push_back(Value(name));
        reply(std::move(names));
    });
    interface_->on("powerOn:", In<Value>{}, Out<bool>{}, [this](const CallContext&, Value name, Reply<bool> reply) {
        auto interfaceName = interfaceNameFrom(name);
        if (!interfaceName) return refuse(reply, "an interface name");
        reply(standIn_->powerOn(*interfaceName));
    });
    interface_->on("setPower:on:", In<Value, bool>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Value name, bool on, Reply<std::optional<Error>> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       reply(standIn_->setPower(*interfaceName, on));
                   });
    interface_->on("stopHostAPMode:", In<Value>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Value name, Reply<std::optional<Error>> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       reply(standIn_->stopHostAPMode(*interfaceName));
                   });
    interface_->on("scan:ssid:", In<Value, Value>{}, Out<Value, std::optional<Error>>{},
                   [this](const CallContext&, Value name, Value ssid, Reply<Value, std::optional<Error>> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       std::optional<std::string> only;
                       // Null means no SSID filter and leaves `only` unset. An empty string or
                       // empty data is not the same thing: ssidFrom refuses it.
                       if (!ssid.isNull()) {
                           auto bytes = ssidFrom(ssid);
                           if (!bytes) return refuse(reply, "an SSID");
                           // Built from the iterator pair, so a zero byte inside the SSID is kept
                           // instead of ending the string.
                           only = std::string(bytes->begin(), bytes->end());
                       }
                       auto scanned = standIn_->scan(*interfaceName, only);
                       // The networks go out next to the error, even when there is one; the list
                       // is not blanked on failure.
                       reply(networksValue(scanned.networks), scanned.error);
                   });
    interface_->on("currentNetwork:", In<Value>{}, Out<Value>{}, [this](const CallContext&, Value name, Reply<Value> reply) {
        auto interfaceName = interfaceNameFrom(name);
        if (!interfaceName) return refuse(reply, "an interface name");
        // Having no current network is an ordinary answer, a null value, and not an error.
        reply(networkOrNull(standIn_->currentNetwork(*interfaceName)));
    });
    interface_->on("lastJoinedNetwork:", In<Value>{}, Out<Value>{},
                   [this](const CallContext&, Value name, Reply<Value> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       reply(networkOrNull(standIn_->lastJoinedNetwork(*interfaceName)));
                   });
    interface_->on("networkIsCaptive:", In<Value>{}, Out<bool>{}, [this](const CallContext&, Value name, Reply<bool> reply) {
        auto interfaceName = interfaceNameFrom(name);
        if (!interfaceName) return refuse(reply, "an interface name");
        reply(standIn_->networkIsCaptive(*interfaceName));
    });
    interface_->on("captiveLoginIsRunning", In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(standIn_->captiveLoginIsRunning()); });
    interface_->on("obtainWiFiRight", In<>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Reply<std::optional<Error>> reply) { reply(standIn_->obtainWiFiRight()); });
}

void WiFiInterface::addJoins() {
    // The list after the handler names the request's secret keys. They are the two that the
    // handler reads with request.secret(), so a new password key has to be added in both places.
    interface_->on(
        "join:request:", In<Value, SecretDictionary>{}, Out<std::optional<Error>>{},
        [this](const CallContext&, Value name, SecretDictionary request, Reply<std::optional<Error>> reply) {
            auto interfaceName = interfaceNameFrom(name);
            if (!interfaceName) return refuse(reply, "an interface name");
            const Value* networkValue = request.value("Network");
            auto network = networkValue ? WiFiNetwork::fromValue(*networkValue) : std::nullopt;
            // A missing "Network" and one that does not parse both end here. The SSID inside the
            // dictionary has not been checked yet, so it goes through ssidFrom too; only the
            // verdict is used, and the join keeps the network as it was parsed.
            if (!network || !ssidFrom(Value(network->ssid))) return refuse(reply, "a network");
            JoinRequest join;
            join.network = *network;
            // Remembering is the default when the key is absent, whereas trusting the server
            // certificate, further down, has to be asked for.
            join.remember = flag(request, "Remember", true);
            if (const Secret* password = request.secret(kJoinPasswordKey)) join.password = *password;
            if (network->isEnterprise()) {
                const Value* username = request.value("Username");
                const Secret* password = request.secret(kJoinEnterprisePasswordKey);
                if (!username || !username->stringValue()) return refuse(reply, "an 802.1X user name");
                join.enterprise = EnterpriseCredentials{*username->stringValue(), password ? *password : Secret(),
                                                        flag(request, "TrustServerCertificate", false)};
            }
            reply(standIn_->join(*interfaceName, join));
        },
        {kJoinPasswordKey, kJoinEnterprisePasswordKey});
    interface_->on("saveJoinConfiguration:", In<Value>{}, Out<Value, std::optional<Error>>{},
                   [this](const CallContext&, Value name, Reply<Value, std::optional<Error>> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       auto saved = standIn_->saveJoinConfiguration(*interfaceName);
                       // On failure the identifier is replaced by null, so the caller gets either
                       // an identifier or an error, never both.
                       reply(saved.error ? Value() : Value(saved.identifier), saved.error);
                   });
    interface_->on("restoreJoinConfiguration:identifier:", In<Value, Value>{}, Out<std::optional<Error>>{},
                   [this](const CallContext&, Value name, Value identifier, Reply<std::optional<Error>> reply) {
                       auto interfaceName = interfaceNameFrom(name);
                       if (!interfaceName) return refuse(reply, "an interface name");
                       if (!identifier.stringValue() || !UUID::fromString(*identifier.stringValue()))
                           return refuse(reply, "an identifier");
                       reply(standIn_->restoreJoinConfiguration(*interfaceName, *identifier.stringValue()));
                   });
}

void WiFiInterface::addStore() {
    interface_->on("storedPassword:", In<Value>{}, Out<std::int32_t, std::optional<Secret>>{},
                   [this](const CallContext&, Value ssid, Reply<std::int32_t, std::optional<Secret>> reply) {
                       auto bytes = ssidFrom(ssid);
                       if (!bytes) return refuse(reply, "an SSID");
                       auto stored = standIn_->storedPassword(*bytes);
                       // The password leaves only with status 0. Any other status is still a
                       // normal reply, with the secret absent, so the caller must look at the
                       // status first.
                       reply(stored.status, stored.status == 0 ? std::optional<Secret>(stored.password) : std::nullopt);
                   });
    interface_->on("storedEnterpriseCredentials:", In<Value>{}, Out<std::int32_t, Value, std::optional<Secret>>{},
                   [this](const CallContext&, Value ssid, Reply<std::int32_t, Value, std::optional<Secret>> reply) {
                       auto bytes = ssidFrom(ssid);
                       if (!bytes) return refuse(reply, "an SSID");
                       auto stored = standIn_->storedEnterpriseCredentials(*bytes);
                       // Returning here keeps both the user name and the password out of a reply
                       // whose status is not 0.
                       if (stored.status != 0) return reply(stored.status, Value(), std::nullopt);
                       reply(0, Value(stored.username), stored.password);
                   });
    interface_->on("trustExceptions:ssid:", In<Value, Value>{}, Out<Value>{},
                   [this](const CallContext&, Value domain, Value ssid, Reply<Value> reply) {
                       auto bytes = ssidFrom(ssid);
                       // The domain only has to be a string; its content is not checked, and an
                       // empty one passes.
                       if (!domain.stringValue() || !bytes) return refuse(reply, "a domain or SSID");
                       reply(standIn_->trustExceptions(*domain.stringValue(), std::string(bytes->begin(), bytes->end())));
                   });
}

}  // namespace platform::services::platformd
