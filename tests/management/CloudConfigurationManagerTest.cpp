// The enrollment configuration over a scripted enrollment client: how the
// client is started, what reaches it of reachability, every query with its
// source key, default and wrong-type case, the overrides, and the internal
// build's forcing switches (debug values need root to own their file).

#include "management/CloudConfigurationManager.h"

#include "FakeEnrollmentClient.h"
#include "app/panes/HXLogManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/NotificationCenter.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using management_testing::FakeEnrollmentClient;
using platform::Value;
using testing_support::logged;
using testing_support::loggedCount;

// Puts a CloudConfigurationManager over a fake enrollment client and checks how it turns the
// client's answers into setup decisions. A test sets facts or a configuration on the client,
// builds a manager and asks it; some then change the client to show whether an answer is read
// anew, as with the configuration keys, or kept, as with disk encryption, escrow and managed
// migration. A temporary root holds the build, debug and firmware files that force answers, and
// the log capture tells which path was taken. The shared log manager is reset on both sides of
// each test, so no state is carried over.
class CloudConfigurationManagerTest : public ::testing::Test {
protected:
    CloudConfigurationManagerTest() { HXLogManager::resetSharedManagerForTesting(); }
    ~CloudConfigurationManagerTest() override { HXLogManager::resetSharedManagerForTesting(); }

    // Takes whatever `client` points to at the time of the call, so a test that wants a new client
    // must replace it first.
    std::shared_ptr<CloudConfigurationManager> manager() { return std::make_shared<CloudConfigurationManager>(client); }

    // A debug file as root installs it, on an internal build.
    bool writeDebugValues(const Value& values) {
        // Giving the file to root needs root, so another user gets false and the test is skipped.
        // False also comes back when changing the owner or the mode fails.
        if (::geteuid() != 0) return false;
        // The debug values are meant for internal builds, so the build file that marks one is
        // written along with them.
        root.write("/etc/arvenel/build.plist", platform::plist::serialize(Value::dictionary(
                                                   {{"InternalContent", Value::array({"corvane.Arvenel"})}})));
        auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(values));
        // Owned by root, and writable by nobody else.
        return ::chown(path.c_str(), 0, 0) == 0 && ::chmod(path.c_str(), 0644) == 0;
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<FakeEnrollmentClient> client = std::make_shared<FakeEnrollmentClient>();
};

TEST_F(CloudConfigurationManagerTest, ThePerUserRunStartsTheClientWithOneOptionAndHasCheckedAtOnce) {
    struct Case {
        bool forced, migration;
        // A null value stands for a start without options.
        Value options;
    };
    const Case cases[] = {
        {false, false, Value()},
        {true, false, Value::dictionary({{platform::enrollment::kStartOptionEnrollmentReminder, true}})},
        {false, true, Value::dictionary({{platform::enrollment::kStartOptionManagementMigration, true}})},
        // Forced enrollment wins when both modes are set.
        {true, true, Value::dictionary({{platform::enrollment::kStartOptionEnrollmentReminder, true}})},
    };
    for (const Case& c : cases) {
        // A new client for each row, so the start counters below begin at zero.
        client = std::make_shared<FakeEnrollmentClient>();
        auto configuration = manager();
        // Both modes are set before gatherActivationInfo(), which turns them into the start
        // option; set afterwards they would come too late for it.
        configuration->setInForcedEnrollmentMode(c.forced);
        configuration->setInMDMMigrationMode(c.migration);
        EXPECT_FALSE(configuration->hasCompletedActivationRecordCheck());
        configuration->gatherActivationInfo(true);
        EXPECT_EQ(client->perUserStarts, 1);
        EXPECT_EQ(client->firstBootStarts, 0);
        EXPECT_EQ(client->startOptions, c.options) << c.forced << c.migration;
        // No notification was posted: in a per-user run the check counts as done as soon as the
        // client is started, unlike on first boot.
        EXPECT_TRUE(configuration->hasCompletedActivationRecordCheck());
    }
}

