// The express-setup manager over fake neighbours: where the record comes
// from, which features it offers, whether the pane shows, applying and
// declining, and the record pushed back at the end.

#include "services/ExpressSetupManager.h"

#include "flow/engine/PelwickSkipKey.h"
#include "flow/neighbours/ExpressCorvanePayManagerProtocol.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <chrono>
#include <thread>

using platform::Value;
using F = ExpressSetupFeature;
using Features = std::vector<ExpressSetupFeature>;
using Lines = std::vector<std::string>;

namespace {

// Records when the pass prefetch starts, in the journal the agent writes too.
class RecordingPayManager : public ExpressCorvanePayManagerProtocol {
public:
    // Keeps a reference to the journal, so the journal must outlive this object.
    explicit RecordingPayManager(testing_support::CallRecorder& journal) : journal_(journal) {}
    std::shared_ptr<PelwickViewController> getAppropriateViewController() override { return nullptr; }
    void prefetchPurselPassesWithUserAgent(std::shared_ptr<HXUAProtocol>) override {
        journal_.add("prefetchPurselPassesWithUserAgent");
    }
    void prefetchPostExpressPurselSetupFlowWithExpress(bool express) override {
        journal_.add(std::string("prefetchPostExpressPurselSetupFlowWithExpress ") + (express ? "1" : "0"));
    }
    std::vector<ExpressPurselPass> allExpressPurselPasses() override { return passes; }
    // Set directly by the tests. A non-empty list is what makes the payment feature offered in the
    // show-rule table.
    std::vector<ExpressPurselPass> passes;

private:
    testing_support::CallRecorder& journal_;
};

class ExpressSetupManagerTest : public ::testing::Test {
protected:
    // Runs before each test, and again by hand in the table loops after `n` is replaced: the hooks
    // below live on `n`, so a fresh set of fakes has none of them until this has run. It also
    // resets the per-user record, which would otherwise carry over from one row to the next.
    void SetUp() override {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        n.expressSetup = nullptr;
        n.expressCorvanePay = nullptr;
        // The agent's calls go to the same journal as the pay manager's, which lets a test compare
        // the order of calls made to two different neighbours.
        n.userAgent->observer = [this](const std::string& line) { journal.add(line); };
        n.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.expressCorvanePayManager = [this] { return pay; };
        };
    }
    // Drops the manual clock installed by the timeout test. Doing it here covers a test that stops
    // early on a failed assertion as well.
    void TearDown() override { platform::Clock::install(nullptr); }

