/*
 * Drives CirrantManager through scripted fakes and checks its answers, the calls it makes and the
 * lines it logs. A manager is built either with make(), before any user, or with
 * initWithUserAgent(), which questions the agent while it is being created, so those answers have
 * to be scripted before perUser() is called. Storage answers and the family circle are kept for
 * one epoch, and resetState() starts the next. Tests of waiting hold the fakes' replies and, where
 * a bound matters, move a manual clock that is installed before the manager is made and removed at
 * the end.
 */
#include "cloudaccount/CirrantManager.h"

#include "cloudaccount/HXCirrantUtilities.h"
#include "cloudaccount/support/CirrantServiceLists.h"
#include "platform/cloudaccounts/AuthenticationAccounts.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "platform/cloudaccounts/CloudAccountServices.h"
#include "support/fakes/FakeCloudAccountBackEnd.h"
#include "support/fakes/FakeServicesManager.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using platform::Secret;
using platform::Value;

class CirrantManagerTest : public ::testing::Test {
protected:
    // Reads daemon and accounts at the moment of the call, so a test that replaces one of them has
    // to do it before calling this. The two lambdas hold the fixture itself and read
    // generatorWorks and tosMarker only when the manager calls them.
    CirrantManagerServices services() {
        CirrantManagerServices s;
        s.systemAdministration = daemon;
        s.utilities = std::make_shared<HXCirrantUtilities>(accounts);
        s.accountManager = accounts;
        s.recoveryKeyGenerator = [this]() -> std::optional<Secret> {
            // Counted before the outcome is known, so failed attempts are in the number too.
            ++generated;
            if (!generatorWorks) return std::nullopt;
            return Secret("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ");
        };
        s.tosRequiredCookieExists = [this] { return tosMarker; };
        return s;
    }
    // Uses the agent the fixture holds now. Creation blocks on some of the agent's replies, so
    // with held replies another thread has to release them.
    std::shared_ptr<CirrantManager> perUser() { return CirrantManager::initWithUserAgent(services(), agent); }
    // Looks for a part of any captured line, which lets a test show that no line holds a piece of
    // a secret.
    bool loggedContaining(std::string_view part) const {
        for (const auto& text : log.texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<fakes::FakeUserAgent> agent = std::make_shared<fakes::FakeUserAgent>();
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<platform::cloudaccounts::InMemoryAuthenticationAccounts> accounts =
        std::make_shared<platform::cloudaccounts::InMemoryAuthenticationAccounts>();
    bool generatorWorks = true;
    bool tosMarker = true;
    int generated = 0;
    // Captures from the construction of the fixture on, so a loop over cases has to clear it where
    // a line of an earlier case could satisfy a later one.
    platform::log::Capture log;
};

std::set<std::string> defaults() {
    const auto list = CirrantDefaultServicesToEnable();
    return {list.begin(), list.end()};
}

TEST_F(CirrantManagerTest, BeforeAnyUserTheRecordStartsEmptyWithTheDefaultServices) {
    auto manager = CirrantManager::make(services());
    EXPECT_EQ(manager->cirrantServicesToEnable(), defaults());
    // Comparing with defaults() follows any change of the list; the fixed count of 12 makes a
    // service added or dropped show.
    EXPECT_EQ(manager->cirrantServicesToEnable().size(), 12u);
    EXPECT_TRUE(manager->isFirstAccountLogin());
    EXPECT_FALSE(manager->isUpgrade());
    EXPECT_EQ(manager->username(), std::nullopt);
    EXPECT_TRUE(manager->storageBasedServicesInfo().isNull()) << "nothing fetched before a sign-in";
    EXPECT_EQ(manager->storageDeterminationSemaphore(), nullptr);
    EXPECT_TRUE(manager->acAccount().isNull());
    EXPECT_EQ(manager->additionalRequestAttributesDict(), Value::dictionary({{"upgrade-flow", false}}));
}

TEST_F(CirrantManagerTest, ThePerUserRunTakesItsStateFromTheAgent) {
    // In services, usage and localSecret nullopt means that the agent has no answer, which the
    // manager reports as a null Value, or as no secret.
    struct Case {
        const char* what;
        std::optional<std::string> signedIn;
        std::optional<Value> services;
        std::optional<Value> usage;
        std::optional<Secret> localSecret;
    };
    const Value entries = Value::array({Value::dictionary({{"serviceID", "photos"}, {"size", 1024}})});
    const Value usage = Value::dictionary({{"used", 5}, {"total", 50}});
    const std::vector<Case> cases{
        {"signed in, with storage", "ada@cirrant.net", entries, usage, Secret("login")},
        {"signed in, agent without storage answers", "ada@cirrant.net", std::nullopt, std::nullopt, std::nullopt},
        {"not signed in", std::nullopt, entries, usage, std::nullopt},
    };
    for (const auto& c : cases) {
        agent = std::make_shared<fakes::FakeUserAgent>();
        agent->answers.set("getLoggedInCirrantUserInfo", c.signedIn);
        agent->answers.set("getCirrantStorageBasedServicesInfo", c.services);
        agent->answers.set("getCirrantStorageBasedServicesInfo usage", c.usage);
        agent->answers.set("getLocalUserSecret", c.localSecret);
        log.clear();
        auto manager = perUser();
        // A per-user run counts as an upgrade even with nobody signed in; make() gives false.
        EXPECT_TRUE(manager->isUpgrade()) << c.what;
        EXPECT_EQ(manager->localUserSecret().has_value(), c.localSecret.has_value()) << c.what;
        EXPECT_EQ(agent->calls.count("readUserDebugValue WaitForStorageCalculations"), 1u) << c.what;
        if (c.signedIn) {
            EXPECT_EQ(manager->username(), c.signedIn) << c.what;
            EXPECT_FALSE(manager->isFirstAccountLogin()) << c.what;
            // In a per-user run the defaults are offered only when nobody is signed in; a
            // signed-in user starts with an empty set.
            EXPECT_TRUE(manager->cirrantServicesToEnable().empty()) << c.what;
            EXPECT_EQ(agent->calls.count("getCirrantStorageBasedServicesInfo"), 1u) << c.what;
            EXPECT_EQ(manager->storageBasedServicesInfo(), c.services.value_or(Value())) << c.what;
            EXPECT_EQ(manager->storageUsage(), c.usage.value_or(Value())) << c.what;
            EXPECT_TRUE(log.contains("Target user is signed in to Cirrant as " + *c.signedIn)) << c.what;
            EXPECT_TRUE(loggedContaining("Storage based services info: ")) << c.what;
        } else {
            EXPECT_EQ(manager->username(), std::nullopt) << c.what;
            EXPECT_TRUE(manager->isFirstAccountLogin()) << c.what;
            EXPECT_EQ(manager->cirrantServicesToEnable(), defaults()) << c.what;
            // Storage answers are scripted in this case too, so zero calls shows that the sign-in
            // decides whether storage is asked for.
            EXPECT_EQ(agent->calls.count("getCirrantStorageBasedServicesInfo"), 0u) << c.what;
            EXPECT_TRUE(log.contains("Target user is not signed in to Cirrant")) << c.what;
        }
    }
}

TEST_F(CirrantManagerTest, TheStorageFetchRunsOncePerSignInEpoch) {
    agent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
    auto manager = perUser();
    // Creation has already fetched the storage of the signed-in user, so a login in the same epoch
    // adds no call and the count stays 1.
    manager->loginSuccessful(agent);
    EXPECT_EQ(agent->calls.count("getCirrantStorageBasedServicesInfo"), 1u);
    manager->setHasLoggedTargetUserIn(true);
    // Clears the login flag and opens a new epoch, which is why the next login fetches again and
    // the count becomes 2.
    manager->resetState();
    EXPECT_FALSE(manager->hasLoggedTargetUserIn());
    manager->loginSuccessful(agent);
    EXPECT_EQ(agent->calls.count("getCirrantStorageBasedServicesInfo"), 2u);
    // Reading waits on the manager's queue, so the stored answer is in and no
    // work of the manager outlives the test.
    EXPECT_TRUE(manager->storageBasedServicesInfo().isNull());
}

TEST_F(CirrantManagerTest, TheStorageDeterminationReleasesEveryReaderAtOnce) {
    // A 1 counts as YES for the debug value, and YES is what makes the manager hand out a latch.
    agent->answers.set("readUserDebugValue", std::optional<Value>(Value(1)));
    agent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
    agent->answers.set("getCirrantStorageBasedServicesInfo", std::optional<Value>(Value::array({1})));
    agent->holdReplies(true);
    // perUser() below blocks on the debug value and then on the sign-in question, so their replies
    // have to be released from another thread.
    std::thread answerer([&] {
        // The debug value, the sign-in question and the local secret; the storage question stays held.
        for (int released = 0; released < 2; ++released) {
            // Waits for a held reply so that each round lets one through; if none comes the thread
            // ends, and join() below can still return.
            if (!agent->waitForHeldReplies(1)) return;
            agent->releaseOneReply();
        }
    });
    auto manager = perUser();
    answerer.join();
    ASSERT_TRUE(agent->waitForHeldReplies(2)) << "the storage question and the local secret are out";
    // Fetched before the replies are released, because the manager returns null for it once the
    // storage answer is in.
    auto latch = manager->storageDeterminationSemaphore();
    ASSERT_NE(latch, nullptr) << "the debug value asked readers to wait";
    EXPECT_TRUE(manager->storageBasedServicesInfo().isNull()) << "the getter itself never waits";

    std::atomic<int> released{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            // Only an opened latch counts, not a wait that ran out, so 3 means that no reader
            // timed out.
            if (latch->waitFor(std::chrono::seconds(10))) ++released;
        });
    agent->releaseReplies();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(released.load(), 3) << "one reply released every reader";
    EXPECT_EQ(manager->storageBasedServicesInfo(), Value::array({1}));
    EXPECT_EQ(manager->storageDeterminationSemaphore(), nullptr) << "later readers do not wait";
}

TEST_F(CirrantManagerTest, ASilentDebugValueHoldsCreationForThreeSecondsOnlyAndALateYesStillCounts) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    agent->answers.set("readUserDebugValue", std::optional<Value>(Value(true)));
    agent->holdReplies(true);
    std::thread mover([&] {
        // Moves time only once the debug question is out, so creation's wait ends by its bound and
        // not by an answer.
        if (agent->waitForHeldReplies(1)) clock->advance(CirrantManager::kDebugValueWait);
    });
    // The sign-in question is asked only after the wait for the debug value has ended, and
    // releasing everything at that point delivers the late YES as well.
    std::thread answerer([&] {
        // After the debug value, the sign-in question: let it through.
        if (agent->calls.waitFor("getLoggedInCirrantUserInfo")) agent->releaseReplies();
    });
    auto manager = perUser();
    mover.join();
    answerer.join();
    agent->releaseReplies();
    EXPECT_NE(manager->storageDeterminationSemaphore(), nullptr) << "a late YES still asks readers to wait";
    // Takes the manual clock out again, or later tests would run on a clock that nobody moves.
    platform::Clock::install(nullptr);
}