TEST_F(CloudConfigurationManagerTest, FirstBootRelaysReachabilityAndAsksForTheActivationRecordOnce) {
    auto configuration = manager();
    configuration->gatherActivationInfo(false);
    EXPECT_EQ(client->firstBootStarts, 1);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Three rounds separate what is relayed each time from what happens once: three posts of each
    // kind give three calls of each kind, but a single question for the activation record.
    for (int i = 0; i < 3; ++i) {
        center.post(CloudConfigurationManager::kInternetReachableNotification);
        center.post(CloudConfigurationManager::kInternetUnreachableNotification);
    }
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(client->available, 3);
    EXPECT_EQ(client->unavailable, 3);
    EXPECT_EQ(client->activationRecordQuestions, 1);
    EXPECT_EQ(loggedCount(log, "CloudConfigurationManager: Network reachable."), 3u);
    EXPECT_EQ(loggedCount(log, "CloudConfigurationManager: Network unreachable."), 3u);

    // Being reachable and having asked is not enough; on first boot the check is complete only
    // when the client reports an outcome.
    EXPECT_FALSE(configuration->hasCompletedActivationRecordCheck());
    // A failure completes the check just as a success does, so setup is not held up by it. A
    // success that follows is still taken in and logged.
    center.post(platform::enrollment::kConfigurationFailedNotification);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(configuration->hasCompletedActivationRecordCheck());
    EXPECT_TRUE(logged(log, "Cloud config info check failed"));
    center.post(platform::enrollment::kConfigurationReceivedNotification);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(logged(log, "Cloud config info check completed successfully"));

    // The observers go with the manager.
    configuration.reset();
    center.post(CloudConfigurationManager::kInternetReachableNotification);
    platform::RunLoop::main().runUntilIdle();
    // Still 3 after a fourth post, so no observer outlived the manager.
    EXPECT_EQ(client->available, 3);
}

TEST_F(CloudConfigurationManagerTest, EachConfigurationQueryReadsItsKeyWithItsDefaultAndWrongType) {
    struct Case {
        const char* what;
        // No value and an empty dictionary are different cases: cloudConfiguration() has to return
        // them apart, although the other queries give the same defaults for both.
        std::optional<Value> cloudConfiguration;
        std::optional<std::string> region, language;
        bool autoAdvance;
    };
    // A number works as a boolean for AutoAdvanceSetup, so 1 and true turn it on and 0 leaves it
    // off. The text "true" does not count, and a Region of 49 or a Language given as an array is
    // treated as missing, not converted.
    const Case cases[] = {
        {"no configuration yet", std::nullopt, std::nullopt, std::nullopt, false},
        {"empty", Value::dictionary(), std::nullopt, std::nullopt, false},
        {"texts and a true number",
         Value::dictionary({{"Region", "DE"}, {"Language", "de"}, {"AutoAdvanceSetup", 1}}), "DE", "de", true},
        {"a boolean", Value::dictionary({{"AutoAdvanceSetup", true}}), std::nullopt, std::nullopt, true},
        {"a false number", Value::dictionary({{"AutoAdvanceSetup", 0}}), std::nullopt, std::nullopt, false},
        {"wrong types", Value::dictionary({{"Region", 49}, {"Language", Value::array({"de"})}, {"AutoAdvanceSetup", "true"}}),
         std::nullopt, std::nullopt, false},
    };
    // One manager serves all rows, so each row also shows that nothing is kept from the row before
    // it.
    auto configuration = manager();
    for (const Case& c : cases) {
        if (c.cloudConfiguration) client->setCloudConfiguration(*c.cloudConfiguration);
        else client->set({});
        EXPECT_EQ(configuration->cloudConfiguration(), c.cloudConfiguration) << c.what;
        EXPECT_EQ(configuration->region(), c.region) << c.what;
        EXPECT_EQ(configuration->language(), c.language) << c.what;
        EXPECT_EQ(configuration->shouldAutoAdvance(), c.autoAdvance) << c.what;
    }
}