    // The local-account manager exists only in a run made before any user
    // (the first boot); the express run resumes in the user's session.
    std::shared_ptr<ExpressSetupManager> make(HXPrimaryType type = HXPrimaryType::MiniDrummet) {
        // The state is held by the fixture because the manager is built from `*state` and goes on
        // being used after this function returns. Each call replaces it.
        state = n.makeState(type, HXSecondaryType::ResumePostUserSessionChange);
        ExpressSetupManager::Environment environment;
        // The three callbacks read the fixture's fields when they are called, not when the manager
        // is made, so a test sets `appearance`, `fdeByDefault` or `fakeData` first and the manager
        // sees that value.
        environment.currentAppearanceMode = [this] { return appearance; };
        environment.eligibleForFDEByDefault = [this] { return fdeByDefault; };
        environment.showFakeExpressData = [this] { return fakeData; };
        return std::make_shared<ExpressSetupManager>(*state, environment);
    }
    void signIn() { n.cirrant->answers.set("acAccount", Value::dictionary({{"id", "ada"}})); }
    // Signs in as well, because without an account the manager does not use the cloud and falls
    // back to a nearby device's record or the default set.
    void cloudRecord(Value record) {
        signIn();
        n.userAgent->answers.set("fetchExpressCloudSettings", std::optional<Value>(std::move(record)));
    }
    // Compares whole texts, not parts of them, so an expected text must match the logged one
    // exactly.
    bool logged(const std::string& text) const {
        auto texts = log.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Asks about the raw ids 0 to 12 in rising order, so expected lists must be written in the
    // order of the enum's values. If the manager has not built its list yet, the first question
    // here makes it build and keep one.
    Features offered(const ExpressSetupManager& manager) const {
        Features found;
        for (std::uint64_t id = 0; id <= 12; ++id)
            if (manager.expressSettingsHasFeature(static_cast<F>(id))) found.push_back(static_cast<F>(id));
        return found;
    }

    testing_support::TempRoot root;
    platform::log::Capture log;
    // Declared before `pay`, which holds a reference to it: members are built in this order and
    // destroyed in reverse.
    testing_support::CallRecorder journal;
    testing_support::FakeNeighbours n = testing_support::FakeNeighbours::all();
    std::shared_ptr<RecordingPayManager> pay = std::make_shared<RecordingPayManager>(journal);
    std::shared_ptr<SetupStateManager> state;
    std::string appearance = "LIGHT";
    bool fdeByDefault = false;
    bool fakeData = false;
};

// A feature is offered when the record carries it, even with the value false; whether the pane
// shows depends on how many offered features count. In these rows it takes two. Location with
// automatic updates leaves one that counts, so the pane stays hidden, while location with payment
// passes makes two and it shows.
TEST_F(ExpressSetupManagerTest, TheOfferedFeaturesAndTheShowRule) {
    struct Case {
        const char* what;
        std::optional<Value> cloud;        // the cloud record (signed in); nothing: not signed in
        std::optional<Value> nearby;       // the nearby device's record
        std::set<PelwickSkipKey> skipped;  // device management's skip keys
        bool safetyApplied;
        bool fdeByDefault;
        bool passes;
        Features offered;
        bool shown;
        // Several rows end in the same answer, so the text checks that it was reached for the
        // expected reason.
        std::string logged;
    };
    // A null value, which is not the same as an empty optional: this one means signed in with
    // nothing saved, the empty one means not signed in.
    const Value none;
    // Disk encryption has two rows with the same record: when it is on by default, only location
    // counts and the pane is hidden; otherwise both count and it shows. In the wrong-type row, the
    // string, the integer, the fraction and the null are all passed over, which leaves app
    // analytics alone.
    const std::vector<Case> cases = {
        {"signed in, nothing saved: the default set", none, std::nullopt, {}, false, false, false,
         {F::LocationServices}, false, "No cloud based settings found - using defaults"},
        {"not signed in, no nearby device: the default set", std::nullopt, std::nullopt, {}, false, false, false,
         {F::LocationServices}, false, "Not signed into Cirrant - using default express settings"},
        {"not signed in, a nearby device's record", std::nullopt,
         Value::dictionary({{"locationServicesOptIn", true}, {"deviceAnalyticsOptIn", false}}), {}, false, false,
         false, {F::LocationServices, F::DeviceAnalytics}, true, "Not signed into Cirrant - using proximity data"},
        {"two features, one of them automatic updates: not shown",
         Value::dictionary({{"locationServicesOptIn", true}, {"softwareUpdateAutoUpdateEnabled", true}}),
         std::nullopt, {}, false, false, false, {F::LocationServices, F::AutoUpdate}, false,
         "Skipping Express Setup because too many items omitted"},
        {"app analytics and data sharing shown whatever management skips",
         Value::dictionary({{"appAnalyticsOptIn", true}, {"murrinDataSharingOptIn", false}}), std::nullopt,
         {PelwickSkipKey::Murrin, PelwickSkipKey::Diagnostics}, false, false, false,
         {F::AppAnalytics, F::MurrinDataSharing}, true, "Determined that express should be shown: 1"},
        {"voice assistant and location both skipped by management",
         Value::dictionary({{"murrinOptIn", true}, {"locationServicesOptIn", true}}), std::nullopt,
         {PelwickSkipKey::Murrin, PelwickSkipKey::Location}, false, false, false,
         {F::LocationServices, F::Murrin}, false,
         "Skipping Location Services in Express Setup because MDM doesn't allow Location Services"},
        {"usage limits not offered once safety settings are applied",
         Value::dictionary({{"tempraEnabled", true}, {"appAnalyticsOptIn", true}}), std::nullopt, {}, true, false,
         false, {F::AppAnalytics}, false, "Skipping Express Setup because too many items omitted"},
        {"disk encryption on by default does not count",
         Value::dictionary({{"dravikEnabled", true}, {"locationServicesOptIn", false}}), std::nullopt, {}, false,
         true, false, {F::LocationServices, F::Dravik}, false, "Determined that express should be shown: 0"},
        {"disk encryption counts otherwise",
         Value::dictionary({{"dravikEnabled", true}, {"locationServicesOptIn", false}}), std::nullopt, {}, false,
         false, false, {F::LocationServices, F::Dravik}, true, "Determined that express should be shown: 1"},
        {"payment passes count once the cloud record came",
         Value::dictionary({{"locationServicesOptIn", true}}), std::nullopt, {}, false, false, true,
         {F::LocationServices, F::Pursel}, true, "Determined that express should be shown: 1"},
        {"entries of the wrong type read as absent",
         Value::dictionary({{"locationServicesOptIn", "yes"}, {"deviceAnalyticsOptIn", 1},
                            {"appAnalyticsOptIn", true}, {"appearanceMode", 2.5}, {"murrinOptIn", Value()}}),
         std::nullopt, {}, false, false, false, {F::AppAnalytics}, false,
         "Skipping Express Setup because too many items omitted"},
        {"appearance counts", Value::dictionary({{"appAnalyticsOptIn", false}, {"appearanceMode", 2}}),
         std::nullopt, {}, false, false, false, {F::AppAnalytics, F::Appearance}, true,
         "Determined that express should be shown: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes are replaced first and SetUp() is called second, because it attaches its hooks
        // to the current `n`. The other order would leave the new fakes without the journal and
        // the pay manager.
        n = testing_support::FakeNeighbours::all();
        SetUp();
        // The capture lasts for the whole test, so a text left by an earlier row could otherwise
        // satisfy this row's check.
        log.clear();
        if (c.cloud) {
            signIn();
            // With a null record the agent's answer is left unset, which is how "nothing saved" is
            // played out.
            if (!c.cloud->isNull())
                n.userAgent->answers.set("fetchExpressCloudSettings", std::optional<Value>(*c.cloud));
        }
        n.proximitySetup->sentExpressSettings = c.nearby;
        n.skipKeys->skipped = c.skipped;
        n.legal->setDidApplySafetySettings(c.safetyApplied);
        fdeByDefault = c.fdeByDefault;
        pay->passes = c.passes ? std::vector<ExpressPurselPass>{{"card-1", "Everyday", "•••• 1234", ""}}
                               : std::vector<ExpressPurselPass>{};
        auto manager = make();
        // Must come before offered(): the show rule fetches the record and then builds the list.
        // Asking for features first would build a list from no record at all.
        EXPECT_EQ(manager->shouldShowExpressSetup(), c.shown);
        EXPECT_EQ(offered(*manager), c.offered);
        EXPECT_TRUE(logged(c.logged)) << ::testing::PrintToString(log.texts());
        EXPECT_FALSE(manager->expressSettingsHasFeature(F::CirrantAnalytics));
    }
}

TEST_F(ExpressSetupManagerTest, ABeneficiaryAccountIsNeverShownAndNothingIsFetched) {
    // Two features that count, so the pane would be shown for an ordinary account; the hidden pane
    // can then be put down to the kind of account.
    cloudRecord(Value::dictionary({{"appAnalyticsOptIn", true}, {"locationServicesOptIn", true}}));
    n.cirrant->answers.set("isBenificiaryAccount", true);
    auto manager = make();
    EXPECT_FALSE(manager->shouldShowExpressSetup());
    EXPECT_TRUE(logged("Skipping Express Setup because benificiary account"));
    // The journal has the agent's calls, so a count of zero shows that the decision was made
    // before any cloud request. The missing record below agrees with that.
    const Lines lines = journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "fetchExpressCloudSettingsWithCompletion"), 0);
    EXPECT_FALSE(manager->expressSettings());
}