TEST_F(CirrantManagerTest, TheRecoveryKeyIsMadeOncePerRunAndNeverLogged) {
    struct Case {
        bool works;
        int calls;
        int generatedExpected;
        bool hasKey;
    };
    // Working generator: 3 calls, 1 generation, the key is reused. Failing generator: 2 calls, 2
    // generations, as a missing key is not remembered.
    const std::vector<Case> cases{{true, 3, 1, true}, {false, 2, 2, false}};
    for (const auto& c : cases) {
        generatorWorks = c.works;
        generated = 0;
        log.clear();
        auto manager = CirrantManager::make(services());
        std::optional<Secret> first;
        for (int i = 0; i < c.calls; ++i) {
            auto key = manager->createFDERecoveryKeyIfNeeded();
            if (i == 0) first = key;
            EXPECT_EQ(key.has_value(), c.hasKey);
            if (key && first) {
                EXPECT_TRUE(*key == *first) << "the same key every time";
            }
        }
        EXPECT_EQ(generated, c.generatedExpected) << "a failed generation is tried again";
        EXPECT_TRUE(log.contains("Created FDERecoveryKey"));
        EXPECT_FALSE(loggedContaining("ABCD"));
    }
}

TEST_F(CirrantManagerTest, TheDiskEncryptionRequestHoldsTheChoicesAndItsSecretsOnlyAfterTheLogLine) {
    // expectedPlain is what the log line may show; the recovery key and the password are added to
    // it only for the comparison with the returned state.
    struct Case {
        const char* what;
        std::function<void(CirrantManager&)> choose;
        platform::Dictionary expectedPlain;
        bool hasPassword;
    };
    const std::vector<Case> cases{
        {"nothing chosen", [](CirrantManager&) {},
         {{"shouldEscrowFDEKeyToMDM", false}, {"enableFDE", false}, {"recoveryKeyRepairFlow", false}}, false},
        {"cloud recovery without an account name",
         [](CirrantManager& m) {
             m.setEnableFDE(true);
             // The wish for cloud recovery alone adds no entry: CirrantRecoveryUserName is
             // expected only in the case that also sets a username.
             m.setUseFDECirrantRecovery(true);
         },
         {{"shouldEscrowFDEKeyToMDM", false}, {"enableFDE", true}, {"recoveryKeyRepairFlow", false}},
         false},
        {"everything",
         [](CirrantManager& m) {
             m.setEnableFDE(true);
             m.setUseFDECirrantRecovery(true);
             m.setUsername("ada@cirrant.net");
             m.setFDEUserName("ada");
             m.setFDEUserPassword(Secret("correct horse"));
             m.setShouldEscrowFDEKeyToMDM(true);
             m.setIsRecoveryKeyRepairFlow(true);
         },
         {{"FDEUserName", "ada"},
          {"shouldEscrowFDEKeyToMDM", true},
          {"enableFDE", true},
          {"recoveryKeyRepairFlow", true},
          {"CirrantRecoveryUserName", "ada@cirrant.net"}},
         true},
    };
    for (const auto& c : cases) {
        log.clear();
        auto manager = CirrantManager::make(services());
        c.choose(*manager);
        const Value state = manager->FDEState();
        platform::Dictionary expected = c.expectedPlain;
        const std::string line = "FDEState: " + Value(expected).description() + " - " +
                                 (c.hasPassword ? "Has credentials" : "No credentials");
        EXPECT_TRUE(log.contains(line)) << c.what;
        // The key is in the state in every case, even when nothing was chosen; the password only
        // when one was set.
        expected["FDERecoveryKey"] = "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ";
        if (c.hasPassword) expected["FDEUserPassword"] = "correct horse";
        EXPECT_EQ(state, Value(expected)) << c.what;
        EXPECT_EQ(manager->FDEState(), state) << c.what << ": asked twice, the same key";
        EXPECT_FALSE(loggedContaining("correct horse")) << c.what;
        EXPECT_FALSE(loggedContaining("ABCD-")) << c.what;
    }
}