TEST_F(CloudConfigurationManagerTest, SetupInformationAnswersWithOverridesThatFallBack) {
    auto configuration = manager();
    // Before any setup information exists, the texts are absent and the switches are off.
    EXPECT_EQ(configuration->loginUsername(), std::nullopt);
    EXPECT_EQ(configuration->loginPassword(), std::nullopt);
    EXPECT_FALSE(configuration->lockCloudConfigProvidedValuesForLocalAccount());
    EXPECT_FALSE(configuration->is403FlowUsed());

    client->setSetupInformation(
        Value::dictionary({{"PrimaryAccountUserName", "ada"},
                           {"PrimaryAccountFullName", "Ada L"},
                           {"LockPrimaryAccountInfo", 1},
                           {"Users", Value::array({Value::dictionary({{"kUserName", "it"}})})},
                           {"PlatformSSO", Value::dictionary({{"AuthenticateDuringDeviceConfiguration", true}})}}),
        platform::Secret("preset-secret"));
    EXPECT_EQ(configuration->loginUsername(), "ada");
    EXPECT_EQ(configuration->loginFullname(), "Ada L");
    ASSERT_TRUE(configuration->loginPassword());
    EXPECT_EQ(configuration->loginPassword()->reveal(), "preset-secret");
    EXPECT_TRUE(configuration->lockCloudConfigProvidedValuesForLocalAccount());
    ASSERT_TRUE(configuration->userCreationDictionaries());
    EXPECT_EQ(configuration->userCreationDictionaries()->arrayValue()->size(), 1u);
    // This comes from the nested PlatformSSO entry, not from a key at the top level.
    EXPECT_TRUE(configuration->is403FlowUsed());
    EXPECT_TRUE(logged(log, "The 403 flow for Platform SSO is used."));

    // From here the values set on the manager win over those of the client, which stay as they
    // were.
    configuration->setLoginUsername("grace");
    configuration->setLoginPassword(platform::Secret("typed"));
    // Management says 1, so an override of false has to be told apart from no override at all.
    configuration->setLockCloudConfigProvidedValuesForLocalAccount(false);
    EXPECT_EQ(configuration->loginUsername(), "grace");
    EXPECT_EQ(configuration->loginPassword()->reveal(), "typed");
    EXPECT_FALSE(configuration->lockCloudConfigProvidedValuesForLocalAccount());
    // A text override set to nothing falls back; the lock override stays.
    configuration->setLoginUsername(std::nullopt);
    configuration->setLoginPassword(std::nullopt);
    EXPECT_EQ(configuration->loginUsername(), "ada");
    // The client's password comes back after the typed one is removed, so an override hides it
    // without replacing it.
    EXPECT_EQ(configuration->loginPassword()->reveal(), "preset-secret");
    EXPECT_FALSE(configuration->lockCloudConfigProvidedValuesForLocalAccount());
    // Every log line of the test is searched, those written while the password was read included.
    for (const auto& text : log.texts()) EXPECT_EQ(text.find("preset-secret"), std::string::npos) << text;
}

TEST_F(CloudConfigurationManagerTest, UserCreationTypeNeedsAnAdministratorFromManagement) {
    struct Case {
        bool adminCreated, skip, regular;
        int type;
    };
    // Without an administrator from management the type is 0 whatever the other two say. With one,
    // skipping the account gives 2 and the regular-user flag no longer matters. Without the skip
    // the flag decides: set it gives 1, as in {true, false, true}, and unset it gives 0.
    const Case cases[] = {{false, true, true, 0}, {false, false, false, 0}, {true, true, false, 2},
                          {true, true, true, 2},  {true, false, true, 1},  {true, false, false, 0}};
    auto configuration = manager();
    for (const Case& c : cases) {
        client->setSetupInformation(Value::dictionary(
            {{"SkipPrimarySetupAccountCreation", c.skip}, {"SetPrimarySetupAccountAsRegularUser", c.regular}}));
        configuration->setVornelAdminAccountCreated(c.adminCreated);
        EXPECT_EQ(configuration->userCreationType(), c.type) << c.adminCreated << c.skip << c.regular;
    }
}

TEST_F(CloudConfigurationManagerTest, SkippingTheNetworkDependsOnTheRunAndTheProgramme) {
    struct Case {
        bool perUserRun, forced, migration;
        std::int64_t registered;
        bool allowed;
    };
    // Only a registered value of exactly 1 blocks the skip; 0 and 2 allow it on first boot. A
    // per-user run with neither mode set may skip even with 1, while forced enrollment and
    // migration with 1 may not.
    const Case cases[] = {
        {true, false, false, 1, true},   {true, true, false, 0, true},  {true, true, false, 1, false},
        {true, false, true, 1, false},   {false, false, false, 0, true}, {false, false, false, 1, false},
        {false, false, false, 2, true},
    };
    for (const Case& c : cases) {
        client = std::make_shared<FakeEnrollmentClient>();
        client->facts.registeredForZelt = c.registered;
        auto configuration = manager();
        configuration->setInForcedEnrollmentMode(c.forced);
        configuration->setInMDMMigrationMode(c.migration);
        // This call tells the manager which kind of run it is in, so it has to come before the
        // question.
        configuration->gatherActivationInfo(c.perUserRun);
        EXPECT_EQ(configuration->isAllowedToSkipNetworkSetup(), c.allowed)
            << c.perUserRun << c.forced << c.migration << c.registered;
    }
}

