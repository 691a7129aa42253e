// The done pane's report that a migration was performed, through the hub and
// the migration pane: the source's analytics only when this computer was the
// source and the migration application's credentials are there, then the
// product registration's two flags and the seed settings' fix-up.

#include "MigrationPaneFixture.h"

#include "flow/neighbours/MigrationCredentials.h"
#include "support/fakes/FakeRegistrationServerManager.h"
#include "support/RunLoopPump.h"

#include <algorithm>

namespace {

using namespace panetests;
using Button = MigrationPaneTest::Button;

struct PerformedCase {
    const char* name;
    bool pelwick;                               // the run this setup program started
    WelcomeChoice choice;                       // chosen on the hub's first pane
    std::uint64_t finalMode;                    // the mode that follows from it
    std::optional<std::string> startingPane;    // the credentials' starting pane; nothing: no credentials
    bool networking;                            // the transfer went through a network mode
    std::optional<std::string> sourceAnalytics; // the one analytics call about the source, if any
    const char* logLine;  // what the hub says about the source's analytics; nullptr: nothing, it traced
};

class MigrationPerformedTest : public MigrationPaneTest, public ::testing::WithParamInterface<PerformedCase> {
public:
    bool mentioned(const std::string& text) const {
        auto texts = log.texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

TEST_P(MigrationPerformedTest, TellsTheRegistrationAndFixesTheSeedSettings) {
    const auto& c = GetParam();
    if (c.startingPane) {
        platform::ipc::SecretDictionary credentials;
        credentials.setValue(kSwAuthenticatedAdminUIDKey, platform::Value(std::int64_t{501}));
        credentials.setValue(kIntendedDrummetStartingPaneKey, platform::Value(*c.startingPane));
        daemon->swAdminCredentials = credentials;
    }
    makePane(MigrationModeNotChosen, c.pelwick);
    state->setRegistrationServerManager(neighbours.registrationServer);
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneWelcome);
    hub()->pressedSomeRadioButton(c.choice);
    press(Button::Continue);
    ASSERT_EQ(hub()->finalModeSelected(), c.finalMode) << c.name;
    hub()->setWasPerformedThroughANetworkingMode(c.networking);

    hub()->migrationPerformed();
    driver.runUntilIdle();

    auto& registration = neighbours.registrationServer->calls;
    EXPECT_TRUE(registration.contains("setUserMigrated 1")) << c.name;
    EXPECT_TRUE(registration.contains(std::string("setWasNetworkMigration ") + (c.networking ? "1" : "0"))) << c.name;
    EXPECT_TRUE(daemon->calls.contains("fixUpSeedingSettingsPostMigration")) << c.name;
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged("Post-migration Seed settings fixed [Success]"); }))
        << c.name;
    for (const char* flag : {"0", "1"}) {
        const std::string call = std::string("traceWasInitiatedFromSWNotification ") + flag;
        EXPECT_EQ(analytics->calls.contains(call), c.sourceAnalytics == call) << c.name << ": " << call;
    }
    const char* skipped[] = {"Skipping collecting source kivo analytics", "Unable to collect source kivo analytics"};
    for (const char* line : skipped)
        EXPECT_EQ(mentioned(line), c.logLine && std::string(c.logLine).find(line) == 0) << c.name << ": " << line;
    if (c.logLine) {
        EXPECT_TRUE(logged(c.logLine)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByRun, MigrationPerformedTest,
    ::testing::Values(
        PerformedCase{"IntoThisComputerSendsNoSourceAnalytics", false, WelcomeChoice::FromKivoSources,
                      MigrationModeFromKivo, std::string("MigrationWelcome"), true, std::nullopt,
                      "Skipping collecting source kivo analytics as the starting mode selected was 3"},
        PerformedCase{"FromThisComputerStartedByTheNotification", false, WelcomeChoice::ToAnotherKivo,
                      MigrationModeToKivo, std::string("MigrationToAnotherKivo"), true,
                      std::string("traceWasInitiatedFromSWNotification 1"), nullptr},
        PerformedCase{"FromThisComputerStartedOtherwise", false, WelcomeChoice::ToAnotherKivo, MigrationModeToKivo,
                      std::string("MigrationWelcome"), false, std::string("traceWasInitiatedFromSWNotification 0"),
                      nullptr},
        PerformedCase{"FromThisComputerWithoutTheMigrationApplicationsCredentials", true, WelcomeChoice::ToAnotherKivo,
                      MigrationModeToKivo, std::nullopt, false, std::nullopt,
                      "Unable to collect source kivo analytics as we have no Shiftwell info"}),
    [](const ::testing::TestParamInfo<PerformedCase>& info) { return std::string(info.param.name); });

// Without a registration manager (a first-boot run makes none) the seed
// settings are still fixed up.
TEST_F(MigrationPaneTest, WithoutARegistrationManagerTheSeedSettingsAreStillFixed) {
    makePane(MigrationModeFromKivo);
    ASSERT_FALSE(state->registrationServerManager());
    daemon->answer = false;
    hub()->migrationPerformed();
    driver.runUntilIdle();
    EXPECT_TRUE(daemon->calls.contains("fixUpSeedingSettingsPostMigration"));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged("Post-migration Seed settings fixed [Failed]"); }));
    EXPECT_TRUE(neighbours.registrationServer->calls.lines().empty());
}

}  // namespace