TEST_F(CirrantManagerTest, AgreeingToTheTermsRemovesTheMarkerOnce) {
    struct Case {
        const char* what;
        bool marker;
        std::vector<bool> agreements;
        std::size_t removals;
    };
    // Only a change from not agreed to agreed removes the marker, and only while the marker
    // exists: YES, YES removes once, YES, NO, YES twice. The marker is scripted by tosMarker and
    // stays there after a removal.
    const std::vector<Case> cases{
        {"YES twice", true, {true, true}, 1},
        {"YES without the marker", false, {true}, 0},
        {"NO", true, {false, false}, 0},
        {"YES, NO, YES", true, {true, false, true}, 2},
    };
    for (const auto& c : cases) {
        daemon = std::make_shared<fakes::FakeSystemAdministration>();
        daemon->answers.set("removeTOSRequiredCookie", true);
        tosMarker = c.marker;
        auto manager = CirrantManager::make(services());
        for (bool agreed : c.agreements) manager->setAgreedToTOS(agreed);
        EXPECT_EQ(daemon->calls.countOperation("removeTOSRequiredCookie"), c.removals) << c.what;
        EXPECT_EQ(manager->agreedToTOS(), c.agreements.back()) << c.what;
    }
    EXPECT_TRUE(log.contains("Set did see license cookie via Cirrant: 1"));
}