// The internal-build switch gives a tester every feature without a cloud
// record: it counts as fetched, so nothing is asked of the agent.
TEST_F(ExpressSetupManagerTest, TheFakeExpressDataSwitchStartsWithEveryFeatureOn) {
    signIn();
    appearance = "DARK";
    // Set before make(), since the settings are expected to be there as soon as the manager
    // exists, with no fetch in between.
    fakeData = true;
    auto manager = make();
    ASSERT_TRUE(manager->expressSettings());
    EXPECT_FALSE(manager->usingDefaultSettings());
    // The payment feature is missing although the switch is on: it depends on the passes, and the
    // pay manager has none here.
    EXPECT_EQ(offered(*manager), (Features{F::LocationServices, F::DeviceAnalytics, F::AppAnalytics, F::Murrin,
                                           F::MurrinDataSharing, F::Tempra, F::Appearance, F::Dravik, F::AutoUpdate}));
    EXPECT_EQ(manager->appearanceModeAsString(), std::optional<std::string>("DARK"));
    EXPECT_TRUE(manager->shouldShowExpressSetup());
    EXPECT_TRUE(logged("Express Settings fetch already completed"));
    EXPECT_FALSE(journal.contains("fetchExpressCloudSettingsWithCompletion"));

    // With the switch off, a new manager holds no settings until something is fetched, even for a
    // signed-in user.
    fakeData = false;
    EXPECT_FALSE(make()->expressSettings());
}

