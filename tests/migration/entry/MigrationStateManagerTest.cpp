// The run's migration state: the fixed fields derived from the setup types
// and the warranty marker, the terms question with management's TOS key, the
// opt-in question per mode, the managed-migration settings and their
// description, and the launch prefetch.

#include "support/LogChecks.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeMDMSkipKeyManager.h"

#include "flow/state/HXMarkerFiles.h"
#include "migration/entry/ManagedMigrationConfig.h"
#include "migration/entry/MigrationStateManager.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

namespace {

using P = HXPrimaryType;
using testing_support::logged;
using S = HXSecondaryType;

// Checks the state a migration run keeps: fields settled from the two setup types and the warranty
// marker, and answers worked out when they are asked for, such as the terms and opt-in questions.
// The tests build a manager over a fake of management's skip keys and compare its answers with
// marker files, modes and settings they change themselves. Marker answers are cached, so the
// caches are reset around each test, and a marker has to be in place before the manager that
// depends on it is built. The prefetch test builds its manager directly, since it passes a
// function of its own.
class MigrationStateManagerTest : public ::testing::Test {
protected:
    void SetUp() override { HXResetMarkerCachesForTesting(); }
    void TearDown() override { HXResetMarkerCachesForTesting(); }

    std::unique_ptr<MigrationStateManager> make(P primary, S secondary) {
        return std::make_unique<MigrationStateManager>(primary, secondary, nullptr, skipKeys);
    }

