/*
 * Checks which managers the setup state object makes, in what order and with which arguments, for
 * a first boot and for a per-user run. Every factory is replaced by one that returns a fake or
 * nothing, and most of them write a line to a shared journal, which the tests compare with the
 * expected sequence. Other tests cover the launch reason, the wait for the user agent's record,
 * and managers that are made on first request, including requests from several threads at once.
 */
#include "StateTestSupport.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/locale/LanguageInfo.h"
#include "platform/prefs/Preferences.h"
#include "support/fakes/FakeAppDelegate.h"
#include "support/fakes/FakeBastilModeManager.h"
#include "support/fakes/FakeCloudConfigurationManager.h"
#include "support/fakes/FakeCountryManager.h"
#include "support/fakes/FakeIntelligenceManager.h"
#include "support/fakes/FakeLocalUserAccountManager.h"
#include "support/fakes/FakePreloginTasksManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"
#include "support/fakes/FakeUserAgent.h"
#include "support/fakes/FakeWareportManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::Value;
using P = HXPrimaryType;
using S = HXSecondaryType;
using Journal = std::vector<std::string>;

using FakeCloudConfiguration = fakes::FakeCloudConfigurationManager;
using FakeLocalAccounts = fakes::FakeLocalUserAccountManager;
using FakePrelogin = fakes::FakePreloginTasksManager;
using FakeSoftwareUpdate = fakes::FakeSoftwareUpdateManager;
using FakeBastil = fakes::FakeBastilModeManager;
using FakeIntelligence = fakes::FakeIntelligenceManager;
using FakeWareport = fakes::FakeWareportManager;
using FakeAppDelegate = fakes::FakeAppDelegate;

// A fake whose calls go into `journal` as "<prefix>: <call>".
template <typename FakeType>
std::shared_ptr<FakeType> journalled(Journal& journal, std::string prefix) {
    // The observer holds the journal by reference and the prefix by copy. The journal must
    // therefore outlive every fake made here, while the prefix may be a temporary.
    auto fake = std::make_shared<FakeType>();
    fake->observer = [&journal, prefix](const std::string& call) { journal.push_back(prefix + ": " + call); };
    return fake;
}

