#include "FakeUserAgent.h"
#include "StateTestSupport.h"
#include "flow/neighbours/BastilModeManagerProtocol.h"
#include "flow/neighbours/CloudConfigurationManagerProtocol.h"
#include "flow/neighbours/CountryManagerProtocol.h"
#include "flow/neighbours/ExpressSetupManagerProtocol.h"
#include "flow/neighbours/IntelligenceManagerProtocol.h"
#include "flow/neighbours/LocalUserAccountManagerProtocol.h"
#include "flow/neighbours/MDMSkipKeyManagerProtocol.h"
#include "flow/neighbours/PelwickAppDelegateProtocol.h"
#include "flow/neighbours/PreloginTasksManagerProtocol.h"
#include "flow/neighbours/SoftwareUpdateManagerProtocol.h"
#include "flow/neighbours/WareportManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using platform::Value;
using P = HXPrimaryType;
using S = HXSecondaryType;
using Journal = std::vector<std::string>;

class FakeCloudConfiguration : public CloudConfigurationManagerProtocol {
public:
    explicit FakeCloudConfiguration(Journal& j) : j_(j) {}
    void setInForcedEnrollmentMode(bool v) override { j_.push_back(fmt::format("forced enrollment {}", v)); }
    void setInMDMMigrationMode(bool v) override { j_.push_back(fmt::format("management migration {}", v)); }
    void gatherActivationInfo(bool v) override { j_.push_back(fmt::format("gather activation info {}", v)); }
    bool isManaged() const override { return false; }

private:
    Journal& j_;
};

class FakeLocalAccounts : public LocalUserAccountManagerProtocol {
public:
    explicit FakeLocalAccounts(Journal& j) : j_(j) {}
    std::optional<CreatedUser> user;
    void setCirrantManager(CirrantManagerProtocol*) override { j_.push_back("local: cloud manager"); }
    void setCloudConfigManager(CloudConfigurationManagerProtocol* m) override {
        j_.push_back(m ? "local: cloud configuration" : "local: no cloud configuration");
    }
    void setMigrationStateManager(MigrationStateManagerProtocol*) override { j_.push_back("local: migration state"); }
    void setSetupStateManager(SetupStateManager* s) override { j_.push_back(s ? "local: state" : "local: no state"); }
    std::optional<CreatedUser> createdUser() const override { return user; }
    bool allowCorvaneIDLocalAccountPasswordReset() const override { return false; }
    std::optional<platform::Data> contactsUserPictureData() const override { return std::nullopt; }
    std::optional<std::string> contactsUserPictureSavePathExtension() const override { return std::nullopt; }
    std::optional<platform::Data> faceletData() const override { return std::nullopt; }
    std::optional<std::string> faceletSavePathExtension() const override { return std::nullopt; }
    Value userChosenInflection() const override { return {}; }
    bool shouldCreateUser() const override { return true; }
    void resetPasswordPolicyWithCompletion(std::function<void()> c) override { c(); }

private:
    Journal& j_;
};

class FakePrelogin : public PreloginTasksManagerProtocol {
public:
    explicit FakePrelogin(Journal& j) : j_(j) {}
    void phase1Complete() override {}
    void kickoffPrimingTasks() override {}
    void runPreUserSwitchTasks() override {}
    void runOpportunisticPreloginTasks() override {}
    void runPreloginTasksWithCompletion(std::function<void()> c) override { c(); }
    SetupStateManager* setupStateManager() const override { return state_; }
    void setSetupStateManager(SetupStateManager* s) override {
        state_ = s;
        j_.push_back("prelogin: state");
    }

private:
    Journal& j_;
    SetupStateManager* state_ = nullptr;
};

class FakeSoftwareUpdate : public SoftwareUpdateManagerProtocol {
public:
    explicit FakeSoftwareUpdate(Journal& j) : j_(j) {}
    bool templateMigration = false;
    bool requiresDeferredMandatoryUpdate() override { return false; }
    void doVantrelUpdate() override { j_.push_back("translation layer update"); }
    bool needsTemplateMigrationBeforeShove() const override { return templateMigration; }
    void setNeedsTemplateMigrationBeforeShove(bool v) override { templateMigration = v; }
    bool isKivoraAutoUpdateManaged() const override { return false; }
    bool automaticallyInstallKivoraUpdates() const override { return false; }
    std::optional<std::string> spoofedCurrentProductMarketingVersion() const override { return std::nullopt; }
    std::optional<std::string> spoofedPreviousProductMarketingVersion() const override { return std::nullopt; }
    void prepareDeferredMandatoryUpdate() override {}
    std::optional<Value> deferredMandatoryUpdateProduct() const override { return std::nullopt; }
    void configureAutoUpdateValues() override {}

private:
    Journal& j_;
};