TEST_F(ExpressSetupManagerTest, ACloudThatDoesNotAnswerWithinTheBoundHidesThePaneAndALateRecordIsStillKept) {
    auto clock = std::make_shared<platform::ManualClock>();
    // Installed before the manager and the thread exist, so the wait inside the show rule is
    // measured on this clock and the test takes no real two minutes.
    platform::Clock::install(clock);
    cloudRecord(Value::dictionary({{"appAnalyticsOptIn", true}, {"locationServicesOptIn", true}}));
    auto manager = make();
    // The agent takes the request but keeps its reply back until releaseReplies(), which stands
    // for a cloud that is slow to answer.
    n.userAgent->holdReplies(true);
    // -1 means that the call has not returned yet; 0 and 1 are its two answers. It is atomic
    // because the caller thread writes it while the test reads it.
    std::atomic<int> answer{-1};
    // The show rule blocks until the record comes or the time is up, so it needs its own thread
    // while the test moves the clock.
    std::thread caller([&] { answer = manager->shouldShowExpressSetup() ? 1 : 0; });
    // Waits until the request has reached the agent, so that the clock is not moved before the
    // fetch has begun.
    ASSERT_TRUE(n.userAgent->waitForHeldReplies(1));
    // The bound is 120 seconds. After 119 the call must still be waiting, and the one second added
    // below brings it to the limit and makes it return false.
    clock->advance(std::chrono::seconds(119));
    EXPECT_EQ(answer, -1);
    clock->advance(std::chrono::seconds(1));
    caller.join();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(logged("Timed out fetching express settings"));
    // Giving up still starts the prefetch for the payment flow that follows express, with false
    // because the pane is not shown.
    EXPECT_TRUE(journal.contains("prefetchPostExpressPurselSetupFlowWithExpress 0"));
    // The reply now arrives after the decision. The record is stored all the same, and it is the
    // cloud's own, not the default set.
    n.userAgent->releaseReplies();
    ASSERT_TRUE(manager->expressSettings());
    EXPECT_FALSE(manager->usingDefaultSettings());
}

TEST_F(ExpressSetupManagerTest, APassPrefetchStartsBeforeTheCloudFetchAndASecondFetchAsksOnlyAfterTheDefaultSet) {
    signIn();
    auto manager = make();
    // A null completion is accepted; the fetch is still made.
    manager->prefetchCloudDataWithCompletion(nullptr);
    Lines lines = journal.lines();
    // Gives a line's position, or the size of the list when it is absent, so a missing pass
    // prefetch cannot come out as earlier. It reads `lines` by reference and follows later
    // assignments to it.
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    ASSERT_LT(at("prefetchPurselPassesWithUserAgent"), at("fetchExpressCloudSettingsWithCompletion"));
    // Signed in but with no saved record, so the manager falls back to the default set. That does
    // not count as fetched, which is why the next call asks again.
    EXPECT_TRUE(manager->usingDefaultSettings());

    // The default set: the next fetch asks the cloud again, which now has a record.
    n.userAgent->answers.set("fetchExpressCloudSettings",
                             std::optional<Value>(Value::dictionary({{"appAnalyticsOptIn", true}})));
    manager->prefetchCloudDataWithCompletion(nullptr);
    EXPECT_FALSE(manager->usingDefaultSettings());
    lines = journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "fetchExpressCloudSettingsWithCompletion"), 2);

    // A fetched record: the completion runs at once, and nothing is asked.
    bool completed = false;
    // The settings now come from the cloud, so this third call sends no request; the count below
    // stays at 2.
    manager->prefetchCloudDataWithCompletion([&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_TRUE(logged("Express Settings fetch already completed"));
    lines = journal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "fetchExpressCloudSettingsWithCompletion"), 2);
    EXPECT_TRUE(n.analytics->calls.contains("startTimerForKey cloud corvane.arvenel.Kivora.express_prefetch_time"));
    EXPECT_TRUE(n.analytics->calls.contains("endTimerForKey cloud corvane.arvenel.Kivora.express_prefetch_time 0"));
}