// Every factory, each recording that it was called and with what.
class SetupStateManagerTest : public StateTest {
protected:
    // Builds a fresh set on each call, so a test can change one entry before creating the state.
    // The functions refer to the fixture and may only run while it exists. Those that return
    // nothing stand for managers whose absence the creation has to tolerate.
    SetupStateManagerFactories factories() {
        SetupStateManagerFactories f;
        // Each factory takes its own copy of this small function, since the local one is gone when
        // the set is returned.
        auto note = [this](std::string what) { journal.push_back(std::move(what)); };
        // The member is read when the factory runs, not when it is built. A test can put another
        // agent in its place before creating the state.
        f.userAgent = [this, note](std::uint32_t uid) {
            note(fmt::format("agent for {}", uid));
            return agent;
        };
        f.launchPreferencesHandler = [note] {
            note("launch preferences");
            return nullptr;
        };
        // This fake is made inside the factory, so the plain line for the factory comes before the
        // prefixed lines for the calls made on it.
        f.cloudConfigurationManager = [this, note] {
            note("cloud configuration");
            return journalled<FakeCloudConfiguration>(journal, "cloud configuration");
        };
        f.incompatibleSoftwareManager = [note] {
            note("incompatible software");
            return nullptr;
        };
        f.mdmSkipKeyManager = [note] {
            note("skip keys");
            return nullptr;
        };
        f.powerManagementManager = [note] {
            note("power management");
            return nullptr;
        };
        f.networkingManager = [note](SetupStateManager&) {
            note("networking");
            return nullptr;
        };
        f.dateAndTimeManager = [note] {
            note("date and time");
            return nullptr;
        };
        f.servicesManager = [note] {
            note("services");
            return nullptr;
        };
        // Hands out the fixture's own fake instead of a new one, so a test can still inspect it
        // after the state has used it.
        f.softwareUpdateManager = [this, note](SetupStateManager&) {
            note("software update");
            return softwareUpdate;
        };
        f.autoAdvanceManager = [note] {
            note("auto advance");
            return nullptr;
        };
        f.wifiManager = [note](auto) {
            note("wifi");
            return nullptr;
        };
        // The selected country has the same region as the locale set in make, so a first-boot test
        // that sees NZ does not show which of the two was used.
        f.countryManager = [note](SetupStateManager&) {
            note("country");
            auto country = std::make_shared<fakes::FakeCountryManager>();
            country->answers.set("userSelectedCountry", Value::dictionary({{"ISO Country Code", "NZ"}}));
            return country;
        };
        f.multilingualManager = [note](SetupStateManager&) {
            note("multilingual");
            return nullptr;
        };
        // The types are written as numbers, so a first boot without a secondary type gives
        // migration state 0 0.
        f.migrationStateManager = [note](P p, S s, auto, auto) {
            note(fmt::format("migration state {} {}", static_cast<int>(p), static_cast<int>(s)));
            return nullptr;
        };
        f.localUserAccountManager = [this, note] {
            note("local accounts");
            return localAccounts;
        };
        f.cirrantManager = [note] {
            note("cloud account");
            return nullptr;
        };
        f.proximitySetupManager = [note](auto, auto) {
            note("proximity setup");
            return nullptr;
        };
        f.proximityZeltEnrollmentManager = [note](auto) {
            note("proximity enrollment");
            return nullptr;
        };
        f.languageCookieHandler = [note] {
            note("language chooser record");
            return nullptr;
        };
        // The line tells whether an agent was passed, which makes a wrong order visible: an agent
        // made too late would be recorded as missing.
        f.cirrantManagerWithUserAgent = [note](std::shared_ptr<HXUAProtocol> a) {
            note(a ? "cloud account with agent" : "cloud account without agent");
            return nullptr;
        };
        f.bastilModeManager = [this, note](auto, auto) {
            note("bastil");
            return journalled<FakeBastil>(journal, "bastil");
        };
        f.registrationServerManager = [note](std::string region) {
            note("registration " + region);
            return nullptr;
        };
        f.expressSetupManager = [note](SetupStateManager&) {
            note("express");
            return nullptr;
        };
        f.showcaseManager = [note](std::shared_ptr<NetworkingManagerProtocol>, std::shared_ptr<MDMSkipKeyManagerProtocol>) {
            note("showcase");
            return nullptr;
        };
        // Records whether a country manager was there. A first boot has one, a per-user run does
        // not.
        f.legalAndRegulatoryManager = [note](std::shared_ptr<CountryManagerProtocol> country, HXPerUserState&) {
            note(country ? "legal with country" : "legal without country");
            return nullptr;
        };
        f.preloginTasksManager = [this, note] {
            note("prelogin");
            return journalled<FakePrelogin>(journal, "prelogin");
        };
        f.wareportManager = [this, note](auto, auto, HXPerUserState&, auto) {
            note("wareport");
            ++wareportMade;
            return std::make_shared<FakeWareport>();
        };
        // Only counts and writes no journal line. It can run on a thread started by a test, and
        // the journal has no lock, while the counter is atomic.
        f.intelligenceManager = [this](auto, P) {
            ++intelligenceMade;
            return std::make_shared<FakeIntelligence>();
        };
        return f;
    }