class FakeBastil : public BastilModeManagerProtocol {
public:
    explicit FakeBastil(Journal& j) : j_(j) {}
    void prefetchBastilPaneCloudInformation() override { j_.push_back("bastil: prefetch"); }
    void bastilPaneNeedsToShowWithCompletionHandler(std::function<void(bool)> c) override { c(false); }
    void writeOutMiniDrummetPrefsForBastilWithCompletionHandler(std::function<void()> c) override { c(); }
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> c) override { c(); }

private:
    Journal& j_;
};

class FakeCountry : public CountryManagerProtocol {
public:
    Value userSelectedCountry() const override { return Value::dictionary({{"ISO Country Code", "NZ"}}); }
};

class FakeIntelligence : public IntelligenceManagerProtocol {};

class FakeWareport : public WareportManagerProtocol {
public:
    bool wareportWillLaunch() const override { return false; }
    void shouldLaunchWareportWithCompletionHandler(std::function<void(bool)> c) override { c(false); }
    void writeOutMiniDrummetPrefsForWareportWithCompletionHandler(std::function<void()> c) override { c(); }
    void cleanUpMiniDrummetPrefsWithCompletionHandler(std::function<void()> c) override { c(); }
};

class FakeAppDelegate : public PelwickAppDelegateProtocol {
public:
    Value info;
    Value additionalInfo() const override { return info; }
    void performPreterminationTasksWithCompletion(std::function<void()> c) override { c(); }
};

