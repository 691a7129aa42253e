/*
 * Presents the Wi-Fi service's bus members as plain blocking methods. Each request goes through
 * answer, which uses call to wait for the outcome and turns a failed call into a log line and,
 * where the method wants it, an error; the method then unpacks the reply by position. A refusal by
 * the service is different: it arrives inside a reply that did come. The one handler for SSID
 * changes is shared between threads under a mutex, and is run after a join or restore that
 * succeeded through this object.
 */
#include "platform/wifi/WiFiServiceClient.h"

#include "platform/ipc/SecretDictionary.h"
#include "platform/services/platformd/client/PlatformServiceClient.h"
#include "platform/wifi/WiFiBusNames.h"

#include <fmt/format.h>

#include <future>

namespace platform::wifi {

using ipc::Arguments;
using ipc::WireType;

namespace {

// Whatever went wrong on the bus, callers see the one code kErrorServiceUnavailable; the cause
// survives only as its description text.
Error unavailable(const Error& cause) {
    return Error(kWiFiErrorDomain, kErrorServiceUnavailable,
                 Value::dictionary({{kErrorLocalizedDescriptionKey, Value(cause.description())}}));
}

// The index and type must agree with the replyTypes given for the call, since at and get throw
// otherwise. The reference points into the reply, which has to outlive it.
const Value& valueAt(const Arguments& reply, std::size_t index) { return std::get<Value>(reply.at(index)); }

std::optional<Error> errorAt(const Arguments& reply, std::size_t index) {
    return std::get<std::optional<Error>>(reply.at(index));
}

}  // namespace

WiFiServiceClient::WiFiServiceClient(std::string busAddress)
    : client_(std::make_unique<platform::platformd::PlatformServiceClient>(kWiFiInterfaceName, std::move(busAddress))) {}

WiFiServiceClient::~WiFiServiceClient() = default;

// Turns the client's callbacks into a return value. The calling thread blocks in get(), so the
// answer must not depend on that thread being free to deliver it.
WiFiServiceClient::Outcome WiFiServiceClient::call(const char* member, Arguments arguments,
                                                   std::vector<WireType> replyTypes) {
    // The client answers exactly once, within its bound.
    auto outcome = std::make_shared<std::promise<Outcome>>();
    auto future = outcome->get_future();
    // Both callbacks share ownership of the promise, which keeps it alive until set_value has
    // finished, even if get() has already returned here. A second answer would make set_value
    // throw.
    client_->call(
        member, std::move(arguments), std::move(replyTypes),
        [outcome](Arguments reply) { outcome->set_value(std::move(reply)); },
        [outcome](const Error& error) { outcome->set_value(error); });
    return future.get();
}

// Gives the reply, or nothing when the call itself failed. `error` may be null and is written only
// on failure, so callers must look at the result before reading it.
std::optional<Arguments> WiFiServiceClient::answer(const char* member, Arguments arguments,
                                                   std::vector<WireType> replyTypes, Error* error) {
    Outcome outcome = call(member, std::move(arguments), std::move(replyTypes));
    if (auto* reply = std::get_if<Arguments>(&outcome)) return std::move(*reply);
    const Error& failure = std::get<Error>(outcome);
    // Only the member and the failure's text are logged, not the arguments, which for a join hold
    // passwords.
    log_.write(platform::log::Level::Error, fmt::format("The Wi-Fi service did not answer {}: {}", member, failure.description()));
    if (error) *error = unavailable(failure);
    return std::nullopt;
}

// The handler is copied under the lock and run after its release, so it may itself call
// monitorSSIDChanges, which takes the same mutex. It runs on the thread that made the join or
// restore, before that method returns.
void WiFiServiceClient::noteSSIDChange(const std::string& interfaceName) {
    SSIDChangeHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = ssidChanged_;
    }
    if (handler) handler(interfaceName);
}

// No hardware and no answer both give an empty list; entries that are not strings are skipped.
std::vector<std::string> WiFiServiceClient::interfaceNames() {
    std::vector<std::string> names;
    auto reply = answer(kInterfaceNamesMember, {}, {WireType::Object});
    if (!reply || !valueAt(*reply, 0).arrayValue()) return names;
    for (const Value& name : *valueAt(*reply, 0).arrayValue()) {
        if (name.stringValue()) names.push_back(*name.stringValue());
    }
    return names;
}