    // Fixes the locale, so the region does not depend on the machine running the test. The two LC
    // variables are removed because they take precedence over LANG. The id is 501 in each case,
    // but a first boot does not use it as its target.
    std::shared_ptr<SetupStateManager> make(P p, S s) {
        ::setenv("LANG", "en_NZ.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        return SetupStateManager::create(p, s, 501, factories(), &appDelegate);
    }

    // Declared before the fakes that write to it. Members are initialized in this order and
    // destroyed in reverse, so the journal exists for as long as those fakes do.
    Journal journal;
    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<FakeLocalAccounts> localAccounts = journalled<FakeLocalAccounts>(journal, "local");
    std::shared_ptr<FakeSoftwareUpdate> softwareUpdate = journalled<FakeSoftwareUpdate>(journal, "software update");
    FakeAppDelegate appDelegate;
    std::atomic<int> wareportMade{0};
    std::atomic<int> intelligenceMade{0};
};

// The complete journal is compared, so an added, missing or moved step fails the test. No agent
// line appears, because there is no user to target yet. The word none after a setter means that
// the factory returned nothing for that manager.
TEST_F(SetupStateManagerTest, AFirstBootMakesTheManagersBeforeAnyUserInOrder) {
    auto state = make(P::Pelwick, S::None);
    EXPECT_EQ(journal, (Journal{"launch preferences", "cloud configuration", "incompatible software",
                                "cloud configuration: setInForcedEnrollmentMode 0",
                                "cloud configuration: setInMDMMigrationMode 0",
                                "cloud configuration: gatherActivationInfo 0", "skip keys", "power management", "networking",
                                "date and time", "services", "software update", "auto advance", "wifi", "country",
                                "multilingual", "migration state 0 0", "local accounts", "cloud account",
                                "local: setCirrantManager none", "local: setCloudConfigManager",
                                "local: setMigrationStateManager none", "local: setSetupStateManager",
                                "proximity setup", "proximity enrollment", "language chooser record",
                                "legal with country", "prelogin", "prelogin: setSetupStateManager",
                                "software update: doVantrelUpdate"}));
    EXPECT_NE(state->featureFlagsManager(), nullptr);
    EXPECT_NE(state->mdmSkipKeyManager(), nullptr);  // never absent
    // The factory returned nothing, so this answer comes from a substitute that does not skip the
    // pane.
    EXPECT_FALSE(state->mdmSkipKeyManager()->shouldSkipPane(PelwickSkipKey::TOS));
    EXPECT_NE(state->countryManager(), nullptr);
    EXPECT_EQ(state->bastilModeManager(), nullptr);
    // The id 501 was passed in but is not taken up on a first boot.
    EXPECT_EQ(state->miniDrummetTargetUID(), 0u);
    EXPECT_EQ(state->miniDrummetLaunchReason(), HXMiniDrummetLaunchReason::None);
    EXPECT_EQ(state->preloginTasksManager()->setupStateManager(), state.get());
}

// The agent is asked before the other managers are made, since some of them are handed the record.
// The reply arrives on another thread, so creation has to wait for it. Compared with a first boot,
// the activation information is gathered with 1 instead of 0, and no country, language or account
// managers are made.
TEST_F(SetupStateManagerTest, APerUserRunLoadsTheRecordFromTheAgentFirst) {
    agent->record = Value::dictionary({{"DidSeePrivacy", true}, {"MiniDrummetLaunchReason", 5}});
    agent->replyFromAnotherThread = true;
    auto state = make(P::MiniDrummet, S::FLO);
    EXPECT_EQ(journal, (Journal{"launch preferences", "agent for 501", "cloud configuration", "incompatible software",
                                "cloud configuration: setInForcedEnrollmentMode 0",
                                "cloud configuration: setInMDMMigrationMode 0",
                                "cloud configuration: gatherActivationInfo 1", "skip keys", "power management", "networking",
                                "date and time", "services", "software update", "auto advance", "wifi",
                                "cloud account with agent", "bastil", "bastil: prefetchBastilPaneCloudInformation",
                                "showcase", "legal without country", "prelogin", "prelogin: setSetupStateManager",
                                "software update: doVantrelUpdate"}));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeePrivacy());
    EXPECT_EQ(state->miniDrummetTargetUID(), 501u);
    EXPECT_EQ(state->targetUID(), 501u);
    // Launch information without a reason falls back to the record's.
    EXPECT_EQ(state->miniDrummetLaunchReason(), static_cast<HXMiniDrummetLaunchReason>(5));
    EXPECT_EQ(state->countryManager(), nullptr);
    EXPECT_EQ(state->expressSetupManager(), nullptr);
    EXPECT_EQ(state->hxuseragent(), agent);
    EXPECT_EQ(agent->recordRequests.load(), 1);
    EXPECT_TRUE(logged("initializing helper with target uid 501"));
}