TEST_F(CloudConfigurationManagerTest, DiskEncryptionAndEscrowAreAskedOnceAndTheRecoveryKeyNeedsForce) {
    // A recovery key is asked for, but disk encryption is not forced.
    client->facts.fdeSetupKeyInstalled = false;
    client->facts.forceRecoveryKey = true;
    client->facts.escrowRedirectMode = 1;
    client->facts.escrowStorageLocation = "Example MDM";
    auto configuration = manager();
    // The first question fetches both values together, which is why one log line shows 0 and 1
    // side by side.
    EXPECT_FALSE(configuration->shouldForceFDEForZelt());
    // The client's wish for a recovery key has no effect as long as encryption itself is not
    // forced.
    EXPECT_FALSE(configuration->shouldShowFDERecoveryKey());
    EXPECT_TRUE(logged(log, "Fetched values for Zelt force FDE: 0 with force recovery key: 1"));
    // Changed after the first answer, to show that the manager does not ask again.
    client->facts.fdeSetupKeyInstalled = true;
    EXPECT_FALSE(configuration->shouldForceFDEForZelt()) << "kept from the first answer";

    int replies = 0;
    for (int i = 0; i < 2; ++i) {
        configuration->getFDEEscrowRedirectInformationWithCompletion(
            [&](std::uint64_t mode, std::optional<std::string> location, std::optional<platform::Error> error) {
                ++replies;
                EXPECT_EQ(mode, 1u);
                EXPECT_EQ(location, "Example MDM");
                EXPECT_FALSE(error);
            });
    }
    // Both calls get their reply, but the fetch is logged once: the second reply comes from the
    // kept result.
    EXPECT_EQ(replies, 2);
    EXPECT_EQ(loggedCount(log, "Escrow redirect fetched with mode: 1, storage location: Example MDM, error: nil"), 1u);
}

// Before the client knows its device facts nothing waits for them: the
// policy answers its defaults and keeps nothing, the escrow completion is
// called when they come, and from then on the facts' answers are kept.
TEST_F(CloudConfigurationManagerTest, DiskEncryptionAnswersWithoutWaitingForTheDeviceFacts) {
    // The facts below are set but withheld until knowFacts(), so the manager has to answer without
    // them.
    client->holdFacts = true;
    client->facts.fdeSetupKeyInstalled = true;
    client->facts.forceRecoveryKey = true;
    client->facts.escrowRedirectMode = 1;
    client->facts.shouldDoManagedMigration = true;
    auto configuration = manager();
    // All three are true among the withheld facts, so a false here is the default and not the
    // client's answer.
    EXPECT_FALSE(configuration->shouldForceFDEForZelt());
    EXPECT_FALSE(configuration->shouldShowFDERecoveryKey());
    EXPECT_FALSE(configuration->shouldDoManagedMigration());
    // Keeping the defaults would log this line, and would also fix the answers at false after the
    // facts arrive.
    EXPECT_FALSE(logged(log, "Fetched values for Zelt force FDE: 0 with force recovery key: 0"))
        << "nothing is kept before the facts come";
    std::atomic<int> replies{0};
    std::atomic<std::uint64_t> mode{0};
    configuration->getFDEEscrowRedirectInformationWithCompletion(
        [&](std::uint64_t redirect, std::optional<std::string>, std::optional<platform::Error>) {
            mode = redirect;
            ++replies;
        });
    EXPECT_EQ(replies, 0) << "the completion waits for the facts";

    client->knowFacts();
    // Checked without running the main loop: the waiting completion is called before knowFacts()
    // returns.
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(mode, 1u);
    EXPECT_TRUE(configuration->shouldForceFDEForZelt());
    EXPECT_TRUE(configuration->shouldShowFDERecoveryKey());
    EXPECT_TRUE(configuration->shouldDoManagedMigration());
    // Both questions above are served by one fetch, made only after the facts are known.
    EXPECT_EQ(loggedCount(log, "Fetched values for Zelt force FDE: 1 with force recovery key: 1"), 1u);
}