// False means either off or unanswered; testing reply first also keeps at(0) from touching a reply
// that never came.
bool WiFiServiceClient::powerOn(const std::string& interfaceName) {
    auto reply = answer(kPowerOnMember, {Value(interfaceName)}, {WireType::Bool});
    return reply && std::get<bool>(reply->at(0));
}

// The error has two sources: `error`, filled by answer when no reply came, or the service's own
// verdict in the reply, which is empty on success.
std::optional<Error> WiFiServiceClient::setPower(const std::string& interfaceName, bool on) {
    Error error;
    auto reply = answer(kSetPowerMember, {Value(interfaceName), on}, {WireType::Error}, &error);
    return reply ? errorAt(*reply, 0) : std::optional<Error>(error);
}

std::optional<Error> WiFiServiceClient::stopHostAPMode(const std::string& interfaceName) {
    Error error;
    auto reply = answer(kStopHostAPModeMember, {Value(interfaceName)}, {WireType::Error}, &error);
    return reply ? errorAt(*reply, 0) : std::optional<Error>(error);
}

ScanResult WiFiServiceClient::scan(const std::string& interfaceName, const std::optional<std::string>& ssid) {
    ScanResult result;
    Error error;
    // Without an ssid a null Value takes its place, because the member expects two arguments
    // either way.
    auto reply = answer(kScanMember, {Value(interfaceName), ssid ? Value(*ssid) : Value()},
                        {WireType::Object, WireType::Error}, &error);
    if (!reply) {
        result.error = error;
        return result;
    }
    if (const Array* networks = valueAt(*reply, 0).arrayValue()) {
        for (const Value& value : *networks) {
            // Values that fromValue rejects, such as a dictionary with no name in either form, are
            // dropped without failing the scan.
            if (auto network = WiFiNetwork::fromValue(value)) result.networks.push_back(std::move(*network));
        }
    }
    // The service's error is kept beside the networks, so a result may hold both.
    result.error = errorAt(*reply, 1);
    return result;
}

// Nothing stands for no network, an unreadable one, or no answer.
std::optional<WiFiNetwork> WiFiServiceClient::currentNetwork(const std::string& interfaceName) {
    auto reply = answer(kCurrentNetworkMember, {Value(interfaceName)}, {WireType::Object});
    return reply ? WiFiNetwork::fromValue(valueAt(*reply, 0)) : std::nullopt;
}

std::optional<WiFiNetwork> WiFiServiceClient::lastJoinedNetwork(const std::string& interfaceName) {
    auto reply = answer(kLastJoinedNetworkMember, {Value(interfaceName)}, {WireType::Object});
    return reply ? WiFiNetwork::fromValue(valueAt(*reply, 0)) : std::nullopt;
}

// Passwords enter the dictionary through setSecret and everything else through setValue; keep new
// secret entries on the same path.
std::optional<Error> WiFiServiceClient::join(const std::string& interfaceName, const JoinRequest& request) {
    ipc::SecretDictionary dictionary;
    dictionary.setValue("Network", request.network.toValue());
    dictionary.setValue("Remember", Value(request.remember));
    // An empty personal password is left out altogether, as for an open network, while the
    // enterprise one is sent whenever credentials are given.
    if (!request.password.empty()) dictionary.setSecret(kJoinPasswordKey, request.password);
    if (request.enterprise) {
        dictionary.setValue("Username", Value(request.enterprise->username));
        dictionary.setValue("TrustServerCertificate", Value(request.enterprise->trustServerCertificate));
        dictionary.setSecret(kJoinEnterprisePasswordKey, request.enterprise->password);
    }
    Error error;
    auto reply = answer(kJoinMember, {Value(interfaceName), std::move(dictionary)}, {WireType::Error}, &error);
    if (!reply) return error;
    auto refused = errorAt(*reply, 0);
    // Only an accepted join is announced, and the handler has finished by the time the caller sees
    // success.
    if (!refused) noteSSIDChange(interfaceName);
    return refused;
}

bool WiFiServiceClient::networkIsCaptive(const std::string& interfaceName) {
    auto reply = answer(kNetworkIsCaptiveMember, {Value(interfaceName)}, {WireType::Bool});
    return reply && std::get<bool>(reply->at(0));
}