// The secondary type adds managers that the plain per-user run does not make, and it also decides
// the launch reason, whatever number the launch information carries.
TEST_F(SetupStateManagerTest, ResumingAfterASessionChangeAddsRegistrationProximityAndExpress) {
    appDelegate.answers.set("additionalInfo", Value::dictionary({{"kMiniDrummetLaunchReasonKey", 15}}));
    auto state = make(P::MiniDrummet, S::ResumePostUserSessionChange);
    const Journal expectedTail{"bastil", "bastil: prefetchBastilPaneCloudInformation", "registration NZ", "proximity setup", "express",
                               "showcase"};
    // Looks for the expected lines as one unbroken run. Other lines may come before or after it,
    // but none in between.
    auto at = std::search(journal.begin(), journal.end(), expectedTail.begin(), expectedTail.end());
    EXPECT_NE(at, journal.end());
    EXPECT_EQ(state->miniDrummetLaunchReason(), HXMiniDrummetLaunchReason::PostUserSessionChange);
}

// The registration is for the region of the locale the person chose, not
// for the environment's (en_NZ here).
TEST_F(SetupStateManagerTest, RegistrationIsForTheRegionOfTheChosenLocale) {
    // The chosen locale is saved for the current user and synchronized before the state is
    // created, because the region is needed during creation.
    platform::Preferences chosen(platform::Preferences::kAnyApplication, platform::PrefUser::Current);
    chosen.set(platform::locale::LanguageInfo::kLocaleKey, Value("de_CH"));
    ASSERT_TRUE(chosen.synchronize());
    make(P::MiniDrummet, S::ResumePostUserSessionChange);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "registration CH"), journal.end());
    // Checking that NZ is missing rules out a second registration for the environment's region
    // beside the right one.
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "registration NZ"), journal.end());
}

struct ModeCase {
    S secondary;
    bool forced;
    bool migration;
};

TEST_F(SetupStateManagerTest, EnrollmentModesFollowTheSecondaryType) {
    for (const auto& c : {ModeCase{S::ForceMDMEnrollment, true, false}, ModeCase{S::MDMMigration, false, true}}) {
        // Both rounds write to the same journal. Without clearing it, a line from the first round
        // could satisfy a check in the second.
        journal.clear();
        make(P::Pelwick, c.secondary);
        // Converting the flag gives 1 or 0, the form in which the fake records its argument.
        // Forced enrollment thus expects 1 here and 0 for the migration mode.
        EXPECT_NE(std::find(journal.begin(), journal.end(), "cloud configuration: setInForcedEnrollmentMode " + std::to_string(c.forced)),
                  journal.end());
        EXPECT_NE(std::find(journal.begin(), journal.end(), "cloud configuration: setInMDMMigrationMode " + std::to_string(c.migration)),
                  journal.end());
    }
}

// The process record holds 5 as the fallback. Missing information or a reason of 0 gives 5, the
// number 14 is taken as it is, and the text 15 is converted to a number. When resuming after a
// session change the result is 12, even though 14 was passed.
TEST_F(SetupStateManagerTest, LaunchReasonRules) {
    HXPerUserState::currentPerUserState().setMiniDrummetLaunchReason(5);
    struct Case {
        Value info;
        S secondary;
        std::uint64_t reason;
    };
    for (const auto& c : {Case{Value(), S::None, 5}, Case{Value::dictionary({{"kMiniDrummetLaunchReasonKey", 0}}), S::None, 5},
                          Case{Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}}), S::None, 14},
                          Case{Value::dictionary({{"kMiniDrummetLaunchReasonKey", "15"}}), S::None, 15},
                          Case{Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}}), S::ResumePostUserSessionChange, 12}}) {
        appDelegate.answers.set("additionalInfo", c.info);
        // The agent has no record to give, so nothing loaded during creation can replace the 5 set
        // above.
        agent->record.reset();
        auto state = make(P::MiniDrummet, c.secondary);
        EXPECT_EQ(static_cast<std::uint64_t>(state->getMiniDrummetLaunchReason()), c.reason);
    }
}

TEST_F(SetupStateManagerTest, TheLaunchReasonIsReadOnTheMainThreadFromAnyThread) {
    appDelegate.answers.set("additionalInfo", Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}}));
    auto state = make(P::MiniDrummet, S::None);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> reason{0};
    std::thread reader([&] {
        reason = static_cast<std::uint64_t>(state->getMiniDrummetLaunchReason());
        done = true;
    });
    // The reader's request is answered on the main thread, so this thread has to keep its run loop
    // going. Joining the reader before that would leave both waiting for each other. The reason is
    // stored before the done flag, so it is ready when the loop ends.
    auto& loop = platform::RunLoop::main();
    while (!done) loop.runFor(std::chrono::milliseconds(5));
    reader.join();
    EXPECT_EQ(reason.load(), 14u);
}