// Every factory, each recording that it was called and with what.
class SetupStateManagerTest : public StateTest {
protected:
    SetupStateManagerFactories factories() {
        SetupStateManagerFactories f;
        auto note = [this](std::string what) { journal.push_back(std::move(what)); };
        f.userAgent = [this, note](std::uint32_t uid) {
            note(fmt::format("agent for {}", uid));
            return agent;
        };
        f.launchPreferencesHandler = [note] {
            note("launch preferences");
            return nullptr;
        };
        f.cloudConfigurationManager = [this, note] {
            note("cloud configuration");
            return std::make_shared<FakeCloudConfiguration>(journal);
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
        f.networkingManager = [note] {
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
        f.softwareUpdateManager = [this, note] {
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
        f.countryManager = [note](SetupStateManager&) {
            note("country");
            return std::make_shared<FakeCountry>();
        };
        f.multilingualManager = [note](SetupStateManager&) {
            note("multilingual");
            return nullptr;
        };
        f.migrationStateManager = [note](P p, S s) {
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
        f.cirrantManagerWithUserAgent = [note](std::shared_ptr<HXUAProtocol> a) {
            note(a ? "cloud account with agent" : "cloud account without agent");
            return nullptr;
        };
        f.bastilModeManager = [this, note](auto, auto) {
            note("bastil");
            return std::make_shared<FakeBastil>(journal);
        };
        f.registrationServerManager = [note](std::string region) {
            note("registration " + region);
            return nullptr;
        };
        f.expressSetupManager = [note](SetupStateManager&) {
            note("express");
            return nullptr;
        };
        f.showcaseManager = [note] {
            note("showcase");
            return nullptr;
        };
        f.legalAndRegulatoryManager = [note](std::shared_ptr<CountryManagerProtocol> country, HXPerUserState&) {
            note(country ? "legal with country" : "legal without country");
            return nullptr;
        };
        f.preloginTasksManager = [this, note] {
            note("prelogin");
            return std::make_shared<FakePrelogin>(journal);
        };
        f.wareportManager = [this, note](auto, auto, HXPerUserState&, auto) {
            note("wareport");
            ++wareportMade;
            return std::make_shared<FakeWareport>();
        };
        f.intelligenceManager = [this](auto, P) {
            ++intelligenceMade;
            return std::make_shared<FakeIntelligence>();
        };
        return f;
    }

    std::shared_ptr<SetupStateManager> make(P p, S s) {
        ::setenv("LANG", "en_NZ.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        return SetupStateManager::create(p, s, 501, factories(), &appDelegate);
    }

    Journal journal;
    std::shared_ptr<FakeUserAgent> agent = std::make_shared<FakeUserAgent>();
    std::shared_ptr<FakeLocalAccounts> localAccounts = std::make_shared<FakeLocalAccounts>(journal);
    std::shared_ptr<FakeSoftwareUpdate> softwareUpdate = std::make_shared<FakeSoftwareUpdate>(journal);
    FakeAppDelegate appDelegate;
    std::atomic<int> wareportMade{0};
    std::atomic<int> intelligenceMade{0};
};

TEST_F(SetupStateManagerTest, AFirstBootMakesTheManagersBeforeAnyUserInOrder) {
    auto state = make(P::Pelwick, S::None);
    EXPECT_EQ(journal, (Journal{"launch preferences", "cloud configuration", "incompatible software",
                                "forced enrollment false", "management migration false",
                                "gather activation info false", "skip keys", "power management", "networking",
                                "date and time", "services", "software update", "auto advance", "wifi", "country",
                                "multilingual", "migration state 0 0", "local accounts", "cloud account",
                                "local: cloud manager", "local: cloud configuration", "local: migration state",
                                "local: state", "proximity setup", "proximity enrollment", "language chooser record",
                                "legal with country", "prelogin", "prelogin: state", "translation layer update"}));
    EXPECT_NE(state->featureFlagsManager(), nullptr);
    EXPECT_NE(state->mdmSkipKeyManager(), nullptr);  // never absent
    EXPECT_FALSE(state->mdmSkipKeyManager()->shouldSkipPane(PelwickSkipKey::TOS));
    EXPECT_NE(state->countryManager(), nullptr);
    EXPECT_EQ(state->bastilModeManager(), nullptr);
    EXPECT_EQ(state->miniDrummetTargetUID(), 0u);
    EXPECT_EQ(state->miniDrummetLaunchReason(), HXMiniDrummetLaunchReason::None);
    EXPECT_EQ(state->preloginTasksManager()->setupStateManager(), state.get());
}

TEST_F(SetupStateManagerTest, APerUserRunLoadsTheRecordFromTheAgentFirst) {
    agent->record = Value::dictionary({{"DidSeePrivacy", true}, {"MiniDrummetLaunchReason", 5}});
    agent->replyFromAnotherThread = true;
    auto state = make(P::MiniDrummet, S::FLO);
    EXPECT_EQ(journal, (Journal{"launch preferences", "agent for 501", "cloud configuration", "incompatible software",
                                "forced enrollment false", "management migration false",
                                "gather activation info true", "skip keys", "power management", "networking",
                                "date and time", "services", "software update", "auto advance", "wifi",
                                "cloud account with agent", "bastil", "bastil: prefetch", "showcase",
                                "legal without country", "prelogin", "prelogin: state", "translation layer update"}));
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

TEST_F(SetupStateManagerTest, ResumingAfterASessionChangeAddsRegistrationProximityAndExpress) {
    appDelegate.info = Value::dictionary({{"kMiniDrummetLaunchReasonKey", 15}});
    auto state = make(P::MiniDrummet, S::ResumePostUserSessionChange);
    const Journal expectedTail{"bastil", "bastil: prefetch", "registration NZ", "proximity setup", "express",
                               "showcase"};
    auto at = std::search(journal.begin(), journal.end(), expectedTail.begin(), expectedTail.end());
    EXPECT_NE(at, journal.end());
    EXPECT_EQ(state->miniDrummetLaunchReason(), HXMiniDrummetLaunchReason::PostUserSessionChange);
}

struct ModeCase {
    S secondary;
    bool forced;
    bool migration;
};

TEST_F(SetupStateManagerTest, EnrollmentModesFollowTheSecondaryType) {
    for (const auto& c : {ModeCase{S::ForceMDMEnrollment, true, false}, ModeCase{S::MDMMigration, false, true}}) {
        journal.clear();
        make(P::Pelwick, c.secondary);
        EXPECT_NE(std::find(journal.begin(), journal.end(), fmt::format("forced enrollment {}", c.forced)),
                  journal.end());
        EXPECT_NE(std::find(journal.begin(), journal.end(), fmt::format("management migration {}", c.migration)),
                  journal.end());
    }
}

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
        appDelegate.info = c.info;
        agent->record.reset();
        auto state = make(P::MiniDrummet, c.secondary);
        EXPECT_EQ(static_cast<std::uint64_t>(state->getMiniDrummetLaunchReason()), c.reason);
    }
}

TEST_F(SetupStateManagerTest, TheLaunchReasonIsReadOnTheMainThreadFromAnyThread) {
    appDelegate.info = Value::dictionary({{"kMiniDrummetLaunchReasonKey", 14}});
    auto state = make(P::MiniDrummet, S::None);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> reason{0};
    std::thread reader([&] {
        reason = static_cast<std::uint64_t>(state->getMiniDrummetLaunchReason());
        done = true;
    });
    auto& loop = platform::RunLoop::main();
    while (!done) loop.runFor(std::chrono::milliseconds(5));
    reader.join();
    EXPECT_EQ(reason.load(), 14u);
}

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
class SilentRecordAgent : public FakeUserAgent {
public:
    void getHXPerUserState(std::function<void(std::optional<platform::Value>)> reply) override {
        {
            std::lock_guard lock(mutex);
            held = std::move(reply);
        }
        asked.notify_all();
    }
    bool waitForRequest() {
        std::unique_lock lock(mutex);
        return asked.wait_for(lock, std::chrono::seconds(10), [this] { return static_cast<bool>(held); });
    }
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
        clock->advance(kHXReplyWait);
    });
    auto state = make(P::MiniDrummet, S::FLO);
    mover.join();
    ASSERT_TRUE(silent->held);
    EXPECT_TRUE(logged("Timed out waiting for the per-user state from the user agent"));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "translation layer update"), journal.end())
        << "creation went on without the record";

