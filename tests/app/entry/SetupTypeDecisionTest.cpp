// How the delegate's initialiser decides the setup types, the target user and
// the launch information, and what it does on each primary and secondary type.

#include "app/entry/DelegateTestSupport.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXActivationIsSupported.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

using platform::Value;

// Feeds the initialiser a uid, arguments, feature flags and a daemon answer through the fake
// platform, then reads back the types, target user and information it settled on. Uid 248 takes
// them from the daemon, or from a question asked ahead; other users take them from their
// arguments, and root gets a debug run with -HXDebug on an internal build. The table covers the
// decision itself, and the tests after it cover a failing or silent daemon and the log lines,
// timers and calls that follow from each type. Loops over cases put in a new fake each round,
// because its recorded calls would otherwise add up.
constexpr std::uint32_t kUser = 501;

// The fields down to daemonTargetUID are inputs and the rest are expectations. Rows are filled by
// position, so a field added in the middle shifts the values of every row.
struct DecisionCase {
    const char* name;
    std::uint32_t uid;
    std::vector<std::string> arguments;
    // Feature flags that are switched on. Each of the two MDM arguments needs its own flag, and
    // the other one's does not help.
    std::set<std::string> flags;
    bool internalBuild;
    // The daemon's answer (only asked as the setup user).
    bool daemonSuccess;
    // The types as the raw numbers the daemon sends, which the initialiser turns into the
    // enumerators expected below.
    std::uint64_t daemonPrimary;
    std::uint64_t daemonSecondary;
    std::uint32_t daemonTargetUID;
    // Expected.
    HXPrimaryType primary;
    HXSecondaryType secondary;
    // The daemon's target for the setup user, otherwise the uid of the run itself, which for root
    // is 0.
    std::uint32_t targetUID;
    bool runningAsDebug;
    // True just for the rows with uid 248, including the one that also passes debug arguments.
    bool asksDaemon;
};

// Makes a failing row show up by name in gtest's output.
std::ostream& operator<<(std::ostream& os, const DecisionCase& c) { return os << c.name; }

// The digit is the raw value the daemon uses for the type, so P2 matches a daemonPrimary of 2.
constexpr auto P0 = HXPrimaryType::Pelwick;
constexpr auto P1 = HXPrimaryType::MiniDrummet;
constexpr auto P2 = HXPrimaryType::MigrationDrummet;
using S = HXSecondaryType;