// Without an agent factory there is no record to ask for, and creation goes on at once. The flag
// set beforehand stays in the process record, and managers that need an agent stay absent.
TEST_F(SetupStateManagerTest, WithoutAnAgentClientNothingWaits) {
    auto f = factories();
    f.userAgent = nullptr;
    HXPerUserState::currentPerUserState().setDidSeeTempra(true);
    auto state = SetupStateManager::create(P::MiniDrummet, S::FLO, 501, std::move(f), nullptr);
    EXPECT_EQ(state->hxuseragent(), nullptr);
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeTempra());
    EXPECT_EQ(state->wareportManager(), nullptr);
    EXPECT_EQ(state->miniDrummetLaunchReason(), HXMiniDrummetLaunchReason::None);
}

// An agent that takes the request for the record and never answers, until
// the test lets the answer go.
class SilentRecordAgent : public fakes::FakeUserAgent {
public:
    void getHXPerUserState(std::function<void(std::optional<platform::Value>)> reply) override {
        // Notified under the lock, so the test cannot end (and destroy this
        // agent) between the two.
        std::lock_guard lock(mutex);
        held = std::move(reply);
        asked.notify_all();
    }
    // The condition also covers a request that came before the wait began. The wait ends after ten
    // seconds and then returns false.
    bool waitForRequest() {
        std::unique_lock lock(mutex);
        return asked.wait_for(lock, std::chrono::seconds(10), [this] { return static_cast<bool>(held); });
    }
    // Guards the stored reply, which is set on the thread making the request and examined on the
    // waiting one.
    std::mutex mutex;
    std::condition_variable asked;
    std::function<void(std::optional<platform::Value>)> held;
};

TEST_F(SetupStateManagerTest, ARecordThatNeverComesIsGivenUpAtTheBoundAndNeverLoadedLater) {
    auto silent = std::make_shared<SilentRecordAgent>();
    agent = silent;
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    // Creation blocks this (the main) thread; another moves the clock once
    // the request is out.
    std::thread mover([&] {
        if (!silent->waitForRequest()) return;
        // The clock moves by exactly the bound, so reaching the limit must be enough to end the
        // wait. The test takes no real waiting time for it.
        clock->advance(kHXReplyWait);
    });
    auto state = make(P::MiniDrummet, S::FLO);
    mover.join();
    ASSERT_TRUE(silent->held);
    EXPECT_TRUE(logged("Timed out waiting for the per-user state from the user agent"));
    // The update step is the last line of a normal creation, so finding it shows that all earlier
    // steps were passed.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "software update: doVantrelUpdate"), journal.end())
        << "creation went on without the record";

    // The record that comes afterwards is not loaded.
    silent->held(Value::dictionary({{"DidSeePrivacy", true}}));
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeePrivacy());
    // The clock is installed for the whole process, so it is taken out again before other tests
    // run.
    platform::Clock::install(nullptr);
}

// The agent factory is held back while six threads ask for the agent. Callers that arrive during
// that step must wait for its result and not start a second one.
TEST_F(SetupStateManagerTest, CallersDuringTheTrampolineStepShareTheOneAgent) {
    auto f = factories();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> steps{0};
    auto made = agent;
    f.userAgent = [&](std::uint32_t) -> std::shared_ptr<HXUAProtocol> {
        ++steps;
        std::unique_lock lock(gate);
        // Gives up after ten seconds, so a gate that is never opened does not hold the test
        // forever.
        opened.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        return made;
    };
    // A created user is needed, because a first boot has no other user to target and the factory
    // would not be called.
    localAccounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{502});
    auto state = SetupStateManager::create(P::Pelwick, S::None, 0, std::move(f), &appDelegate);
    // The list has its full size before the threads start, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<std::shared_ptr<HXUAProtocol>> seen(6);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&, i] { seen[i] = state->hxuseragent(); });
    {
        // The flag changes under the lock, so the factory cannot check it and then miss the
        // notification.
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(steps.load(), 1);
    for (const auto& seenAgent : seen) EXPECT_EQ(seenAgent, made);
}

