/*
 * Forwards the utility operations over a connection of its own, made without an event handler
 * because nothing here listens for notices. Content protection answers a dictionary, and the other
 * operations share yesNo(), where false stands for a refusal as well as for a failed call.
 */
#include "platform/migration/MigrationUtilityClient.h"

#include "platform/migration/MigrationBusNames.h"

namespace platform::migration {

using ipc::Arguments;
using ipc::WireType;

MigrationUtilityClient::MigrationUtilityClient(std::string busAddress)
    : connection_(MigrationConnection::make(std::move(busAddress))) {}

void MigrationUtilityClient::contentProtection(std::function<void(Value)> done) {
    connection_->call(
        kContentProtectionMember, {}, {WireType::Object}, [done](Arguments reply) { done(std::get<Value>(reply.at(0))); },
        [done](const Error&) { done(Value(Dictionary{})); });
}

void MigrationUtilityClient::unlockKeyBag(std::optional<Secret> password, std::uint32_t uid,
                                          std::function<void(bool)> done) {
    // A missing password is still sent, as an empty optional, and the decision is left to the
    // framework. The uid travels second, after the secret.
    yesNo(kUnlockKeyBagMember, {std::move(password), uid}, std::move(done));
}

void MigrationUtilityClient::lockKeyBag(std::uint32_t uid, std::function<void(bool)> done) {
    yesNo(kLockKeyBagMember, {uid}, std::move(done));
}

void MigrationUtilityClient::prepareForRestart(std::function<void(bool)> done) {
    yesNo(kPrepareForRestartMember, {}, std::move(done));
}

void MigrationUtilityClient::yesNo(const std::string& member, Arguments arguments, std::function<void(bool)> done) {
    connection_->call(
        member, std::move(arguments), {WireType::Bool}, [done](Arguments reply) { done(std::get<bool>(reply.at(0))); },
        [done](const Error&) { done(false); });
}

}  // namespace platform::migration