// In a per-user run -MDMMigration beats -ForceMDMEnroll, which beats Upgrade and Update. An MDM
// argument without its flag is passed over, so Upgrade with an unflagged -ForceMDMEnroll still
// gives FLO. In a debug run the later argument wins, separately for each type: Upgrade sets P1 and
// FLO, then -MigrationDrummetYes replaces only the primary type, which leaves P2 with FLO.
const DecisionCase kDecisions[] = {
    // The setup user takes everything from the daemon.
    {"SetupUserFirstBoot", 248, {}, {}, false, true, 0, 0, 501, P0, S::None, 501, false, true},
    {"SetupUserResume", 248, {}, {}, false, true, 0, 2, 502, P0, S::ResumeDrummet, 502, false, true},
    {"SetupUserMigration", 248, {}, {}, false, true, 2, 3, 503, P2, S::UserlandMigration, 503, false, true},
    // ... and ignores the arguments a per-user run reads.
    {"SetupUserIgnoresUpgradeArgument", 248, {"Upgrade"}, {}, false, true, 0, 0, 501, P0, S::None, 501, false, true},
    // Any other user runs the per-user run for itself.
    {"UserPlain", kUser, {}, {}, false, false, 0, 0, 0, P1, S::None, kUser, false, false},
    {"UserUpgrade", kUser, {"Upgrade"}, {}, false, false, 0, 0, 0, P1, S::FLO, kUser, false, false},
    {"UserUpdate", kUser, {"Update"}, {}, false, false, 0, 0, 0, P1, S::FLO, kUser, false, false},
    {"UserArgumentsAreWholeStrings", kUser, {"Upgrades", "-Update", "-ForceMDMEnrollNow"}, {"force_mdm_enroll"},
     false, false, 0, 0, 0, P1, S::None, kUser, false, false},
    {"UserForceEnrollWithFlag", kUser, {"-ForceMDMEnroll"}, {"force_mdm_enroll"}, false, false, 0, 0, 0, P1,
     S::ForceMDMEnrollment, kUser, false, false},
    {"UserForceEnrollWithoutFlag", kUser, {"-ForceMDMEnroll"}, {"mdm_migration"}, false, false, 0, 0, 0, P1, S::None,
     kUser, false, false},
    {"UserUpgradeThenForceEnrollWithoutFlag", kUser, {"Upgrade", "-ForceMDMEnroll"}, {}, false, false, 0, 0, 0, P1,
     S::FLO, kUser, false, false},
    {"UserMigrationWithFlag", kUser, {"-MDMMigration"}, {"mdm_migration"}, false, false, 0, 0, 0, P1,
     S::MDMMigration, kUser, false, false},
    {"UserMigrationWithoutFlag", kUser, {"-MDMMigration"}, {"force_mdm_enroll"}, false, false, 0, 0, 0, P1, S::None,
     kUser, false, false},
    // The tests run in a fixed order whatever the order of the arguments.
    {"UserMigrationBeatsEnroll", kUser, {"-MDMMigration", "-ForceMDMEnroll"}, {"force_mdm_enroll", "mdm_migration"},
     false, false, 0, 0, 0, P1, S::MDMMigration, kUser, false, false},
    {"UserEnrollBeatsUpgrade", kUser, {"-ForceMDMEnroll", "Upgrade"}, {"force_mdm_enroll"}, false, false, 0, 0, 0,
     P1, S::ForceMDMEnrollment, kUser, false, false},
    // Debug arguments need root and an internal build.
    {"UserDebugIgnored", kUser, {"-HXDebug", "-MigrationDrummetYes", "-ResumeDrummetYes"}, {}, true, false, 0, 0, 0,
     P1, S::None, kUser, false, false},
    {"RootDebugOnCustomerBuildIgnored", 0, {"-HXDebug", "-MigrationDrummetYes"}, {}, false, false, 0, 0, 0, P1,
     S::None, 0, false, false},
    {"RootWithoutDebugSwitch", 0, {"-MigrationDrummetYes"}, {}, true, false, 0, 0, 0, P1, S::None, 0, false, false},
    {"SetupUserDebugIgnored", 248, {"-HXDebug", "-MigrationDrummetYes"}, {}, true, true, 0, 1, 501, P0, S::FLO, 501,
     false, true},
    {"RootDebugDefaults", 0, {"-HXDebug"}, {}, true, false, 0, 0, 0, P0, S::None, 0, true, false},
    {"RootDebugMigrationResume", 0, {"-HXDebug", "-MigrationDrummetYes", "-ResumeDrummetYes"}, {}, true, false, 0, 0,
     0, P2, S::ResumeDrummet, 0, true, false},
    {"RootDebugUpgrade", 0, {"-HXDebug", "Upgrade"}, {}, true, false, 0, 0, 0, P1, S::FLO, 0, true, false},
    {"RootDebugMiniDrummet", 0, {"-HXDebug", "-MiniDrummetYes"}, {}, true, false, 0, 0, 0, P1, S::None, 0, true,
     false},
    {"RootDebugLaterPrimaryWins", 0, {"-HXDebug", "-MigrationDrummetYes", "-MiniDrummetYes"}, {}, true, false, 0, 0,
     0, P1, S::None, 0, true, false},
    {"RootDebugLaterSecondaryWins", 0, {"-HXDebug", "-ResumeDrummetYes", "-LicenseFallback"}, {}, true, false, 0, 0,
     0, P0, S::LicenseFallback, 0, true, false},
    {"RootDebugUpgradeThenMigration", 0, {"-HXDebug", "Upgrade", "-MigrationDrummetYes"}, {}, true, false, 0, 0, 0,
     P2, S::FLO, 0, true, false},
    {"RootDebugUserlandMigration", 0, {"-HXDebug", "-UserlandInitiatedMigration"}, {}, true, false, 0, 0, 0, P0,
     S::UserlandMigration, 0, true, false},
    {"RootDebugPostUserCreation", 0, {"-HXDebug", "-PostUserCreation"}, {}, true, false, 0, 0, 0, P0,
     S::ResumePostUserSessionChange, 0, true, false},
    {"RootDebugForceEnrollWithFlag", 0, {"-HXDebug", "-ForceMDMEnroll"}, {"force_mdm_enroll"}, true, false, 0, 0, 0,
     P0, S::ForceMDMEnrollment, 0, true, false},
    {"RootDebugForceEnrollWithoutFlagKeepsEarlier", 0, {"-HXDebug", "-ResumeDrummetYes", "-ForceMDMEnroll"}, {},
     true, false, 0, 0, 0, P0, S::ResumeDrummet, 0, true, false},
    {"RootDebugMigrationWithFlag", 0, {"-HXDebug", "-MDMMigration"}, {"mdm_migration"}, true, false, 0, 0, 0, P0,
     S::MDMMigration, 0, true, false},
    {"RootDebugMigrationWithoutFlag", 0, {"-HXDebug", "-MDMMigration"}, {}, true, false, 0, 0, 0, P0, S::None, 0,
     true, false},
};

