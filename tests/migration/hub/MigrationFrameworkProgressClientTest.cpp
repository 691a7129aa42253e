// The framework's engine record read in the hub's terms, so that a
// finished request is not taken for one that needs a restart and a
// migration request is not taken for an update.

#include "migration/hub/MigrationFrameworkProgressClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::Value;

TEST(MigrationFrameworkProgressClientTest, TheEngineRecordBecomesTheHubsValues) {
    struct Case {
        const char* what;
        Value state;
        MigrationProgressValues expected;  // engine, type, state, combined
    };
    auto record = [](std::int64_t engine, std::int64_t type, std::int64_t request, bool restart, bool combined) {
        return Value::dictionary({{"EngineState", engine},
                                  {"RequestType", type},
                                  {"RequestState", request},
                                  {"CombinedUpdate", combined},
                                  {"Outcome", Value::dictionary({{"RestartRequired", restart}})}});
    };
    const std::vector<Case> cases = {
        {"nothing read", Value(), {0, 0, 0, false}},
        {"idle", record(0, 0, 0, false, false), {0, 0, 0, false}},
        {"copying from a computer", record(2, 1, 1, false, false), {2, 2, 1, false}},
        {"finished, restart asked", record(3, 1, 2, true, false), {3, 2, 2, false}},
        {"finished", record(3, 4, 2, false, false), {3, 2, 4, false}},
        {"cancelled", record(4, 2, 3, false, false), {4, 2, 5, false}},
        {"failed", record(5, 3, 4, false, true), {5, 2, 6, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = MigrationFrameworkProgressClient::valuesFromProgressState(c.state);
        EXPECT_EQ(values.engineState, c.expected.engineState);
        EXPECT_EQ(values.requestType, c.expected.requestType);
        EXPECT_EQ(values.requestState, c.expected.requestState);
        EXPECT_EQ(values.isCombinedSUMigration, c.expected.isCombinedSUMigration);
    }
}

}  // namespace