    testing_support::TempRoot root;
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys = std::make_shared<fakes::FakeMDMSkipKeyManager>();
    platform::log::Capture log;
};

TEST_F(MigrationStateManagerTest, TheFixedFieldsFollowTheSetupTypesAndTheWarrantyMarker) {
    struct Case {
        P primary;
        S secondary;
        bool warranty;
        std::uint64_t originating, startup;
        bool release;
    };
    // The warranty marker changes the originating application for Pelwick but not for MiniDrummet,
    // which stays at None. UserlandMigration likewise counts with MigrationDrummet and is ignored
    // with MiniDrummet, where the start-up mode remains Fresh. The power assertion is kept on exit
    // in the ResumeDrummet row alone.
    const Case cases[] = {
        {P::Pelwick, S::None, false, OriginatingApplicationPelwick, StartUpModeFresh, true},
        {P::Pelwick, S::None, true, OriginatingApplicationPelwickWarranty, StartUpModeFresh, true},
        {P::MigrationDrummet, S::UserlandMigration, false, OriginatingApplicationShiftwell, StartUpModeShiftwell, true},
        {P::MigrationDrummet, S::ResumeDrummet, false, OriginatingApplicationShiftwell, StartUpModeResumeAfterMigration,
         false},
        {P::Pelwick, S::ResumeAfterUpdate, false, OriginatingApplicationPelwick, StartUpModeResumeAfterUpdate, true},
        {P::MiniDrummet, S::None, true, OriginatingApplicationNone, StartUpModeFresh, true},
        {P::MiniDrummet, S::UserlandMigration, false, OriginatingApplicationNone, StartUpModeFresh, true},
    };
    for (const auto& c : cases) {
        // The marker changes from row to row within one test, so the reset in SetUp is not enough.
        HXResetMarkerCachesForTesting();
        if (c.warranty) {
            ASSERT_TRUE(HXSetShowHardwareWarrantyCookie());
        } else {
            HXRemoveShowHardwareWarrantyCookie();
        }
        // Built after the marker has been set or removed, so that the constructor meets the state
        // the row describes.
        auto state = make(c.primary, c.secondary);
        const auto what = ::testing::Message() << "primary " << static_cast<int>(c.primary) << " secondary "
                                               << static_cast<int>(c.secondary) << " warranty " << c.warranty;
        EXPECT_EQ(state->originatingApplication(), c.originating) << what;
        EXPECT_EQ(state->migrationStartupMode(), c.startup) << what;
        EXPECT_EQ(state->shouldReleasePowerAssertionOnExit(), c.release) << what;
        EXPECT_EQ(state->selectedMigrationMode(), 0u) << what;
        EXPECT_FALSE(state->managedMigrationConfig()->isManaged()) << what;
    }
    EXPECT_TRUE(logged(log, "MigrationStateManager: originatingApplication: 4, migrationStartupMode: 0"));
}

TEST_F(MigrationStateManagerTest, TermsShowWhenTheMarkerExistsUnlessManagementSkipsThem) {
    auto state = make(P::Pelwick, S::None);
    EXPECT_FALSE(state->shouldShowTerms());
    ASSERT_TRUE(HXSetTOSRequiredCookie());
    // The manager was built before the marker existed and still answers yes, so the marker is
    // consulted when the question is asked.
    EXPECT_TRUE(state->shouldShowTerms());
    skipKeys->skipped = {PelwickSkipKey::TOS};
    // The marker is still there; management's skip key outranks it.
    EXPECT_FALSE(state->shouldShowTerms());
    EXPECT_TRUE(logged(log, "Skipping TOS as required by MDM"));
}

TEST_F(MigrationStateManagerTest, OnlyModeThreeIsAnOptInToMigrateFromAnotherComputer) {
    auto state = make(P::Pelwick, S::None);
    // Runs past the modes on both sides of 3, so a range check in place of an exact comparison
    // would be caught.
    for (std::uint64_t mode = 0; mode <= 8; ++mode) {
        state->setSelectedMigrationMode(mode);
        EXPECT_EQ(state->didUserOptInToMigrateFromKivo(), mode == MigrationModeFromKivo) << mode;
    }
    EXPECT_EQ(migrationModeAnalyticsLabel(3), "From Kivo");
    // Mode 6 names Kivo in its label, yet the loop above shows that it is no opt-in. Mode 9,
    // beyond the loop, is labelled "None".
    EXPECT_EQ(migrationModeAnalyticsLabel(6), "None (originally from Kivo)");
    EXPECT_EQ(migrationModeAnalyticsLabel(9), "None");
}

TEST_F(MigrationStateManagerTest, TheManagedSettingsAreSharedAndTheirDescriptionHidesThePassword) {
    // The description tells only whether a password was given: <nil> without one, <set> with one.
    ManagedMigrationConfig plain(false);
    EXPECT_EQ(plain.description(),
              "ManagedMigrationConfig(isManaged: false, username: <nil>, password: <nil>, didUserSkipManagedMigration: false)");
    auto managed = std::make_shared<ManagedMigrationConfig>(true, platform::Secret(""), std::string("ada"));
    EXPECT_EQ(managed->description(),
              "ManagedMigrationConfig(isManaged: true, username: ada, password: <set>, didUserSkipManagedMigration: false)");
    // A password set later must stay hidden as well as one passed to the constructor.
    managed->setPassword(platform::Secret("hunter2"));
    EXPECT_EQ(managed->description().find("hunter2"), std::string::npos);

    auto state = make(P::Pelwick, S::None);
    state->setManagedMigrationConfig(managed);
    // Changed after the manager received the settings, so the check below fails if the manager
    // kept a copy.
    managed->setDidUserSkipManagedMigration(true);
    EXPECT_TRUE(state->managedMigrationConfig()->didUserSkipManagedMigration()) << "one object, seen by every holder";
}

TEST_F(MigrationStateManagerTest, ThePrefetchKeepsTheFrameworksAnswer) {
    std::function<void(platform::Value)> answer;
    // The supplied function stores the completion instead of calling it, which leaves the moment
    // of the answer to the test.
    MigrationStateManager state(P::Pelwick, S::None, nullptr, skipKeys,
                                [&](std::function<void(platform::Value)> done) { answer = std::move(done); });
    state.prefetchPrimaryProgressClientValues();
    // The prefetch returns without waiting, and the state stays null until the answer comes.
    EXPECT_TRUE(state.prefetchedProgressState().isNull());
    // Shows that the prefetch did call the supplied function; calling an empty std::function below
    // would throw.
    ASSERT_TRUE(answer);
    answer(platform::Value::dictionary({{"EngineState", 2}}));
    EXPECT_EQ(*state.prefetchedProgressState().find("EngineState"), platform::Value(2));
}

}  // namespace