class SetupTypeDecisionTableTest : public DelegateTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(SetupTypeDecisionTableTest, DecidesTypesTargetAndDebugFlag) {
    const DecisionCase& c = GetParam();
    fake->uid = c.uid;
    fake->arguments = c.arguments;
    fake->featureFlags = c.flags;
    if (c.internalBuild) makeInternalBuild();
    // Filled in for every row, even where the daemon must not be asked. The marker in the
    // dictionary then shows whether its answer was used.
    fake->daemon->drummetUser = {c.daemonSuccess, c.daemonPrimary, c.daemonSecondary,
                                 Value::dictionary({{"fromDaemon", true}}), c.daemonTargetUID};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);

    EXPECT_EQ(delegate->primaryDrummetType(), c.primary);
    EXPECT_EQ(delegate->secondaryDrummetType(), c.secondary);
    EXPECT_EQ(delegate->miniDrummetTargetUID(), c.targetUID);
    EXPECT_EQ(delegate->runningAsDebug(), c.runningAsDebug);
    // Checked apart from the types, since a needless question whose answer is ignored would leave
    // them right.
    EXPECT_EQ(fake->daemon->calls.contains("getDrummetUser"), c.asksDaemon);
    EXPECT_FALSE(fake->calls.contains("exitProcess -1"));
    // The launch information has three outcomes: the daemon's dictionary for the setup user, an
    // empty dictionary for a debug run without debug values, and null for a per-user run. Empty
    // and null are different results here.
    if (c.asksDaemon) {
        EXPECT_EQ(delegate->additionalInfo(), Value::dictionary({{"fromDaemon", true}}));
    } else if (c.runningAsDebug) {
        EXPECT_EQ(delegate->additionalInfo(), Value::dictionary());
    } else {
        EXPECT_TRUE(delegate->additionalInfo().isNull());
    }
    // Every run that goes on ends its initialiser the same way.
    EXPECT_FALSE(delegate->helperProcessesAllowed());
    EXPECT_NE(delegate->pelwickManager(), nullptr);
    EXPECT_FALSE(delegate->hasEventTap());
}

// As gtest builds the test names from the rows, a new row needs a name of its own without spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Decisions, SetupTypeDecisionTableTest, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return std::string(info.param.name); });

// Plain tests have a fixture of their own because the parameterised one expects a row to be
// supplied.
class SetupTypeDecisionTest : public DelegateTest {};

TEST_F(SetupTypeDecisionTest, SetupUserExitsWithMinusOneWhenTheDaemonCannotTell) {
    struct Machine {
        const char* name;
        bool daemonPresent;
        // The failure then arrives while the initialiser is waiting on the main thread, instead of
        // before the call to the daemon returns.
        bool replyFromAnotherThread;
    };
    for (const Machine& m : {Machine{"daemon reports failure", true, false},
                             Machine{"failure answered on the connection's thread", true, true},
                             Machine{"no daemon client", false, false}}) {
        SCOPED_TRACE(m.name);
        capture.clear();
        // No drummetUser is set in this loop, so both daemon rows rely on the new fake's daemon
        // reporting failure by default.
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        // Without a client there is nobody to answer at all, and the result has to be the same as
        // for a reported failure.
        if (!m.daemonPresent) fake->daemon = nullptr;
        else fake->daemon->replyFromAnotherThread = m.replyFromAnotherThread;

        EXPECT_EQ(makeDelegate(), nullptr);

        // The fake records the exit and returns, so the initialiser must also stop by itself.
        // Comparing the whole list shows that no platform call comes before or after the exit.
        EXPECT_EQ(fake->calls.lines(), std::vector<std::string>{"exitProcess -1"});
        EXPECT_TRUE(logged("Error gathering drummet type, exiting..."));
        // Nothing else runs: no security check, no type lines, no window.
        EXPECT_FALSE(logged("Running as Pelwick"));
        EXPECT_TRUE(driver.app().visibleWindows().empty());
    }
}