bool WiFiServiceClient::captiveLoginIsRunning() {
    auto reply = answer(kCaptiveLoginIsRunningMember, {}, {WireType::Bool});
    return reply && std::get<bool>(reply->at(0));
}

// Status 0 comes only with a password. No answer gives -3901, a non-zero status from the service
// passes through unchanged, and status 0 without a password becomes -3940.
StoredPassword WiFiServiceClient::storedPassword(const Data& ssid) {
    auto reply = answer(kStoredPasswordMember, {Value(ssid)}, {WireType::Int32, WireType::SecretString});
    if (!reply) return {static_cast<int>(kErrorServiceUnavailable), {}};
    const auto status = std::get<std::int32_t>(reply->at(0));
    auto& password = std::get<std::optional<Secret>>(reply->at(1));
    if (status != 0 || !password) return {status != 0 ? status : static_cast<int>(kErrorNotFound), {}};
    return {0, std::move(*password)};
}

StoredEnterpriseCredentials WiFiServiceClient::storedEnterpriseCredentials(const Data& ssid) {
    auto reply = answer(kStoredEnterpriseCredentialsMember, {Value(ssid)},
                        {WireType::Int32, WireType::Object, WireType::SecretString});
    if (!reply) return {static_cast<int>(kErrorServiceUnavailable), {}, {}};
    const auto status = std::get<std::int32_t>(reply->at(0));
    const Value& username = valueAt(*reply, 1);
    auto& password = std::get<std::optional<Secret>>(reply->at(2));
    // All or nothing: status 0 with a password but no user name gives -3940 and empty fields,
    // never half a set of credentials.
    if (status != 0 || !username.stringValue() || !password)
        return {status != 0 ? status : static_cast<int>(kErrorNotFound), {}, {}};
    return {0, *username.stringValue(), std::move(*password)};
}

// Null covers both no exceptions and no answer.
Value WiFiServiceClient::trustExceptions(const std::string& domain, const std::string& ssid) {
    auto reply = answer(kTrustExceptionsMember, {Value(domain), Value(ssid)}, {WireType::Object});
    return reply ? valueAt(*reply, 0) : Value();
}

SavedJoinConfiguration WiFiServiceClient::saveJoinConfiguration(const std::string& interfaceName) {
    Error error;
    auto reply = answer(kSaveJoinConfigurationMember, {Value(interfaceName)}, {WireType::Object, WireType::Error}, &error);
    if (!reply) return {error, {}};
    // The refusal is checked before the identifier, so the service's own error is the one
    // reported.
    if (auto refused = errorAt(*reply, 1)) return {refused, {}};
    const std::string* identifier = valueAt(*reply, 0).stringValue();
    // A reply with neither error nor string identifier is turned into an error, which keeps the
    // rule that no error means the identifier was received.
    if (!identifier) return {Error(kWiFiErrorDomain, kErrorInvalidArgument), {}};
    return {std::nullopt, *identifier};
}

std::optional<Error> WiFiServiceClient::restoreJoinConfiguration(const std::string& interfaceName,
                                                                 const std::string& identifier) {
    Error error;
    auto reply = answer(kRestoreJoinConfigurationMember, {Value(interfaceName), Value(identifier)}, {WireType::Error},
                        &error);
    if (!reply) return error;
    auto refused = errorAt(*reply, 0);
    // A restore may put the interface on another network, so it is announced like a join; the
    // SSIDs before and after are not compared.
    if (!refused) noteSSIDChange(interfaceName);
    return refused;
}

std::optional<Error> WiFiServiceClient::obtainWiFiRight() {
    Error error;
    auto reply = answer(kObtainWiFiRightMember, {}, {WireType::Error}, &error);
    return reply ? errorAt(*reply, 0) : std::optional<Error>(error);
}

// There is room for one handler: a later call replaces the earlier one, and an empty handler ends
// delivery. The service is not asked, so this does not wait for the bus.
std::optional<Error> WiFiServiceClient::monitorSSIDChanges(SSIDChangeHandler handler) {
    std::lock_guard lock(mutex_);
    ssidChanged_ = std::move(handler);
    return std::nullopt;
}

}  // namespace platform::wifi
