#pragma once
// The migration session state: records the mode chosen (and answers it from
// then on) and the prefetch;
// the other reads answer from the table ("didUserOptInToMigrateFromKivo",
// "shouldShowTerms", "shouldReleasePowerAssertionOnExit" default false;
// "selectedMigrationMode", "migrationStartupMode", "originatingApplication"
// a std::uint64_t, default 0). The creator and the managed-migration
// settings are whatever the test puts in its fields.

#include "flow/neighbours/CreateQNUserProtocol.h"
#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeMigrationStateManager : public MigrationStateManagerProtocol, public Fake {
public:
    std::uint64_t migrationStartupMode() const override { return answerOf("migrationStartupMode", std::uint64_t{0}); }
    std::uint64_t originatingApplication() const override {
        return answerOf("originatingApplication", std::uint64_t{0});
    }
    bool shouldShowTerms() const override { return answerOf("shouldShowTerms", false); }
    bool shouldReleasePowerAssertionOnExit() const override {
        return answerOf("shouldReleasePowerAssertionOnExit", false);
    }
    std::uint64_t selectedMigrationMode() const override {
        return answerOf("selectedMigrationMode", std::uint64_t{0});
    }
    // Recorded, and answered from then on.
    void setSelectedMigrationMode(std::uint64_t mode) override {
        answers.set("selectedMigrationMode", mode);
        record(fmt::format("setSelectedMigrationMode {}", mode));
    }
    std::shared_ptr<CreateQNUserProtocol> qnUserCreation() const override { return qnUser; }
    bool didUserOptInToMigrateFromKivo() const override { return answerOf("didUserOptInToMigrateFromKivo", false); }
    std::shared_ptr<ManagedMigrationConfigurationProtocol> managedMigrationConfig() const override { return config; }
    void setManagedMigrationConfig(std::shared_ptr<ManagedMigrationConfigurationProtocol> value) override {
        record("setManagedMigrationConfig");
        config = std::move(value);
    }
    void prefetchPrimaryProgressClientValues() override { record("prefetchPrimaryProgressClientValues"); }

    std::shared_ptr<CreateQNUserProtocol> qnUser;
    std::shared_ptr<ManagedMigrationConfigurationProtocol> config;
};

}  // namespace fakes