// A daemon that takes the question and never answers it (alive but
// silent), until the test lets the answer go.
class SilentSetupTypeDaemon : public FakeDelegateDaemon {
public:
    using Reply = DrummetUserReply;
    // Keeps the reply without calling it, which leaves the initialiser waiting until its time runs
    // out.
    void getDrummetUser(Reply reply) override {
        // Notified under the lock, so the test cannot end (and destroy this
        // daemon) between the two.
        std::lock_guard lock(mutex_);
        // A filled `held` is also the condition that waitForQuestion() tests, so it has to be set
        // before the notification.
        held = std::move(reply);
        asked_.notify_all();
    }
    // Testing `held` covers a question that came before the wait began as well as a spurious
    // wake-up. The ten seconds are real time and keep the helper thread from blocking for good;
    // false means that no question came.
    bool waitForQuestion() {
        std::unique_lock lock(mutex_);
        return asked_.wait_for(lock, std::chrono::seconds(10), [this] { return static_cast<bool>(held); });
    }
    // Written under the mutex. The test reads it without the lock only after joining the other
    // thread.
    Reply held;

private:
    std::mutex mutex_;
    std::condition_variable asked_;
};

TEST_F(SetupTypeDecisionTest, SetupUserExitsWithMinusOneWhenTheDaemonNeverAnswers) {
    // Kept under its own type as well, because the test needs waitForQuestion() and `held`, which
    // the fake's daemon pointer does not offer.
    auto silent = std::make_shared<SilentSetupTypeDaemon>();
    fake->daemon = silent;
    fake->uid = 248;
    // The initialiser blocks this (the main) thread; another moves the
    // clock past the wait's bound once the question is out.
    std::thread mover([&] {
        // Moving the test clock spares the test a real wait of kHXReplyWait. Moved before the
        // question was out, the clock could already be ahead when the wait starts, and the bound
        // would not be reached.
        if (silent->waitForQuestion()) driver.clock()->advance(kHXReplyWait);
    });
    EXPECT_EQ(makeDelegate(), nullptr);
    // From here on a single thread is left, so the remaining checks need no lock. A std::thread
    // must also be joined before it is destroyed.
    mover.join();
    EXPECT_EQ(fake->calls.lines(), std::vector<std::string>{"exitProcess -1"});
    // Both lines are expected: the first tells a timeout from a reported failure, and the second
    // is shared by the two.
    EXPECT_TRUE(logged("Timed out waiting for the drummet type"));
    EXPECT_TRUE(logged("Error gathering drummet type, exiting..."));
    EXPECT_FALSE(logged("Running as Pelwick"));
    // An answer after the wait gave up finds nobody to tell.
    ASSERT_TRUE(silent->held);
    // A successful answer is the harder case: it must neither start the set-up after all nor touch
    // anything that belonged to the finished wait. The call list therefore still holds the one
    // exit.
    silent->held(true, 0, 0, Value(), 501);
    EXPECT_EQ(fake->calls.lines(), std::vector<std::string>{"exitProcess -1"});
}

TEST_F(SetupTypeDecisionTest, SetupUserWaitsForAnAnswerFromAnotherThread) {
    fake->uid = 248;
    fake->daemon->replyFromAnotherThread = true;
    // Raw 2 and 10 have to arrive as MigrationDrummet and MDMMigration. Target 777 differs from
    // the 501 used elsewhere, so a default cannot pass for the answer.
    fake->daemon->drummetUser = {true, 2, 10, Value::dictionary({{"k", 1}}), 777};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MigrationDrummet);
    EXPECT_EQ(delegate->secondaryDrummetType(), HXSecondaryType::MDMMigration);
    EXPECT_EQ(delegate->miniDrummetTargetUID(), 777u);
    EXPECT_EQ(delegate->additionalInfo(), Value::dictionary({{"k", 1}}));
}