TEST_F(CirrantManagerTest, ASignInIsTakenOverWithItsSecretsKeptApartAndUnlogged) {
    using namespace CirrantAuthResultKey;
    tosMarker = false;
    auto manager = CirrantManager::make(services());
    // Comes from the manager's own state and not from the results, yet it is part of the logged
    // summary below.
    manager->setCreating(true);
    // device.data sets the Corvane diagnostics pair and app.data the third-party pair. With true
    // and false given, both pairs read as set, but only the first as enabled; the Cirrant pair has
    // no key here and stays unset.
    const Value configuration = Value::dictionary({{"corvane.quelm.config.privacy.device.data", true},
                                                   {"corvane.quelm.config.privacy.app.data", false}});
    manager->updatedWithAuthResultsDict(Value::dictionary({{kUsername, "ada@cirrant.net"},
                                                           {kPassword, "hunter2!"},
                                                           {kPET, "pet-token-value"},
                                                           {kIsDovra2, true},
                                                           {kConfigurationInfo, configuration},
                                                           {kAcceptedTerms, "v2"}}));
    EXPECT_EQ(manager->username(), "ada@cirrant.net");
    ASSERT_TRUE(manager->password());
    EXPECT_EQ(manager->password()->reveal(), "hunter2!");
    ASSERT_TRUE(manager->pet());
    EXPECT_TRUE(manager->isDovra2());
    EXPECT_TRUE(manager->agreedToTOS());
    const Value stored = manager->authenticationResultsDictionary();
    EXPECT_EQ(stored.dictionaryValue()->count(kPassword), 0u) << "the password lives only as a secret";
    EXPECT_EQ(stored.dictionaryValue()->count(kPET), 0u);
    EXPECT_EQ(stored.dictionaryValue()->count(kUsername), 1u);
    // Compares the whole log, so any extra line fails the test; password and pet appear as YES
    // only, without their values.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"authentication results:", "    username: ada@cirrant.net",
                                                     "    password: YES", "    pet: YES", "    isDovra2: YES",
                                                     "    creating: YES", "    tos: v2"}));

    const std::vector<std::pair<bool, bool>> diagnostics{
        {manager->cirrantDiagnosticsValueSet(), false},       {manager->cirrantDiagnosticsEnabled(), false},
        {manager->cirrantCorvaneDiagnosticsValueSet(), true},  {manager->cirrantCorvaneDiagnosticsEnabled(), true},
        {manager->cirrantThirdPartyDiagnosticsValueSet(), true}, {manager->cirrantThirdPartyDiagnosticsEnabled(), false},
    };
    for (std::size_t i = 0; i < diagnostics.size(); ++i) EXPECT_EQ(diagnostics[i].first, diagnostics[i].second) << i;
}