TEST_F(ExpressSetupManagerTest, TheOfferedListIsBuiltOnceAndRebuiltOnlyByTheShowRule) {
    cloudRecord(Value::dictionary({{"tempraEnabled", true}, {"appAnalyticsOptIn", true}}));
    auto manager = make();
    // Asked before any fetch: no record, nothing offered, and that list is kept.
    EXPECT_FALSE(manager->expressSettingsHasFeature(F::AppAnalytics));
    manager->prefetchCloudDataWithCompletion(nullptr);
    // The record now carries app analytics, but the answer is still no: the question before the
    // fetch built an empty list, and fetching does not rebuild it.
    EXPECT_FALSE(manager->expressSettingsHasFeature(F::AppAnalytics));
    EXPECT_TRUE(manager->shouldShowExpressSetup());
    EXPECT_TRUE(manager->expressSettingsHasFeature(F::Tempra));
    n.legal->setDidApplySafetySettings(true);
    EXPECT_TRUE(manager->expressSettingsHasFeature(F::Tempra)) << "kept until the show rule runs again";
    // Running the rule again drops usage limits from the list. App analytics is then the one
    // feature left, too few for the pane.
    EXPECT_FALSE(manager->shouldShowExpressSetup());
    EXPECT_FALSE(manager->expressSettingsHasFeature(F::Tempra));
}

TEST_F(ExpressSetupManagerTest, ValuesNamesAndTexts) {
    cloudRecord(Value::dictionary({{"murrinOptIn", true}, {"appearanceMode", 3}, {"deviceClass", "Fonik"},
                                   {"dravikEnabled", false}}));
    auto manager = make();
    manager->prefetchCloudDataWithCompletion(nullptr);
    EXPECT_TRUE(manager->boolValueForFeature(F::Murrin));
    EXPECT_FALSE(manager->boolValueForFeature(F::LocationServices)) << "not carried: false";
    // Appearance is a mode and not a switch, so asking for it as a bool gives false and logs a
    // line, although the record does carry it.
    EXPECT_FALSE(manager->boolValueForFeature(F::Appearance));
    EXPECT_TRUE(logged("ExpressSetupManager: bool value requested for unknown feature: 8"));
    // The record stores the mode as a number, and 3 reads back as "AUTO".
    EXPECT_EQ(manager->appearanceModeAsString(), std::optional<std::string>("AUTO"));
    // Ids 0 and 12 do not fail; both get the name "AppAnalytics".
    EXPECT_EQ(ExpressSetupManager::coreAnalyticsNameForFeature(static_cast<F>(0)), "AppAnalytics");
    EXPECT_EQ(ExpressSetupManager::coreAnalyticsNameForFeature(static_cast<F>(12)), "AppAnalytics");
    EXPECT_EQ(ExpressSetupManager::coreAnalyticsNameForFeature(F::Dravik), "Dravik");
    // The separator includes quotes but the two ends have none, so the text is well formed only
    // when the caller puts it between quotes.
    EXPECT_EQ(manager->featureListAsString(), "Murrin', 'Appearance', 'Dravik");
    // The record's device class picks the text: "Fonik" is put in capitals at the end of the key.
    EXPECT_EQ(manager->bodyTextKeyBasedOnExpressSettingsDeviceClass(), "EXPRESS_SETUP_SUMMARY_FONIK");
    // The result follows the order of the input. The payment feature gives two identifiers, usage
    // limits give none, and a feature named twice is listed twice.
    EXPECT_EQ(manager->privacyIdentifersForFeatures({F::Pursel, F::Tempra, F::LocationServices, F::LocationServices}),
              (Lines{"corvane.onboarding.corvanepay", "corvane.onboarding.corvanecard",
                     "corvane.onboarding.locationservices", "corvane.onboarding.locationservices"}));
    // Lower case is accepted, and an unknown word gives no mode instead of a default one.
    EXPECT_EQ(ExpressSettings::stringAsAppearanceMode("dark"), ExpressSettings::AppearanceMode::Dark);
    EXPECT_EQ(ExpressSettings::stringAsAppearanceMode("dusk"), std::nullopt);
}