// The question may have been sent while the process started: the answer to
// it decides, and the daemon is not asked a second time.
TEST_F(SetupTypeDecisionTest, SetupUserTakesTheAnswerAskedAhead) {
    fake->uid = 248;
    // Differs on purpose from the answer asked ahead, primary 0 and target 501 against 2 and 777,
    // so the result shows which of the two was used.
    fake->daemon->drummetUser = {true, 0, 0, Value::dictionary(), 501};
    // The platform is taken from the fake by hand because askDrummetUser has to be set on it
    // before it is passed to create().
    auto platform = fake->platform();
    int asked = 0;
    platform.askDrummetUser = [&asked](auto reply) {
        ++asked;
        // Replies before askDrummetUser returns, so the initialiser must also take an answer that
        // is there before it starts to wait.
        reply(true, 2, 10, Value::dictionary({{"k", 1}}), 777);
    };

    auto delegate = PelwickAppDelegate::create(platform);
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fake->daemon->calls.contains("getDrummetUser"));
    EXPECT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MigrationDrummet);
    EXPECT_EQ(delegate->miniDrummetTargetUID(), 777u);
}

TEST_F(SetupTypeDecisionTest, SetupUserTakesFirstLoginParametersFromTheLaunchInformation) {
    const Value parameters = Value::dictionary({{"UpgradeType", "Major"}, {"StashMechanism", "disk"}});
    fake->uid = 248;
    // Secondary type 1 is the first login, and its parameters sit one level down, under
    // kFirstLoginContext. Primary type 2 keeps the first-boot work out of this test.
    fake->daemon->drummetUser = {true, 2, 1, Value::dictionary({{"kFirstLoginContext", parameters}}), 501};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->firstLoginParameters(), parameters);
    // The context is the UpgradeType entry of the parameters, and the same word appears in the log
    // line.
    EXPECT_EQ(delegate->firstLoginContext(), std::optional<std::string>("Major"));
    EXPECT_TRUE(logged("Secondary Type: first login 'Major' drummet"));
}

TEST_F(SetupTypeDecisionTest, UpgradeReadsTheLoginServicesUpgradeDictionaryAndKeepsItWhenOverridden) {
    const Value upgrade = Value::dictionary({{"UpgradeType", "Minor"}});
    fake->upgradeDictionary = upgrade;
    // Upgrade causes the dictionary to be read, and -MDMMigration then takes over the secondary
    // type. The parameters must survive that, so the type alone does not tell whether they are
    // present.
    fake->arguments = {"Upgrade", "-MDMMigration"};
    fake->featureFlags = {"mdm_migration"};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->secondaryDrummetType(), HXSecondaryType::MDMMigration);
    EXPECT_EQ(delegate->firstLoginParameters(), upgrade);
    EXPECT_EQ(delegate->firstLoginContext(), std::optional<std::string>("Minor"));
    EXPECT_TRUE(logged("Secondary Type: MDM migration"));
}

TEST_F(SetupTypeDecisionTest, PerUserRunWithoutUpgradeArgumentNeverAsksForTheUpgradeDictionary) {
    // The dictionary is on offer, so the null parameters below come from not asking and not from
    // an empty answer.
    fake->upgradeDictionary = Value::dictionary({{"UpgradeType", "Minor"}});
    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_FALSE(fake->calls.contains("perUserUpgradeDictionary"));
    EXPECT_TRUE(delegate->firstLoginParameters().isNull());
    EXPECT_FALSE(delegate->firstLoginContext().has_value());
}

TEST_F(SetupTypeDecisionTest, DebugRunTakesTargetUserFromThePreferenceOrZero) {
    makeInternalBuild();
    fake->uid = 0;
    fake->arguments = {"-HXDebug", "-MiniDrummetYes"};
    {
        // The inner scope destroys this delegate before the next one is made, so the two do not
        // exist at the same time.
        auto delegate = makeDelegate();
        ASSERT_NE(delegate, nullptr);
        // Without the preference the target falls back to 0.
        EXPECT_EQ(delegate->miniDrummetTargetUID(), 0u);
    }
    platform::Preferences prefs("corvane.Arvenel");
    prefs.set("HXDebugTargetUID", Value(502));
    // Asserted because a failed write would make the next run fall back to 0 and fail for a
    // misleading reason.
    ASSERT_TRUE(prefs.synchronize());
    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->miniDrummetTargetUID(), 502u);
    EXPECT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MiniDrummet);
}