TEST_F(CirrantManagerTest, OnlyAnAddressOfTheServiceDomainsIsAProvidedID) {
    // The part after a single @ has to equal one of the domains in full: a second @, a missing
    // domain or a longer name such as cirrant.net.example is refused.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases{
        {"ada@cirrant.net", true},     {"ada@cirrantmail.net", true}, {"ada@corvane.net", true},
        {"ada@example.org", false},    {"ada@x@cirrant.net", false},  {"ada.cirrant.net", false},
        {std::nullopt, false},         {"", false},                   {"ada@", false},
        // Domain names do not tell case apart.
        {"ada@CIRRANT.NET", true},     {"Ada@Corvane.Net", true},     {"ada@cirrant.net.example", false},
    };
    auto manager = CirrantManager::make(services());
    for (const auto& [name, provided] : cases) {
        manager->setUsername(name);
        EXPECT_EQ(manager->hasCorvaneProvidedID(), provided) << name.value_or("(none)");
    }
}

TEST_F(CirrantManagerTest, TheAccountObjectComesFromTheAgentAndAFoundOneIsKept) {
    const Value account = Value::dictionary(
        {{"firstName", "Ada"},
         {"lastName", "Quill"},
         {"isManaged", true},
         {"properties",
          Value::dictionary({{"AccountDelegate",
                              Value::dictionary({{"corvaneAccountInfo", Value::dictionary({{"hasPaymentInfo", true}})}})}})}});
    agent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
    auto manager = perUser();
    // A missing account is not remembered as the answer, so the one scripted later is found
    // without a new epoch.
    EXPECT_TRUE(manager->acAccount().isNull()) << "the agent has none";
    EXPECT_EQ(manager->userFullname(), std::nullopt);
    EXPECT_FALSE(manager->isQuimb());
    EXPECT_FALSE(manager->hasPaymentInfo());
    agent->answers.set("fetchACAccountForUsername", std::optional<Value>(account));
    EXPECT_EQ(manager->acAccount(), account) << "a missing account is asked for again";
    EXPECT_EQ(manager->userFullname(), "Ada Quill");
    EXPECT_TRUE(manager->isQuimb());
    EXPECT_TRUE(manager->hasPaymentInfo());
    // The reads above may each have asked, so the count is taken here and only its growth is
    // checked.
    const auto asked = agent->calls.countOperation("fetchACAccountForUsername");
    manager->acAccount();
    EXPECT_EQ(agent->calls.countOperation("fetchACAccountForUsername"), asked) << "a found account is kept";
}

