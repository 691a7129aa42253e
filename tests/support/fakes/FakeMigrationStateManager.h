#pragma once
// The migration session state: records the mode chosen and the prefetch;
// "didUserOptInToMigrateFromKivo" answers from the table (default false),
// "selectedMigrationMode" too (a std::uint64_t, default 0: unset).

#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "support/fakes/Fake.h"

#include <fmt/format.h>

namespace fakes {

class FakeMigrationStateManager : public MigrationStateManagerProtocol, public Fake {
public:
    std::uint64_t selectedMigrationMode() const override {
        return answerOf("selectedMigrationMode", std::uint64_t{0});
    }
    void setSelectedMigrationMode(std::uint64_t mode) override { record(fmt::format("setSelectedMigrationMode {}", mode)); }
    void prefetchPrimaryProgressClientValues() override { record("prefetchPrimaryProgressClientValues"); }
    bool didUserOptInToMigrateFromKivo() const override { return answerOf("didUserOptInToMigrateFromKivo", false); }
};

}  // namespace fakes