TEST_F(SetupTypeDecisionTest, DebugRunTakesAdditionalInfoFromTheDebugValues) {
    makeInternalBuild();
    const Value info = Value::dictionary({{"kMiniDrummetLaunchReasonKey", 7}, {"extra", "x"}});
    // Skipped rather than failed when the debug values cannot be written, which takes root.
    if (!writeDebugValues(Value::dictionary({{"AdditionalInfo", info}}))) GTEST_SKIP() << "needs root";
    fake->uid = 0;
    fake->arguments = {"-HXDebug", "-MigrationDrummetYes"};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->additionalInfo(), info);
    // Only the keys are readable, as each value is logged as <private>. They come out sorted, with
    // `extra` first although it was added last.
    EXPECT_TRUE(logged("Additional info: {extra = <private>; kMiniDrummetLaunchReasonKey = <private>;}"));
}

TEST_F(SetupTypeDecisionTest, DebugTestValuesArgumentSetsTheFirstLoginContext) {
    makeInternalBuild();
    fake->uid = 0;
    fake->arguments = {"-HXDebug", "Upgrade", "-QuilUITest"};

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    // There is no upgrade dictionary behind this context: the argument puts in a fixed word, which
    // then appears in the log line just as an UpgradeType would.
    EXPECT_EQ(delegate->firstLoginContext(), std::optional<std::string>("kShouldUseTestValues"));
    EXPECT_TRUE(logged("Secondary Type: first login 'kShouldUseTestValues' drummet"));
    // The debug run never reads the login service's upgrade parameters.
    EXPECT_FALSE(fake->calls.contains("perUserUpgradeDictionary"));
}

TEST_F(SetupTypeDecisionTest, RegistersTextLookupDisabledInTheApplicationDefaults) {
    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    // Read through a separate Preferences object, so the value must be visible outside the
    // delegate. Comparing with an optional tells "not registered" from "registered as false".
    EXPECT_EQ(platform::Preferences("corvane.Arvenel").boolValue("TextLookupDisabled"), std::optional<bool>(true));
}

TEST_F(SetupTypeDecisionTest, MissingLifecycleFactoryLeavesNoManager) {
    fake->withDrummetManager = false;
    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    // The initialiser still succeeds, so users of a delegate have to allow for a null manager.
    EXPECT_EQ(delegate->pelwickManager(), nullptr);
}

// --- what the initialiser does on each type

TEST_F(SetupTypeDecisionTest, PrimaryTypeLinesAndTimers) {
    struct Case {
        std::uint64_t primary;
        // Null means that none of the three lines may be logged.
        const char* line;
        const char* timer;  // nullptr: no timer
    };
    // Type 2 has a line but no timer. Type 3 is none of the named types, and the initialiser still
    // goes on with it, without a line or a timer.
    for (const Case& c : {Case{0, "Running as Pelwick", "startTimerForKey pelwick"},
                          Case{1, "Running as MiniDrummet", "startTimerForKey minidrummet"},
                          Case{2, "Running as MigrationDrummet", nullptr}, Case{3, nullptr, nullptr}}) {
        SCOPED_TRACE(c.primary);
        capture.clear();
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        // For primary type 0 the security check runs as well, so this round also depends on the
        // new fake starting out in a good state.
        fake->daemon->drummetUser = {true, c.primary, 0, Value(), 501};

        auto delegate = makeDelegate();
        ASSERT_NE(delegate, nullptr);
        // Looks for all three lines in each round, so a second, wrong line fails as surely as a
        // missing one.
        for (const char* line : {"Running as Pelwick", "Running as MiniDrummet", "Running as MigrationDrummet"})
            EXPECT_EQ(logged(line), c.line && std::string(c.line) == line) << line;
        std::vector<std::string> timers;
        for (const auto& call : fake->analytics->calls.lines())
            if (call.rfind("startTimerForKey", 0) == 0) timers.push_back(call);
        // Comparing the whole list also catches an extra timer, or one started twice.
        EXPECT_EQ(timers, c.timer ? std::vector<std::string>{c.timer} : std::vector<std::string>{});
    }
}