// Before a user exists, the agent and the managers that depend on it are absent, and each request
// logs why. These empty results are not kept: once user 502 is created, the same calls succeed.
TEST_F(SetupStateManagerTest, TheAgentTargetsTheFirstCreatedUserForTheRestOfTheProcess) {
    auto state = make(P::Pelwick, S::None);
    EXPECT_EQ(state->targetUID(), SetupStateManager::kNoTargetUID);
    EXPECT_EQ(state->hxuseragent(), nullptr);
    EXPECT_TRUE(logged("Warning: Attempting to initialize an hxuseragent without a user to target"));
    EXPECT_EQ(state->wareportManager(), nullptr);
    EXPECT_TRUE(logged("Trying to create an wareport manager without an hxuseragent!"));
    EXPECT_EQ(state->intelligenceManager(), nullptr);
    EXPECT_TRUE(logged("Trying to create an intelligence manager without an hxuseragent!"));

    localAccounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{502});
    EXPECT_EQ(state->targetUID(), 502u);
    EXPECT_EQ(state->hxuseragent(), agent);
    // A later user does not change the agent. The counts below show one agent made for 502 and
    // none for 503.
    localAccounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{503});
    EXPECT_EQ(state->hxuseragent(), agent);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "agent for 502"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "agent for 503"), 0);

    auto wareport = state->wareportManager();
    EXPECT_NE(wareport, nullptr);
    EXPECT_EQ(state->wareportManager(), wareport);
    EXPECT_EQ(wareportMade.load(), 1);
    EXPECT_TRUE(logged("Creating Wareport manager"));
}

// The per-user run already has its agent from creation, so the eight threads compete only for the
// manager itself. One is made and all of them receive it.
TEST_F(SetupStateManagerTest, LazyManagersAreMadeOnceAcrossThreads) {
    auto state = make(P::MiniDrummet, S::None);
    std::vector<std::shared_ptr<IntelligenceManagerProtocol>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = state->intelligenceManager(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(intelligenceMade.load(), 1);
    for (const auto& m : seen) EXPECT_EQ(m, seen.front());
    EXPECT_NE(seen.front(), nullptr);
    EXPECT_EQ(state->expressCorvanePayManager(), nullptr);  // its subsystem is absent
}

TEST_F(SetupStateManagerTest, MigrationOperations) {
    auto state = make(P::Pelwick, S::None);
    // Changes the secondary type of an existing state and tells the update manager that a
    // migration step is needed first. The next operation sets the type back to none.
    state->prepareForPostMigrationDeferredMandatoryUpdate();
    EXPECT_EQ(state->secondaryDrummetType(), S::DeferredMandatoryUpdate);
    EXPECT_TRUE(softwareUpdate->needsTemplateMigrationBeforeShove());
    EXPECT_TRUE(logged("Preparing for post migration deferred mandatory update"));
    state->prepareForPostMigrationWithoutUsers();
    EXPECT_EQ(state->secondaryDrummetType(), S::None);
    // Drops the lines from creation, so the comparison below sees only what the new registration
    // does.
    journal.clear();
    state->createNewRegistrationServerManager();
    EXPECT_EQ(journal, Journal{"registration NZ"});
}

// Every factory is empty and there is no app delegate. Creation still succeeds: the feature flags
// and skip key managers are present, the other managers checked here stay empty, and without an
// account manager there is no target user.
TEST_F(SetupStateManagerTest, AbsentManagersStayEmpty) {
    auto state = SetupStateManager::create(P::Pelwick, S::None, 0, SetupStateManagerFactories{}, nullptr);
    EXPECT_NE(state->featureFlagsManager(), nullptr);
    EXPECT_NE(state->mdmSkipKeyManager(), nullptr);
    EXPECT_EQ(state->cloudConfigurationManager(), nullptr);
    EXPECT_EQ(state->preloginTasksManager(), nullptr);
    EXPECT_EQ(state->analyticsManager(), nullptr);
    EXPECT_EQ(state->legalAndRegulatoryManager(), nullptr);
    EXPECT_EQ(state->targetUID(), SetupStateManager::kNoTargetUID);
}

}  // namespace