    // The record that comes afterwards is not loaded.
    silent->held(Value::dictionary({{"DidSeePrivacy", true}}));
    EXPECT_FALSE(HXPerUserState::currentPerUserState().didSeePrivacy());
    platform::Clock::install(nullptr);
}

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
        opened.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
        return made;
    };
    localAccounts->user = LocalUserAccountManagerProtocol::CreatedUser{502};
    auto state = SetupStateManager::create(P::Pelwick, S::None, 0, std::move(f), &appDelegate);
    std::vector<std::shared_ptr<HXUAProtocol>> seen(6);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < seen.size(); ++i) callers.emplace_back([&, i] { seen[i] = state->hxuseragent(); });
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(steps.load(), 1);
    for (const auto& seenAgent : seen) EXPECT_EQ(seenAgent, made);
}

TEST_F(SetupStateManagerTest, TheAgentTargetsTheFirstCreatedUserForTheRestOfTheProcess) {
    auto state = make(P::Pelwick, S::None);
    EXPECT_EQ(state->targetUID(), SetupStateManager::kNoTargetUID);
    EXPECT_EQ(state->hxuseragent(), nullptr);
    EXPECT_TRUE(logged("Warning: Attempting to initialize an hxuseragent without a user to target"));
    EXPECT_EQ(state->wareportManager(), nullptr);
    EXPECT_TRUE(logged("Trying to create an wareport manager without an hxuseragent!"));
    EXPECT_EQ(state->intelligenceManager(), nullptr);
    EXPECT_TRUE(logged("Trying to create an intelligence manager without an hxuseragent!"));

    localAccounts->user = LocalUserAccountManagerProtocol::CreatedUser{502};
    EXPECT_EQ(state->targetUID(), 502u);
    EXPECT_EQ(state->hxuseragent(), agent);
    localAccounts->user = LocalUserAccountManagerProtocol::CreatedUser{503};
    EXPECT_EQ(state->hxuseragent(), agent);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "agent for 502"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "agent for 503"), 0);

    auto wareport = state->wareportManager();
    EXPECT_NE(wareport, nullptr);
    EXPECT_EQ(state->wareportManager(), wareport);
    EXPECT_EQ(wareportMade.load(), 1);
    EXPECT_TRUE(logged("Creating Wareport manager"));
}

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
    state->prepareForPostMigrationDeferredMandatoryUpdate();
    EXPECT_EQ(state->secondaryDrummetType(), S::DeferredMandatoryUpdate);
    EXPECT_TRUE(softwareUpdate->templateMigration);
    EXPECT_TRUE(logged("Preparing for post migration deferred mandatory update"));
    state->prepareForPostMigrationWithoutUsers();
    EXPECT_EQ(state->secondaryDrummetType(), S::None);
    journal.clear();
    state->createNewRegistrationServerManager();
    EXPECT_EQ(journal, Journal{"registration NZ"});
}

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