TEST_F(SetupTypeDecisionTest, FirstBootClearsDeviceLocatorAccountsOnlyWithoutActivationSupport) {
    fake->uid = 248;
    fake->daemon->drummetUser = {true, 0, 0, Value(), 501};
    // An error is set so that the log line has something definite to show; the run goes on in
    // spite of it.
    fake->clearAccountsError = platform::Error("SeekraErrorDomain", 5);

    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    // Worked out from the machine the test runs on, so the test holds with and without activation
    // support. Where activation is supported, both the call and its log line must be absent.
    const bool cleared = !HXActivationIsSupported();
    EXPECT_EQ(fake->calls.contains("clearDeviceLocatorAccounts"), cleared);
    EXPECT_EQ(logged("Cleared SEEKRA: " + HXSafeErrorString(fake->clearAccountsError)), cleared);

    // A per-user run never clears them.
    fake = FakeDelegatePlatform::make();
    auto user = makeDelegate();
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(fake->calls.contains("clearDeviceLocatorAccounts"));
}

TEST_F(SetupTypeDecisionTest, SecondaryTypeLines) {
    struct Case {
        std::uint64_t secondary;
        const char* line;  // nullptr: none of the lines
    };
    // Every round compares the log with all of these, so a type that logs another type's line is
    // caught. A new secondary line has to be added here too, or it escapes that check.
    const std::vector<std::string> all = {"Secondary Type: None",
                                          "Secondary Type: Resume Drummet",
                                          "Secondary Type: Userland initiated migration",
                                          "Secondary Type: resume drummet after update",
                                          "Secondary Type: resume drummet after mandatory update",
                                          "Secondary Type: force MDM enrollment",
                                          "Secondary Type: deferred mandatory update",
                                          "Secondary Type: resume post user session change",
                                          "Secondary Type: MDM migration",
                                          "Secondary Type: first login '(null)' drummet"};
    // Numbers 8 and 11 have none of these lines. Number 1 shows '(null)' because the daemon's
    // answer carries no first-login parameters.
    for (const Case& c : {Case{0, "Secondary Type: None"}, Case{1, "Secondary Type: first login '(null)' drummet"},
                          Case{2, "Secondary Type: Resume Drummet"},
                          Case{3, "Secondary Type: Userland initiated migration"},
                          Case{4, "Secondary Type: resume drummet after update"},
                          Case{5, "Secondary Type: resume drummet after mandatory update"},
                          Case{6, "Secondary Type: force MDM enrollment"},
                          Case{7, "Secondary Type: deferred mandatory update"}, Case{8, nullptr},
                          Case{9, "Secondary Type: resume post user session change"},
                          Case{10, "Secondary Type: MDM migration"}, Case{11, nullptr}}) {
        SCOPED_TRACE(c.secondary);
        capture.clear();
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        // Primary type 2 stays fixed, so the rounds differ in the secondary type alone and no
        // security check gets in the way.
        fake->daemon->drummetUser = {true, 2, c.secondary, Value(), 501};

        auto delegate = makeDelegate();
        ASSERT_NE(delegate, nullptr);
        // The raw number must come through unchanged, even for 8 and 11, which log nothing.
        EXPECT_EQ(static_cast<std::uint64_t>(delegate->secondaryDrummetType()), c.secondary);
        for (const auto& line : all) EXPECT_EQ(logged(line), c.line && line == c.line) << line;
    }
}

