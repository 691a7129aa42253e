// The migration stand-in's operations for the progress client: acknowledging
// the finished request, removing abandoned backups, the hosted access point's
// password (a secret, only to the trusted callers the service serves), the
// pairing switch and the applications moved aside as incompatible.

#include "platform/migration/MigrationBusNames.h"
#include "platform/migration/MigrationStates.h"
#include "platform/services/migration/MigrationService.h"

#include <fmt/format.h>

namespace platform::services::migration {

using namespace platform::migration;
using ipc::CallContext;
using ipc::In;
using ipc::Out;
using ipc::Reply;

void MigrationService::registerProgressOperations() {
    interface_->on(kAcknowledgeCompletionMember, In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(engine_->acknowledgeCompletion()); });
    interface_->on(kRemoveAbandonedBackupsMember, In<>{}, Out<bool>{}, [this](const CallContext&, Reply<bool> reply) {
        // The stand-in keeps no backups of interrupted transfers: nothing is abandoned.
        log_.write(log::Level::Default, "No abandoned backups to remove");
        reply(true);
    });
    interface_->on(kAccessPointPasswordMember, In<>{}, Out<std::optional<Secret>>{},
                   [this](const CallContext&, Reply<std::optional<Secret>> reply) {
                       reply(engine_->accessPointPassword());
                   });
    interface_->on(kNewPairingEnabledMember, In<>{}, Out<bool>{},
                   [this](const CallContext&, Reply<bool> reply) { reply(sources_->newPairing()); });
    interface_->on(kIncompatibleApplicationsMember, In<>{}, Out<Value>{}, [this](const CallContext&, Reply<Value> reply) {
        Array applications;
        const Value state = engine_->state();
        const Value* request = state.find("RequestState");
        const bool ended = request && request->integerValue() &&
                           *request->integerValue() != static_cast<std::int64_t>(MigrationRequestState::None) &&
                           *request->integerValue() != static_cast<std::int64_t>(MigrationRequestState::Running);
        if (ended)
            for (const auto& name : sources_->hooks().quarantinedApplications)
                applications.push_back(Value::dictionary({{"Application Name", name}}));
        reply(Value(std::move(applications)));
    });
}

}  // namespace platform::services::migration