// The first pane waits for the configuration only in a per-user run on a
// managed machine (a device fact), until the fetch begun at start has
// ended; the first-boot run and an unmanaged machine never wait for it.
TEST_F(CloudConfigurationManagerTest, TheFirstPaneWaitsForTheFetchOnlyOnAManagedMachinesPerUserRun) {
    struct Case {
        bool perUserRun;
        bool managed;
        bool waits;
    };
    // Only the first row waits. The last shows that a managed machine alone is no reason to wait
    // on first boot.
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        client = std::make_shared<FakeEnrollmentClient>();
        client->facts.managed = c.managed;
        // Holds the fetch open, so that "known" can come only from the decision not to wait, until
        // endFetch() is called.
        client->holdFetch = true;
        client->holdFacts = true;
        auto configuration = manager();
        configuration->gatherActivationInfo(c.perUserRun);
        std::atomic<int> known{0};
        configuration->whenConfigurationKnownForFirstPane([&] { ++known; });
        // A per-user run first needs the facts to learn whether the machine is managed, so even an
        // unmanaged one has not been answered yet. A first-boot run does not need them and is
        // answered although they are still held.
        if (c.perUserRun) {
            EXPECT_EQ(known, 0) << "whether the machine is managed is not known yet";
            client->knowFacts();
        }
        EXPECT_EQ(known, c.waits ? 0 : 1) << c.perUserRun << c.managed;
        platform::enrollment::EnrollmentConfiguration fetched;
        fetched.skipKeys = {"Appearance"};
        client->endFetch(std::move(fetched));
        // For the waiting row the end of the fetch takes the count from 0 to 1; for the others it
        // stays at 1, so the callback is never called twice.
        EXPECT_EQ(known, 1) << c.perUserRun << c.managed;
    }
}

TEST_F(CloudConfigurationManagerTest, ManagedMigrationIsWorkedOutOnce) {
    client->facts.shouldDoManagedMigration = true;
    auto configuration = manager();
    EXPECT_TRUE(configuration->shouldDoManagedMigration());
    // The fact is turned round after the first answer; the manager must stay with true and log a
    // single fetch.
    client->facts.shouldDoManagedMigration = false;
    EXPECT_TRUE(configuration->shouldDoManagedMigration());
    EXPECT_EQ(loggedCount(log, "Fetched shouldDoManagedMigration: 1"), 1u);
}

TEST_F(CloudConfigurationManagerTest, DebugValuesForceAutoAdvanceWhateverTheirValueButNotManagedMigration) {
    // Two keys are given as false on purpose. For ForceAutoAdvance it is enough that the key is
    // present, while ForceShouldDoManagedMigration is taken at its value.
    if (!writeDebugValues(Value::dictionary({{"ForceAutoAdvance", false},
                                             {"ForceShouldDoManagedMigration", false},
                                             {"ForceDravikDebug", Value::dictionary({{"forceFDERecoveryKeyForZelt", true}})}})))
        GTEST_SKIP() << "needs root to own the debug file";
    auto configuration = manager();
    EXPECT_TRUE(configuration->shouldAutoAdvance());
    EXPECT_TRUE(logged(log, "Forcing auto advance due to debug value"));
    EXPECT_FALSE(configuration->shouldDoManagedMigration());
    EXPECT_TRUE(logged(log, "Fetched shouldDoManagedMigration: 0"));
    // The debug value shows the recovery key even though encryption is not forced, as the last
    // check confirms; it goes round the condition that holds for the client's own answer.
    EXPECT_TRUE(configuration->shouldShowFDERecoveryKey());
    EXPECT_TRUE(logged(log, "Forcing Zelt FDE recovery key due to debug value"));
    EXPECT_FALSE(configuration->shouldForceFDEForZelt());
}

TEST_F(CloudConfigurationManagerTest, FirmwareOverridesCountOnlyOnInternalBuilds) {
    // Both switches are written before either manager exists, so the only difference between the
    // two halves of the test is the build file.
    root.write("/var/lib/arvenel/firmware/fake_auto_advance", "1");
    root.write("/var/lib/arvenel/firmware/hx_fake_zelt", "1");
    {
        // Without the file that marks an internal build, both switches are there but have no
        // effect.
        auto customer = manager();
        EXPECT_FALSE(customer->shouldAutoAdvance());
        EXPECT_FALSE(customer->isDeviceRegisteredForZelt());
    }
    root.write("/etc/arvenel/build.plist", platform::plist::serialize(Value::dictionary(
                                               {{"InternalContent", Value::array({"corvane.Arvenel"})}})));
    // A new manager is made after the build file is written, so the result does not depend on when
    // a manager reads it.
    auto internal = manager();
    // Taken as a starting point because the customer half may already have asked for facts; the
    // last check counts from here.
    const int asked = client->factsAsked;
    EXPECT_TRUE(internal->shouldAutoAdvance());
    EXPECT_TRUE(logged(log, "Forcing auto advance due to NVRAM override"));
    EXPECT_TRUE(internal->isDeviceRegisteredForZelt());
    EXPECT_EQ(client->factsAsked, asked + 1) << "the client is asked even when the simulated flag is set";
}

}  // namespace
