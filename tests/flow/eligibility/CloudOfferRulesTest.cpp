/*
 * Tests the rules around the Cirrant account: the sync and Drive offers, silent and ephemeral
 * sign-in, the screen lock question and Vexa enrollment. Answers are loaded into fakes for the
 * agent, daemon, networking, utilities and Cirrant manager, then a rule is called and checked by
 * its answer, its log lines and the calls the fakes recorded. Some rules also leave something
 * behind, such as a stamp in the per-user record or a decision kept for later calls, so the table
 * tests start each row from reset state.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXCloudOfferRules.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/DispatchLatch.h"
#include "support/fakes/FakeLocalUserAccountManager.h"

namespace {

using Lines = std::vector<std::string>;

class CloudOfferRules : public EligibilityTest {
protected:
    // Looks the record up at each call instead of holding a reference, so that after a reset the
    // tests work on whichever record is current then.
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }
};

TEST_F(CloudOfferRules, SyncDecisionPaths) {
    struct Case {
        const char* name;
        bool reachable, vexa, syncOn, screenLock;
        // The running version is 15.2.1 and only the first two components are compared: 15.1.4
        // becomes 15.1, differs from 15.2, and the pane is offered again. A seen version with a
        // single component, such as 15, can't be compared; that is logged and the offer is made.
        std::optional<std::string> lastSeen;
        // Whether the rule itself marks sync setup as seen. The refusals for no Vexa, sync already
        // on and no screen lock do so; being offline does not, nor does having seen the pane in
        // this version.
        bool answer, stamped;
        Lines lines;
    };
    const Case cases[] = {
        {"offline", false, true, false, true, std::nullopt, false, false,
         {"Sync setup was skipped because the internet is not reachable."}},
        {"no data protection", true, false, false, true, std::nullopt, false, true, {"Sync upsell skipped for non-Vexa user"}},
        {"already syncing", true, true, true, true, std::nullopt, false, true,
         {"Sync upsell skipped because Vexa sync is already enabled"}},
        {"no screen lock", true, true, false, false, std::nullopt, false, true,
         {"Sync upsell skipped because screen lock is not enabled"}},
        {"never seen", true, true, false, true, std::nullopt, true, false, {}},
        {"seen in this version", true, true, false, true, "15.2", false, false, {"LockrelSync: Comparing 15.2 to 15.2"}},
        {"seen in 15.1", true, true, false, true, "15.1.4", true, false, {"LockrelSync: Comparing 15.2 to 15.1"}},
        {"seen in 14.10: numbers, not decimals", true, true, false, true, "14.10", true, false,
         {"LockrelSync: Comparing 15.2 to 14.10"}},
        {"seen version of one component", true, true, false, true, "15", true, false,
         {"LockrelSync: System versions of incorrect format: 15->15.2.1"}},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        // Stamps live in the shared per-user record, so without this reset didSeeSyncSetup set by
        // the "no data protection" row would still be there for the rows that expect no stamp.
        HXPerUserState::resetCurrentPerUserStateForTesting();
        auto state = makeState();
        networking->answers.set("internetIsReachable", c.reachable);
        agent->answers.set("isVexaEnabled", c.vexa);
        agent->answers.set("isVexaLockrelSyncEnabled", c.syncOn);
        agent->answers.set("screenLockIsEnabled", c.screenLock);
        record().setLastSeenSyncProductVersion(c.lastSeen);
        EXPECT_EQ(HXTargetUserGetsVexaSyncUpsell(*state, agent), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
        EXPECT_EQ(record().didSeeSyncSetup(), c.stamped) << c.name;
    }
}

TEST_F(CloudOfferRules, ScreenLockOverrideWinsOverTheAgent) {
    agent->answers.set("screenLockIsEnabled", true);
    EXPECT_TRUE(HXTargetUserScreenLockIsEnabled(agent));
    HXSetScreenLockEnabledOverride(false);
    EXPECT_FALSE(HXTargetUserScreenLockIsEnabled(agent));
    // The count stays at 1 after two calls: with the override set, the agent is not even asked.
    EXPECT_EQ(agent->calls.count("screenLockIsEnabled"), 1u);
}

TEST_F(CloudOfferRules, SilentSignInResultIsKeptAndAnAlreadySignedInUserCounts) {
    auto state = makeState();
    // The name is set after the state object is built and the rule still finds it, because both
    // use the same manager.
    cirrant->setUsername(std::string("ada@example.net"));
    agent->answers.set("performSilentCorvaneIDReauthForUser", true);
    EXPECT_TRUE(_HXPrepareForPostCirrantLoginPanes(*state));
    EXPECT_TRUE(cirrant->hasLoggedTargetUserIn());
    EXPECT_TRUE(cirrant->calls.contains("loginSuccessful"));
    EXPECT_EQ(ruleLines(), (Lines{"_HXPrepareForPostCirrantLoginPanes calling performSilentCorvaneIDReauthForUser in hxuseragent",
                                  "performSilentCorvaneIDReauthForUser completed with success"}));
    // Already signed in: no second sign-in, and the answer is YES.
    capture.clear();
    EXPECT_TRUE(_HXPrepareForPostCirrantLoginPanes(*state));
    // The fake records an operation together with its argument, so the count is for this account
    // name. Still 1 after the second call, it shows that being signed in already is enough for
    // YES.
    EXPECT_EQ(agent->calls.count("performSilentCorvaneIDReauthForUser ada@example.net"), 1u);
    EXPECT_TRUE(ruleLines().empty());
}

TEST_F(CloudOfferRules, FailedSilentSignInReauthenticatesTheStoreAccountAndRecordsANewAccount) {
    auto state = makeState();
    cirrant->setUsername(std::string("ada@example.net"));
    // No reply is set for the silent sign-in, and it fails for both accounts. The store account
    // has a name of its own, so the rule tries it separately, which is visible as a second call
    // with that name.
    cirrant->answers.set("commerceAccountUsername", std::optional<std::string>("store@example.net"));
    // Marks the account as newly created, which makes the rule record the OS version through the
    // daemon. The short name it passes on, ada, is the agent's getUserName reply, not the
    // account's address.
    cirrant->answers.set("creating", true);
    agent->answers.set("getUserName", std::optional<std::string>("ada"));
    EXPECT_FALSE(_HXPrepareForPostCirrantLoginPanes(*state));
    EXPECT_FALSE(cirrant->hasLoggedTargetUserIn());
    EXPECT_TRUE(agent->calls.contains("performSilentCorvaneIDReauthForUser store@example.net"));
    EXPECT_TRUE(daemon->calls.contains("setOSVersionCirrantCreatedForUser ada"));
    for (const char* line : {"performSilentCorvaneIDReauthForUser completed with failure", "Store account reauth failed!",
                             "Setting Cirrant creation OS version for ada..."})
        EXPECT_TRUE(capture.contains(line)) << line;
    // Either outcome of recording the version is accepted; the test only requires that one of them
    // is logged.
    EXPECT_TRUE(capture.contains("Set Cirrant creation OS version successfully") ||
                capture.contains("Set Cirrant creation OS version with errors"));
}

TEST_F(CloudOfferRules, DriveDecisionPathsWithAStateObject) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
        bool signedIn, firstLogin, documents, createdUser, aborted;
        std::optional<std::string> account;
        bool server, answer;
        // Only the last line is compared, as it names the check that decided; the rule may log
        // others before it.
        const char* lastLine;
    };
    const Case cases[] = {
        {"signed out", HXPrimaryType::MiniDrummet, false, true, true, true, false, "id", true, false,
         "No Cirrant user signed in, skipping Cirrant Drive upsell"},
        {"returning user without documents", HXPrimaryType::MiniDrummet, true, false, false, true, false, "id", true,
         false, "Cloud Documents not enabled for pre-logged in user, skipping Cirrant Drive upsell"},
        {"no account id", HXPrimaryType::MiniDrummet, true, true, false, true, false, std::nullopt, true, false,
         "No Cirrant user, skipping Cirrant Drive upsell"},
        {"first boot without a user", HXPrimaryType::Pelwick, true, true, false, false, false, "id", true, false,
         "No created user, skipping Cirrant Drive upsell for now"},
        {"sign-in given up", HXPrimaryType::Pelwick, true, true, false, true, true, "id", true, false,
         "Cirrant Drive upsell was skipped because Cirrant setup was aborted"},
        {"server says yes", HXPrimaryType::MiniDrummet, true, true, false, true, false, "id", true, true,
         "We should show the Cirrant Drive upsell"},
        {"server says no", HXPrimaryType::MiniDrummet, true, true, false, true, false, "id", false, false,
         "We should not show the Cirrant Drive upsell"},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        // Replaced before makeState() so that the row's state object is built with a fresh manager
        // and no sign-in state carries over from the row before.
        cirrant = std::make_shared<fakes::FakeCirrantManager>();
        auto state = makeState(c.primary);
        // Set in the signed-out row as well: there the refusal comes from the utilities' answer
        // two lines below, not from the manager's flag.
        cirrant->setHasLoggedTargetUserIn(true);
        cirrant->answers.set("isFirstAccountLogin", c.firstLogin);
        cirrant->answers.set("abortSetup", c.aborted);
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        utilities->answers.set("targetUserSignedInAccountID", c.account);
        agent->answers.set("cirrantServiceIsEnabled", c.documents);
        agent->answers.set("shouldOfferCirrantDriveForUsername", c.server);
        auto accounts = std::make_shared<fakes::FakeLocalUserAccountManager>();
        if (c.createdUser) accounts->setCreatedUser(LocalUserAccountManagerProtocol::CreatedUser{501});
        state->setLocalUserAccountManager(accounts);
        // The utilities argument is null, yet the rows turn on what the utilities fake answers:
        // given a state object, the rule gets its utilities from there.
        EXPECT_EQ(HXTargetUserGetsCirrantDriveUpsell(state.get(), agent, nullptr), c.answer) << c.name;
        // Must be fatal, because calling back() on an empty vector is undefined.
        ASSERT_FALSE(ruleLines().empty()) << c.name;
        EXPECT_EQ(ruleLines().back(), c.lastLine) << c.name;
    }
}

TEST_F(CloudOfferRules, TheFirstServerDecisionHoldsForTheProcess) {
    // This call has no account id, so the answer is NO, and that NO becomes the decision for the
    // process. The later calls have an id and a server that would say YES, but still get NO.
    EXPECT_FALSE(HXCheckServerForCirrantDriveUpsell(std::nullopt, nullptr, agent));
    agent->answers.set("shouldOfferCirrantDriveForUsername", true);
    capture.clear();
    EXPECT_FALSE(HXCheckServerForCirrantDriveUpsell(std::string("id"), nullptr, agent));
    EXPECT_FALSE(HXCheckServerForCirrantDriveUpsell(std::string("id"), nullptr, agent));
    // A kept decision is still logged at each call, unlike the Tempra rule, which is silent the
    // second time.
    EXPECT_EQ(ruleLines(), (Lines{"We should not show the Cirrant Drive upsell", "We should not show the Cirrant Drive upsell"}));
    EXPECT_EQ(agent->calls.count("shouldOfferCirrantDriveForUsername id"), 0u);
}

TEST_F(CloudOfferRules, DriveWithoutAStateObjectAndItsMigration) {
    // Without a state object the utilities must be passed in, as there is nowhere else to take
    // them from. No answer has been set yet, and the rule takes the user as signed out.
    EXPECT_FALSE(HXTargetUserGetsCirrantDriveUpsell(nullptr, agent, utilities));
    EXPECT_EQ(ruleLines(), Lines{"Cirrant Drive upsell was skipped because the user is not logged into Cirrant"});
    utilities->answers.set("targetUserSignedIntoCirrant", true);
    capture.clear();
    EXPECT_FALSE(HXTargetUserCirrantDriveMigrationRequired(agent, utilities));
    EXPECT_EQ(ruleLines(), Lines{"Cloud Documents not enabled, skipping Cirrant Drive migration"});
    EXPECT_TRUE(agent->calls.contains("cirrantServiceIsEnabled corvane.Dataclass.Ubiquity"));

    HXDisableCirrantDriveForTargetUser(agent);
    EXPECT_TRUE(agent->calls.contains("cirrantSetServiceEnabled corvane.Dataclass.Ubiquity 0"));
    // With no agent there is nobody to tell; the call only has to return.
    HXDisableCirrantDriveForTargetUser(nullptr);
}

TEST_F(CloudOfferRules, EnrollmentStatusPassesTheAgentsReplyOnInTheCompletionsOrder) {
    auto state = makeState();
    cirrant->setHasLoggedTargetUserIn(true);
    agent->answers.set("beginVexaEnrollmentWithAuthenticationResults", std::int64_t{3});
    platform::DispatchLatch done;
    // Starts at -1 so that the 3 checked below can only have come through the completion.
    std::int64_t status = -1;
    HXDetermineTargetUserVexaEnrollmentStatus(state, platform::Secret("local"),
                                              [&](std::int64_t s, std::optional<platform::Value>, std::optional<platform::Value>) {
                                                  status = s;
                                                  done.signal();
                                              });
    // The completion writes to locals of this test by reference, so the test must wait for the
    // signal before reading status or leaving the scope.
    ASSERT_TRUE(done.waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(status, 3);
    // The payment rule was asked with the state object: the agent's pass state was consulted.
    EXPECT_TRUE(agent->calls.contains("shouldOfferCorvanePayEnrollment"));
}

TEST_F(CloudOfferRules, EphemeralSignInNeedsTheSetupUserAndTheSignInService) {
    auto state = makeState();
    // Relies on the tests not running as _hxsetupuser. The refusal comes before any ephemeral name
    // is stored, so there is nothing left to clean up.
    EXPECT_FALSE(HXEphemerallyLogInUser(*state));
    EXPECT_TRUE(capture.contains("Attempted ephemeral Cirrant sign in while not running as _hxsetupuser"));
    EXPECT_FALSE(cirrant->ephermeralUsername());
}

}  // namespace