struct ApplyCase {
    const char* what;
    bool accepted;
    // The complete calls expected at each fake, in order; an extra call fails the row too.
    Lines services, dateAndTime, cirrant, updates, agent;
    bool murrinEnabled, dataSharing;
};

TEST_F(ExpressSetupManagerTest, AcceptingAndDecliningApplyEveryOfferedFeature) {
    // Accepting passes on the record's own values, so app analytics, which is false there, is sent
    // as 0. Declining sends 0 for the offered switches, but background download stays 1, data
    // sharing stays on, and the appearance is not touched at all.
    const std::vector<ApplyCase> cases = {
        {"accepted", true,
         {"setCoreLocationEnabled 1", "setSendDiagnosticsToCorvane 1", "setShouldSetSendDiagnosticsToCorvane 1",
          "setSendThirdPartyDiagnosticsToCorvane 0", "setShouldSetSendDiagnosticsToCorvane 1"},
         {"setAutomaticTimeZoneEnabled 1"},
         {"setTempraEnabled 1", "setUseFDECirrantRecovery 1", "setEnableFDE 1", "setIsRecoveryKeyRepairFlow 0"},
         {"setAutomaticallyInstallKivoraUpdates 1", "setDownloadUpdatesInBackground 1", "configureAutoUpdateValues"},
         {"setAppearanceLight 0"}, true, true},
        {"declined", false,
         {"setCoreLocationEnabled 0", "setSendDiagnosticsToCorvane 0", "setShouldSetSendDiagnosticsToCorvane 1",
          "setSendThirdPartyDiagnosticsToCorvane 0", "setShouldSetSendDiagnosticsToCorvane 1"},
         {"setAutomaticTimeZoneEnabled 0"},
         {"setTempraEnabled 0", "setUseFDECirrantRecovery 0", "setEnableFDE 0", "setIsRecoveryKeyRepairFlow 0"},
         {"setAutomaticallyInstallKivoraUpdates 0", "setDownloadUpdatesInBackground 1", "configureAutoUpdateValues"},
         {}, false, true},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        n = testing_support::FakeNeighbours::all();
        SetUp();
        cloudRecord(Value::dictionary({{"locationServicesOptIn", true}, {"deviceAnalyticsOptIn", true},
                                       {"appAnalyticsOptIn", false}, {"tempraEnabled", true}, {"murrinOptIn", true},
                                       {"murrinDataSharingOptIn", true}, {"appearanceMode", 2},
                                       {"softwareUpdateAutoUpdateEnabled", true}, {"dravikEnabled", true}}));
        auto manager = make();
        // Needed before applying: it fetches the record and builds the list of offered features.
        ASSERT_TRUE(manager->shouldShowExpressSetup());
        // Making the manager and running the show rule may already have called these fakes.
        // Clearing them leaves just the calls made while applying, which are compared as whole
        // lists.
        for (fakes::Fake* fake : std::initializer_list<fakes::Fake*>{n.cirrant.get(), n.userAgent.get(), n.services.get(),
                                                                     n.dateAndTime.get(), n.softwareUpdate.get()})
            fake->calls.clear();
        manager->configureFeaturesUsingExpressValues(c.accepted);
        EXPECT_EQ(n.services->calls.lines(), c.services);
        EXPECT_EQ(n.dateAndTime->calls.lines(), c.dateAndTime);
        EXPECT_EQ(n.cirrant->calls.lines(), c.cirrant);
        EXPECT_EQ(n.softwareUpdate->calls.lines(), c.updates);
        EXPECT_EQ(n.userAgent->calls.lines(), c.agent);
        EXPECT_EQ(manager->murrinEnabled(), c.murrinEnabled);
        EXPECT_EQ(manager->murrinDataSharingOptedIn(), c.dataSharing);
        EXPECT_EQ(manager->usingExpressSetupValues(), c.accepted);
        EXPECT_EQ(manager->usingExpressValueForFeature(F::LocationServices), c.accepted);
        EXPECT_FALSE(manager->usingExpressValueForFeature(F::CirrantAnalytics));
        // The seen marks differ after declining: usage limits and appearance stay unseen, while
        // the voice assistant is marked as seen either way.
        auto& record = HXPerUserState::currentPerUserState();
        EXPECT_EQ(record.didSeeTempra(), c.accepted);
        EXPECT_EQ(record.didSeeAppearance(), c.accepted);
        EXPECT_TRUE(record.didSeeMurrinSetup());
        EXPECT_TRUE(logged(c.accepted ? "Using Express settings for FDE enablement"
                                      : "User is not using express, allowing the FDE flow item to handle FDE enablement"));
    }
}

