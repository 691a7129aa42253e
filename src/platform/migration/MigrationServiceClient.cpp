/*
 * Sends the transfer operations over one MigrationConnection and reduces each reply to the value
 * its completion takes. Calls that answer a single object share valueReply(); sizing, capacity and
 * submission unpack their own replies because they carry an error or a number. Failure defaults
 * differ by operation: where the completion takes an Error the cause is passed on, elsewhere it is
 * dropped for an empty value, 0 or false. Events and the loss of the connection bypass the
 * completions and go to the listener, if it still exists.
 */
#include "platform/migration/MigrationServiceClient.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationBusNames.h"

namespace platform::migration {

using ipc::Arguments;
using ipc::WireType;

namespace {

// Fits only calls whose first reply type is WireType::Object, since std::get throws on another
// type.
std::function<void(Arguments)> valueReply(std::function<void(Value)> done) {
    return [done](Arguments reply) { done(std::get<Value>(reply.at(0))); };
}

}  // namespace

std::shared_ptr<MigrationServiceClient> MigrationServiceClient::make(std::weak_ptr<MigrationEventListener> listener,
                                                                     std::string busAddress) {
    // Captures the weak listener alone. With the default, empty listener the lock yields null and
    // events are dropped, which is how shared() runs.
    auto connection = MigrationConnection::make(std::move(busAddress), [listener](const Value& event) {
        if (auto target = listener.lock()) target->migrationEvent(event);
    });
    connection->setLostHandler([listener] {
        if (auto target = listener.lock()) target->migrationConnectionLost();
    });
    return std::make_shared<MigrationServiceClient>(Token{}, std::move(connection));
}

std::shared_ptr<MigrationServiceClient> MigrationServiceClient::shared() {
    // A function-local static is initialised once even when several threads arrive together, and
    // its shared_ptr keeps the client until the process exits.
    static const std::shared_ptr<MigrationServiceClient> client = make();
    return client;
}

MigrationServiceClient::MigrationServiceClient(Token, std::shared_ptr<MigrationConnection> connection)
    : connection_(std::move(connection)) {}

void MigrationServiceClient::systems(std::function<void(Value)> done) {
    // Fails to an empty array, not the empty Value() of progressState() and attach(), so the
    // result can still be walked as a list.
    connection_->call(kSystemsMember, {}, {WireType::Object}, valueReply(done),
                      [done](const Error&) { done(Value(Array{})); });
}

void MigrationServiceClient::sizeSystem(const std::string& name,
                                        std::function<void(std::optional<Value>, std::optional<Error>)> done) {
    connection_->call(
        kSizeSystemMember, {Value(name)}, {WireType::Object, WireType::Error},
        [done](Arguments reply) {
            // The reply carries both a value and an optional error. The error is looked at first,
            // and the value is passed on only without one, so the completion gets exactly one of
            // the two.
            auto error = std::get<std::optional<Error>>(reply.at(1));
            if (error) return done(std::nullopt, std::move(error));
            done(std::get<Value>(reply.at(0)), std::nullopt);
        },
        [done](const Error& error) { done(std::nullopt, error); });
}

void MigrationServiceClient::capacity(std::function<void(std::int64_t)> done) {
    connection_->call(
        kCapacityMember, {}, {WireType::Object},
        [done](Arguments reply) {
            // A missing "FreeBytes", or one that wholeNumber() does not accept, becomes 0. A
            // failed call gives 0 too, so 0 does not prove that the disk is full.
            const Value* bytes = std::get<Value>(reply.at(0)).find("FreeBytes");
            done(bytes ? wholeNumber(*bytes).value_or(0) : 0);
        },
        [done](const Error&) { done(0); });
}

void MigrationServiceClient::submitRequest(const Value& request, std::function<void(std::optional<Error>)> done) {
    connection_->call(
        kSubmitRequestMember, {request}, {WireType::Error},
        [done](Arguments reply) { done(std::get<std::optional<Error>>(reply.at(0))); },
        [done](const Error& error) { done(error); });
}

void MigrationServiceClient::cancel(std::function<void(bool)> done) {
    connection_->call(
        kCancelMember, {}, {WireType::Bool}, [done](Arguments reply) { done(std::get<bool>(reply.at(0))); },
        [done](const Error&) { done(false); });
}

void MigrationServiceClient::progressState(std::function<void(Value)> done) {
    connection_->call(kProgressStateMember, {}, {WireType::Object}, valueReply(done),
                      [done](const Error&) { done(Value()); });
}

void MigrationServiceClient::attach(std::function<void(Value)> done) {
    connection_->call(kAttachMember, {}, {WireType::Object}, valueReply(done), [done](const Error&) { done(Value()); });
}

}  // namespace platform::migration