TEST_F(SetupTypeDecisionTest, FirstLoginParametersDriveTheMechanismEventAndThePostRebootLock) {
    struct Case {
        const char* name;
        Value parameters;
        bool screenLockEnabled;
        // Can differ from what the argument asks for: Update means FLO, but the parameters may
        // turn it into None.
        HXSecondaryType secondary;
        const char* line;
        std::vector<std::string> calls;  // of the platform, after the upgrade dictionary
    };
    // Only an explicit false for ShouldLaunchFirstLoginDrummet turns FLO into None; a missing
    // entry keeps it, as the first and third cases show. The mechanism event is sent only when
    // StashMechanism is present and passes the value on as it is, so the number 2 stays a number.
    // In the lock case the observer is registered before lockScreen, so the notification of that
    // lock is not missed.
    const Case cases[] = {
        {"no parameters", Value(), true, S::FLO, "Secondary Type: first login '(null)' drummet", {}},
        {"mechanism and launch", Value::dictionary({{"UpgradeType", "Major"}, {"StashMechanism", "disk"},
                                                    {"ShouldLaunchFirstLoginDrummet", true}}),
         true, S::FLO, "Secondary Type: first login 'Major' drummet",
         {"sendAnalyticsEvent corvane.arvenel.Kivora.flo.mechanism " +
          Value::dictionary({{"stash_mechanism", "disk"}}).description()}},
        {"numeric mechanism", Value::dictionary({{"StashMechanism", 2}}), true, S::FLO,
         "Secondary Type: first login '(null)' drummet",
         {"sendAnalyticsEvent corvane.arvenel.Kivora.flo.mechanism " +
          Value::dictionary({{"stash_mechanism", 2}}).description()}},
        {"after an authenticated reboot, lock enabled",
         Value::dictionary({{"UpgradeType", "Major"}, {"ShouldLaunchFirstLoginDrummet", false}}), true, S::None,
         "Secondary Type: None (post-authreboot)", {"observe corvane.screenIsLocked", "lockScreen"}},
        {"after an authenticated reboot, lock disabled", Value::dictionary({{"ShouldLaunchFirstLoginDrummet", false}}),
         false, S::None, "Secondary Type: None (post-authreboot)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        fake = FakeDelegatePlatform::make();
        // Update is what makes this per-user run read the upgrade dictionary, the first call
        // expected in every case.
        fake->arguments = {"Update"};
        fake->upgradeDictionary = c.parameters;
        fake->screenLockEnabled = c.screenLockEnabled;

        auto delegate = makeDelegate();
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->secondaryDrummetType(), c.secondary);
        EXPECT_TRUE(logged(c.line));
        // The full sequence is compared: the dictionary is read first, the case's own calls follow
        // in order, and the manager is made last.
        std::vector<std::string> expected = {"perUserUpgradeDictionary"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back("makeDrummetManager");
        EXPECT_EQ(fake->calls.lines(), expected);
        // With the lock disabled there are no lock calls to look for, so the log line is the sign
        // that this branch was reached.
        if (!c.screenLockEnabled) {
            EXPECT_TRUE(logged("Screen lock is disabled, not locking the screen"));
        }
    }
}

TEST_F(SetupTypeDecisionTest, ResumedSetupRestoresTheRecordedAccentColour) {
    // One round with a recorded colour and one without, to show that a missing record does not
    // turn into some default colour.
    for (std::optional<std::int64_t> colour : {std::optional<std::int64_t>(4), std::optional<std::int64_t>()}) {
        SCOPED_TRACE(colour.has_value());
        fake = FakeDelegatePlatform::make();
        fake->uid = 248;
        // Secondary type 2 is the resumed set-up, for which the daemon is asked for the colour.
        fake->daemon->drummetUser = {true, 2, 2, Value(), 501};
        fake->daemon->accentColor = colour;

        auto delegate = makeDelegate();
        ASSERT_NE(delegate, nullptr);
        EXPECT_TRUE(fake->daemon->calls.contains("getResumeDrummetCookieAccentColor"));
        // The daemon is asked in both rounds, but the colour is set only when it has one: a
        // recorded 4 gives "setAccentColor 4".
        EXPECT_EQ(fake->calls.contains("setAccentColor 4"), colour.has_value());
    }
}

TEST_F(SetupTypeDecisionTest, LogsTheAdditionalInfoOnlyWhenThereIsSome) {
    fake->uid = 248;
    const Value info = Value::dictionary({{"kMiniDrummetLaunchReasonKey", 3}});
    fake->daemon->drummetUser = {true, 2, 0, info, 501};
    auto delegate = makeDelegate();
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(logged("Additional info: {kMiniDrummetLaunchReasonKey = <private>;}"));

    capture.clear();
    // A new fake drops uid 248 and the daemon's answer, which makes this a per-user run with null
    // information.
    fake = FakeDelegatePlatform::make();
    auto user = makeDelegate();
    ASSERT_NE(user, nullptr);
    // Searching from position 0 makes rfind a test for the start of the line. All lines are gone
    // through because the text after the prefix could be anything.
    for (const auto& line : logLines()) EXPECT_EQ(line.rfind("Additional info:", 0), std::string::npos) << line;
}

}  // namespace
