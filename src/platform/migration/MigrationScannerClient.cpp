/*
 * Turns method calls into bus calls on one MigrationConnection and turns the replies back into
 * plain values. Operations answered with yes or no go through yesNo(), while attach(),
 * probeScheme() and createSystemForBackup() unpack an object reply themselves. A failed call is
 * folded into the same completion as an ordinary answer, so a caller cannot tell a refusal from a
 * lost framework by the result alone. Notices take a separate path, from the connection straight
 * to the listener.
 */
#include "platform/migration/MigrationScannerClient.h"

#include "platform/migration/MigrationScannerBusNames.h"

namespace platform::migration {

using ipc::Arguments;
using ipc::WireType;

std::shared_ptr<MigrationScannerClient> MigrationScannerClient::make(std::weak_ptr<MigrationScannerListener> listener,
                                                                     std::string busAddress) {
    // The handlers capture the weak listener and not the client, so the connection keeps neither
    // alive. The lock is taken anew for each event and holds the listener for the length of that
    // call.
    auto connection = MigrationConnection::make(std::move(busAddress), [listener](const Value& event) {
        if (auto target = listener.lock()) target->scannerEvent(event);
    });
    connection->setLostHandler([listener] {
        if (auto target = listener.lock()) target->scannerConnectionLost();
    });
    return std::make_shared<MigrationScannerClient>(Token{}, std::move(connection));
}

// The constructor has to be public for make_shared; the private Token type marks it as meant for
// make().
MigrationScannerClient::MigrationScannerClient(Token, std::shared_ptr<MigrationConnection> connection)
    : connection_(std::move(connection)) {}

void MigrationScannerClient::attach(std::function<void(Value)> done) {
    // A failure yields an empty array, so the caller can walk the result as a list in both cases.
    connection_->call(
        kScannerAttachMember, {}, {WireType::Object}, [done](Arguments reply) { done(std::get<Value>(reply.at(0))); },
        [done](const Error&) { done(Value(Array{})); });
}

void MigrationScannerClient::mount(const std::string& id, std::function<void(bool)> done) {
    yesNo(kMountSystemMember, {Value(id)}, std::move(done));
}

void MigrationScannerClient::mountWithCredentials(const std::string& id, Secret credentials,
                                                  std::function<void(bool)> done) {
    // Wrapped in an optional, the form in which MigrationUtilityClient also hands a secret to the
    // bus; here it always holds one.
    yesNo(kMountSystemWithCredentialsMember, {Value(id), std::optional<Secret>(std::move(credentials))}, std::move(done));
}

void MigrationScannerClient::unmount(const std::string& id, std::function<void(bool)> done) {
    yesNo(kUnmountSystemMember, {Value(id)}, std::move(done));
}

void MigrationScannerClient::setFinalSelection(const std::string& id, std::function<void(bool)> done) {
    yesNo(kSetFinalSelectionMember, {Value(id)}, std::move(done));
}

void MigrationScannerClient::addRemoteShare(const std::string& url, std::function<void(bool)> done) {
    yesNo(kAddRemoteShareMember, {Value(url)}, std::move(done));
}

void MigrationScannerClient::probeScheme(const std::string& host, std::function<void(std::string)> done) {
    connection_->call(
        kProbeSchemeMember, {Value(host)}, {WireType::Object},
        [done](Arguments reply) {
            // An answer that is not a string becomes "", the same result as a failed call or a
            // host without a scheme.
            const Value& scheme = std::get<Value>(reply.at(0));
            done(scheme.stringValue() ? *scheme.stringValue() : std::string());
        },
        [done](const Error&) { done({}); });
}

void MigrationScannerClient::createSystemForBackup(const Value& record, std::function<void(Value)> done) {
    connection_->call(
        kCreateSystemForBackupMember, {record}, {WireType::Object},
        [done](Arguments reply) { done(std::get<Value>(reply.at(0))); }, [done](const Error&) { done(Value::dictionary()); });
}

void MigrationScannerClient::advertiseToNearbyDevices(std::function<void(bool)> done) {
    yesNo(kAdvertiseToNearbyDevicesMember, {}, std::move(done));
}

// The reply type requested here must stay in step with the std::get below, which throws if the
// argument holds another type.
void MigrationScannerClient::yesNo(const char* member, Arguments arguments, std::function<void(bool)> done) {
    connection_->call(
        member, std::move(arguments), {WireType::Bool}, [done](Arguments reply) { done(std::get<bool>(reply.at(0))); },
        [done](const Error&) { done(false); });
}

}  // namespace platform::migration
