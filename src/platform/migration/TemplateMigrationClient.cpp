/*
 * Makes a single call over its own connection, without an event handler, and reports the outcome
 * as one bool; false may mean the framework declined or the call itself failed.
 */
#include "platform/migration/TemplateMigrationClient.h"

#include "platform/migration/MigrationBusNames.h"

namespace platform::migration {

TemplateMigrationClient::TemplateMigrationClient(std::string busAddress)
    : connection_(MigrationConnection::make(std::move(busAddress))) {}

void TemplateMigrationClient::prepareShoveAndTemplateMigration(std::function<void(bool prepared)> done) {
    connection_->call(
        kPrepareShoveAndTemplateMigrationMember, {}, {ipc::WireType::Bool},
        [done](ipc::Arguments reply) { done(std::get<bool>(reply.at(0))); }, [done](const Error&) { done(false); });
}

}  // namespace platform::migration