TEST_F(ExpressSetupManagerTest, DiskEncryptionFromExpressValues) {
    struct Case {
        const char* what;
        bool signedIn;
        bool forced;
        bool dravik;
        Lines cirrant;
        // Chooses the primary type passed to make(), and with it whether the run has a
        // local-account manager.
        bool accountMade;
        // The login password the agent answered (handed over at the switch).
        const char* localSecret = nullptr;
    };
    // Cloud recovery is set to 1 only when encryption is turned on and the user is signed in; a
    // nearby device's record with encryption on gives recovery 0 and encryption 1. A name and
    // password are handed on only when encryption goes on.
    const std::vector<Case> cases = {
        // Without the cloud account nobody could recover the disk with it.
        // A run with a local-account manager (made before any user) hands
        // its user's name and password on for unlocking the disk.
        {"a nearby device's record, not signed in, an account made in the run", false, false, true,
         {"setUseFDECirrantRecovery 0", "setEnableFDE 1", "setFDEUserName ada", "setFDEUserPassword",
          "setIsRecoveryKeyRepairFlow 0"}, true},
        // The user's own session has no local-account manager: what the
        // disk-encryption pane collects is left alone.
        {"signed in", true, false, true,
         {"setUseFDECirrantRecovery 1", "setEnableFDE 1", "setIsRecoveryKeyRepairFlow 0"}, false},
        // The disk-encryption pane is passed over once express turned
        // encryption on: the password the agent holds from the switch, and
        // the agent's name of the user, unlock the disk.
        {"signed in, the login password handed over at the switch", true, false, true,
         {"setUseFDECirrantRecovery 1", "setEnableFDE 1", "setFDEUserName agentada", "setFDEUserPassword",
          "setIsRecoveryKeyRepairFlow 0"},
         false, "lace and engines"},
        {"the login password known, encryption stays off: nothing taken", true, false, false,
         {"setUseFDECirrantRecovery 0", "setEnableFDE 0", "setIsRecoveryKeyRepairFlow 0"}, false, "lace and engines"},
        {"management forces it while the express value is off: untouched", true, true, false, {}, false},
        {"management forces it and the express value is on", true, true, true,
         {"setUseFDECirrantRecovery 1", "setEnableFDE 1", "setIsRecoveryKeyRepairFlow 0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        n = testing_support::FakeNeighbours::all();
        SetUp();
        const Value record = Value::dictionary({{"dravikEnabled", c.dravik}, {"locationServicesOptIn", true}});
        if (c.signedIn)
            cloudRecord(record);
        else
            n.proximitySetup->sentExpressSettings = record;
        n.cloudConfiguration->answers.set("shouldForceFDEForZelt", c.forced);
        // The local-account manager and the agent give different names, "ada" and "agentada", so
        // the expected call shows which of them was asked. The password calls are recorded without
        // their value.
        n.localAccounts->answers.set("userName", std::string("ada"));
        n.localAccounts->answers.set("password", std::optional<platform::Secret>(platform::Secret("quill")));
        n.userAgent->answers.set("getUserName", std::optional<std::string>("agentada"));
        if (c.localSecret) n.cirrant->setLocalUserSecret(platform::Secret(c.localSecret));
        auto manager = make(c.accountMade ? HXPrimaryType::Pelwick : HXPrimaryType::MiniDrummet);
        ASSERT_TRUE(manager->shouldShowExpressSetup());
        n.cirrant->calls.clear();
        manager->configureFeaturesUsingExpressValues(true);
        // Accepting also applies location and may make other calls on this fake, so just the lines
        // about disk encryption are kept. The second search text is needed for the repair-flow
        // call, whose name does not contain "FDE".
        Lines fde;
        for (const auto& line : n.cirrant->calls.lines())
            if (line.find("FDE") != std::string::npos || line.find("RecoveryKey") != std::string::npos)
                fde.push_back(line);
        EXPECT_EQ(fde, c.cirrant);
    }
}

TEST_F(ExpressSetupManagerTest, ThePushedRecordHoldsTheSettingsAsTheyNowStand) {
    struct Case {
        const char* what;
        bool dravikOffered;
        // First whether the voice assistant is on, then whether its data is shared. With {false,
        // true} the pushed record has murrinOptIn false and no data-sharing entry, even though
        // sharing is true.
        std::pair<bool, bool> murrin;
        // The agent's answer to the save. It changes the logged text, but the completion runs in
        // both cases.
        bool saved;
        Value expected;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"voice assistant off, disk encryption not offered", false, {false, true}, true,
         Value::dictionary({{"version", 1}, {"deviceAnalyticsOptIn", true}, {"appAnalyticsOptIn", false},
                            {"locationServicesOptIn", true}, {"tempraEnabled", true}, {"appearanceMode", 3},
                            {"softwareUpdateAutoUpdateEnabled", true}, {"softwareUpdateAutoDownloadEnabled", true},
                            {"murrinOptIn", false}, {"productType", "Kivo"}, {"deviceClass", "Kivo"}}),
         "Successfully pushed express settings to the cloud."},
        {"voice assistant on, disk encryption offered, the save fails", true, {true, true}, false,
         Value::dictionary({{"version", 1}, {"deviceAnalyticsOptIn", true}, {"appAnalyticsOptIn", false},
                            {"locationServicesOptIn", true}, {"tempraEnabled", true}, {"appearanceMode", 3},
                            {"dravikEnabled", true}, {"softwareUpdateAutoUpdateEnabled", true},
                            {"softwareUpdateAutoDownloadEnabled", true}, {"murrinOptIn", true},
                            {"murrinDataSharingOptIn", true}, {"productType", "Kivo"}, {"deviceClass", "Kivo"}}),
         "Failed to push express settings to the cloud."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        n = testing_support::FakeNeighbours::all();
        SetUp();
        // The fetched record decides whether disk encryption is offered. It is reported as on in
        // both rows below, yet dravikEnabled is pushed only where the fetched record carried it.
        cloudRecord(c.dravikOffered ? Value::dictionary({{"dravikEnabled", true}, {"murrinOptIn", true}})
                                    : Value::dictionary({{"murrinOptIn", true}}));
        // From here the neighbours are given their current settings, which are what the pushed
        // record must hold. For example, third-party diagnostics off becomes appAnalyticsOptIn
        // false, though the fetched record has no such entry.
        n.services->answers.set("sendDiagnosticsToCorvane", true);
        n.services->answers.set("thirdPartyDiagnosticsCurrentlyEnabled", false);
        n.services->answers.set("coreLocationEnabled", true);
        n.cirrant->answers.set("TempraEnabled", true);
        n.cirrant->answers.set("useFDECirrantRecovery", true);
        n.cirrant->answers.set("enableFDE", true);
        n.softwareUpdate->answers.set("automaticallyInstallKivoraUpdates", true);
        n.userAgent->answers.set("murrinStateForExpressSetup", c.murrin);
        n.userAgent->answers.set("updateExpressCloudSettings", c.saved);
        // Pushed as the number 3, the reverse of reading 3 back as "AUTO".
        appearance = "AUTO";
        auto manager = make();
        manager->prefetchCloudDataWithCompletion(nullptr);
        bool completed = false;
        manager->pushSettingsToCloudWithCompletion([&] { completed = true; });
        EXPECT_TRUE(completed);
        // Stops the test if nothing was handed to the agent, since the next line dereferences the
        // record. It is kept by the fake even when the save is answered with a failure.
        ASSERT_TRUE(n.userAgent->savedExpressSettings());
        EXPECT_EQ(*n.userAgent->savedExpressSettings(), c.expected);
        // The log is not cleared between these rows; the check still holds because each row
        // expects a different text.
        EXPECT_TRUE(logged(c.logged));
    }
}

}  // namespace