// The profile picture comes from the signed-in account's object; without
// one (no account, no picture, a picture that is not image data) it is
// absent and the line says so. The password given is neither kept nor logged.
TEST_F(CirrantManagerTest, TheMeCardPhotoComesFromTheAccountObject) {
    struct Case {
        const char* what;
        std::optional<Value> account;
        std::optional<platform::Data> photo;
    };
    const platform::Data image{0x89, 0x50, 0x4e, 0x47};
    // The picture has to be held as data: the string ada.png is present under the right key and
    // still gives no photo.
    const std::vector<Case> cases = {
        {"an account with a picture", Value::dictionary({{"firstName", "Ada"}, {"picture", Value(image)}}), image},
        {"an account without one", Value::dictionary({{"firstName", "Ada"}}), std::nullopt},
        {"a picture that is not image data", Value::dictionary({{"picture", "ada.png"}}), std::nullopt},
        {"no account", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        agent = std::make_shared<fakes::FakeUserAgent>();
        agent->answers.set("getLoggedInCirrantUserInfo", std::optional<std::string>("ada@cirrant.net"));
        agent->answers.set("fetchACAccountForUsername", c.account);
        auto manager = perUser();
        manager->populateMeCardPhotoWithUsername(std::string("ada@cirrant.net"), Secret("engine-notes-1843"));
        EXPECT_EQ(manager->meCardPhoto(), c.photo);
        // The line is expected exactly when there is no photo, so a success that also logs it
        // fails.
        EXPECT_EQ(log.contains("unable to populate me card photo"), !c.photo.has_value());
        EXPECT_FALSE(loggedContaining("engine-notes-1843"));
    }
}

TEST_F(CirrantManagerTest, TheCloudPasswordIsNotTheLoginPasswordAndTheDiagnosticsTransferChangesNothing) {
    auto manager = CirrantManager::make(services());
    EXPECT_FALSE(manager->usesCirrantAsLogin());
    manager->cirrantAsLoginHasBeenDisabled();
    EXPECT_FALSE(manager->usesCirrantAsLogin());

    // From here on this name hides the fixture's services(), so the manager has to be made above
    // it.
    fakes::FakeServicesManager services;
    services.answers.set("corvaneDiagnosticsCurrentlySet", true);
    manager->transferCirrantDiagnosticsSettingsToUser(services);
    // An empty call list shows that the transfer neither reads nor writes a setting, although an
    // answer is scripted.
    EXPECT_EQ(services.calls.lines(), std::vector<std::string>{});
}

TEST_F(CirrantManagerTest, TheBeneficiaryCheckLogsItsAnswer) {
    auto manager = CirrantManager::make(services());
    EXPECT_FALSE(manager->isBenificiaryAccount());
    EXPECT_TRUE(log.contains("Beneficiary check - no account found - 0"));
    // Set after the manager was made: the manager shares this account store and looks again on
    // each check, and the logged number turns from 0 to 1 with the answer.
    accounts->setPrimaryAccount(platform::cloudaccounts::PrimaryAccount{platform::cloudaccounts::AgeRange::Adult, true});
    EXPECT_TRUE(manager->isBenificiaryAccount());
    EXPECT_TRUE(log.contains("Beneficiary check - found account - 1"));
}



// ---------------------------------------------------------------------------
// The family circle and parental control

class CirrantManagerFamilyTest : public CirrantManagerTest {
protected:
    // The back end is process-wide. The member is already initialised when the constructor's body
    // runs, so a real object is installed.
    CirrantManagerFamilyTest() { platform::cloudaccounts::CloudAccountServices::setBackEnd(backEnd); }
    // The body runs before the members are destroyed, so the back end is uninstalled while it
    // still exists.
    ~CirrantManagerFamilyTest() override { platform::cloudaccounts::CloudAccountServices::setBackEnd(nullptr); }

    static Value member(const char* name, bool controlled) {
        return Value::dictionary({{"AccountName", Value(name)},
                                  {"ParentalControls", Value(controlled)},
                                  {"AskToBuyEnabled", Value(false)}});
    }
    // An empty list gives a family with no members, which differs from the null Value that stands
    // for no family.
    static Value circle(std::initializer_list<Value> members) {
        return Value::dictionary({{"Members", Value(platform::Array(members))}});
    }

    std::shared_ptr<fakes::FakeCloudAccountBackEnd> backEnd = std::make_shared<fakes::FakeCloudAccountBackEnd>();
};

TEST_F(CirrantManagerFamilyTest, OnlyTheSignedInAccountUnderParentalControlsCounts) {
    struct Case {
        const char* name;
        Value circle;
        bool controlled;
    } cases[] = {
        {"no family", Value(), false},
        {"a family without controls", circle({member("ada@cloud.example", false), member("bo@cloud.example", false)}),
         false},
        {"another member is controlled", circle({member("ada@cloud.example", false), member("bo@cloud.example", true)}),
         false},
        {"controlled", circle({member("grace@cloud.example", false), member("ada@cloud.example", true)}), true},
        {"controlled, names in other cases", circle({member("ADA@Cloud.Example", true)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::log::Capture captured;
        backEnd->answers.set("familyCircle", c.circle);
        auto manager = CirrantManager::make(services());
        manager->setUsername(std::string("ada@cloud.example"));
        EXPECT_EQ(manager->isParentallyControlled(), c.controlled);
        EXPECT_TRUE(captured.contains(c.controlled ? "CirrantAccount is a parentally controlled account"
                                                   : "CirrantAccount is not a parentally controlled account"));
        EXPECT_TRUE(backEnd->calls.contains("familyCircle ada@cloud.example"));
    }
}

TEST_F(CirrantManagerFamilyTest, TheCircleIsAskedOncePerEpochAndNotBeforeThereIsAnAccount) {
    backEnd->answers.set("familyCircle", circle({member("ada@cloud.example", true)}));
    auto manager = CirrantManager::make(services());
    // With no username the circle is not asked for, and this empty result is not kept: the read
    // after setUsername() asks.
    EXPECT_TRUE(manager->familyMembers().isNull()) << "nobody signed in";
    EXPECT_EQ(backEnd->calls.countOperation("familyCircle"), 0u);

    manager->setUsername(std::string("ada@cloud.example"));
    EXPECT_EQ(manager->familyMembers().arrayValue()->size(), 1u);
    manager->isParentallyControlled();
    EXPECT_EQ(backEnd->calls.countOperation("familyCircle"), 1u) << "once per epoch";

    // A new answer in the back end is not seen until resetState() opens a new epoch. The username
    // outlives the reset, as without one no question would go out.
    backEnd->answers.set("familyCircle", circle({}));
    manager->resetState();
    EXPECT_FALSE(manager->isParentallyControlled()) << "a new epoch asks again";
    EXPECT_EQ(backEnd->calls.countOperation("familyCircle"), 2u);
}

TEST_F(CirrantManagerFamilyTest, ASilentFamilyServiceIsWaitedForTenSecondsAndALateAnswerIsStillKept) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    backEnd->answers.set("familyCircle", circle({member("ada@cloud.example", true)}));
    backEnd->holdReplies(true);
    auto manager = CirrantManager::make(services());
    manager->setUsername(std::string("ada@cloud.example"));

    std::atomic<bool> answered{false};
    std::optional<bool> controlled;
    std::thread asker([&] {
        controlled = manager->isParentallyControlled();
        answered = true;
    });
    ASSERT_TRUE(backEnd->waitForHeldReplies(1));
    // One second short of the bound, then the last second: the two steps show that the wait ends
    // at the bound and not earlier.
    clock->advance(CirrantManager::kFamilyCircleWait - std::chrono::seconds(1));
    EXPECT_FALSE(answered) << "still within the bound";
    clock->advance(std::chrono::seconds(1));
    // After the join the plain optional written by the thread can be read; answered is atomic
    // because it is read while the thread still runs.
    asker.join();
    // A wait that runs out counts as not controlled, although the circle, once it arrives, says
    // otherwise.
    EXPECT_EQ(controlled, std::optional<bool>(false));
    EXPECT_TRUE(log.contains("Timed out waiting for family circle"));

    backEnd->releaseReplies();
    EXPECT_TRUE(manager->isParentallyControlled()) << "the late answer is kept, not asked for again";
    EXPECT_EQ(backEnd->calls.countOperation("familyCircle"), 1u);
    platform::Clock::install(nullptr);
}

}  // namespace
