/*
 * Translates the migration framework's progress state into the numbers the hub works with. Current
 * values, request state and copied users each ask the service client afresh, and the first two
 * share one conversion, so they read a given state alike. The remaining progress calls go to a
 * second client, whose answers are passed on unconverted.
 */
#include "migration/hub/MigrationFrameworkProgressClient.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationStates.h"

namespace {

using platform::migration::MigrationRequestState;

// A missing key and a value that is not a whole number both read as 0, so callers cannot tell them
// from a real zero.
std::int64_t numberAt(const platform::Value& value, std::string_view key) {
    const platform::Value* found = value.find(key);
    return found ? platform::wholeNumber(*found).value_or(0) : 0;
}

bool restartRequired(const platform::Value& state) {
    const platform::Value* outcome = state.find("Outcome");
    // Each level may be absent; without an "Outcome" or its "RestartRequired" no restart is
    // reported.
    const platform::Value* restart = outcome ? outcome->find("RestartRequired") : nullptr;
    return restart && restart->truthValue();
}

}  // namespace

MigrationFrameworkProgressClient::MigrationFrameworkProgressClient(
    std::shared_ptr<platform::migration::MigrationServiceClient> client,
    std::shared_ptr<platform::migration::MigrationProgressClient> progress)
    : client_(std::move(client)),
      progress_(progress ? std::move(progress) : platform::migration::MigrationProgressClient::make({})) {}

MigrationProgressValues MigrationFrameworkProgressClient::valuesFromProgressState(const platform::Value& state) {
    MigrationProgressValues values;
    const std::int64_t engine = numberAt(state, "EngineState");
    // Negative numbers become 0 before the cast, since -1 would otherwise turn into 4294967295.
    values.engineState = engine > 0 ? static_cast<std::uint32_t>(engine) : 0;
    // Any positive type is reported as 2, so 1 and 5 give the same result.
    values.requestType = numberAt(state, "RequestType") > 0 ? 2 : 0;
    // These are the hub's own numbers, not the framework's. A number that matches no case leaves
    // requestState at its default.
    switch (static_cast<MigrationRequestState>(numberAt(state, "RequestState"))) {
        case MigrationRequestState::None:
            values.requestState = 0;
            break;
        case MigrationRequestState::Running:
            values.requestState = 1;
            break;
        case MigrationRequestState::Succeeded:
            // Success has two results: 2 when the outcome asks for a restart, 4 when it does not.
            values.requestState = restartRequired(state) ? 2 : 4;
            break;
        case MigrationRequestState::Cancelled:
            values.requestState = 5;
            break;
        case MigrationRequestState::Failed:
            values.requestState = 6;
            break;
    }
    const platform::Value* combined = state.find("CombinedUpdate");
    values.isCombinedSUMigration = combined && combined->truthValue();
    return values;
}

void MigrationFrameworkProgressClient::currentValues(std::function<void(MigrationProgressValues values)> done) {
    client_->progressState([done = std::move(done)](platform::Value state) { done(valuesFromProgressState(state)); });
}

void MigrationFrameworkProgressClient::currentRequestState(std::function<void(std::uint32_t requestState)> done) {
    client_->progressState(
        [done = std::move(done)](platform::Value state) { done(valuesFromProgressState(state).requestState); });
}

void MigrationFrameworkProgressClient::cancelCurrentRequest(std::function<void(bool cancelled)> done) {
    client_->cancel(std::move(done));
}

void MigrationFrameworkProgressClient::copiedUsers(std::function<void(platform::Array users)> done) {
    client_->progressState([done = std::move(done)](platform::Value state) {
        const platform::Value* users = state.find("CopiedUsers");
        // A missing or non-array "CopiedUsers" gives an empty array, so the caller sees no
        // difference between that and no users copied.
        done(users && users->arrayValue() ? *users->arrayValue() : platform::Array{});
    });
}

void MigrationFrameworkProgressClient::removeAbandonedBackups() { progress_->removeAbandonedBackups(); }

void MigrationFrameworkProgressClient::acknowledgeCompletion() { progress_->acknowledgeCompletion(); }

void MigrationFrameworkProgressClient::incompatibleApplications(std::function<void(platform::Array)> done) {
    progress_->incompatibleApplications(std::move(done));
}

void MigrationFrameworkProgressClient::isEngineDone(std::function<void(bool, std::uint32_t, platform::Value)> done) {
    progress_->isEngineDone(std::move(done));
}

void MigrationFrameworkProgressClient::newPairingEnabled(std::function<void(bool)> done) {
    progress_->newPairingEnabled(std::move(done));
}
