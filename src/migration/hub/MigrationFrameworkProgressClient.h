#pragma once
// The process's progress client over the migration framework's transfer
// client. The framework keeps its engine's record (engine state, request
// type and state, whether the request is combined with an update, the
// outcome); the hub reads it in its own terms:
//   request state  0 none, 1 running, 2 a restart is required (a finished
//                  request whose outcome asks for one), 4 finished, 5
//                  cancelled, 6 failed (past 3, which the hub takes as a
//                  restart);
//   request type   0 none, 2 a migration request: the framework here runs
//                  no upgrade (1) or software update (4) requests.
// Acknowledging, removing abandoned backups, the incompatible applications,
// the engine-done test and the pairing switch go through the framework's
// progress client.

#include "migration/hub/MigrationHubServices.h"
#include "platform/migration/MigrationProgressClient.h"
#include "platform/migration/MigrationServiceClient.h"

#include <memory>

class MigrationFrameworkProgressClient final : public MigrationProgressClientProtocol {
public:
    // Without a progress client, one on the system bus is made.
    explicit MigrationFrameworkProgressClient(
        std::shared_ptr<platform::migration::MigrationServiceClient> client,
        std::shared_ptr<platform::migration::MigrationProgressClient> progress = nullptr);

    // The hub's values of the framework's record.
    static MigrationProgressValues valuesFromProgressState(const platform::Value& state);

    void currentValues(std::function<void(MigrationProgressValues values)> done) override;
    void currentRequestState(std::function<void(std::uint32_t requestState)> done) override;
    void removeAbandonedBackups() override;
    void acknowledgeCompletion() override;
    void cancelCurrentRequest(std::function<void(bool cancelled)> done) override;
    void incompatibleApplications(std::function<void(platform::Array applications)> done) override;
    void copiedUsers(std::function<void(platform::Array users)> done) override;
    void isEngineDone(
        std::function<void(bool done, std::uint32_t requestState, platform::Value errorsAndWarnings)> done) override;
    void newPairingEnabled(std::function<void(bool enabled)> done) override;

private:
    std::shared_ptr<platform::migration::MigrationServiceClient> client_;
    std::shared_ptr<platform::migration::MigrationProgressClient> progress_;
};
