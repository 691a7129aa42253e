/*
 * Drives the per-user offer rules for diagnostics, Murrin, payment cards and automatic updates
 * through tables of cases. A case sets canned answers on the fakes, fills in the per-user record,
 * calls the rule, and compares both the answer and the log lines. The log line tells which branch
 * decided, which a bare yes or no could not. Some answers are cached between calls, so tables
 * clear the caches where a remembered answer could spoil the next case, while other tests leave
 * them alone to show what is remembered.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "support/fakes/FakeExpressCorvanePayManager.h"
#include "support/fakes/FakeServicesManager.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <optional>
#include <set>

namespace {

using Lines = std::vector<std::string>;

class PerUserOfferRules : public EligibilityTest {
protected:
    // Returns a reference to the shared current record, so a value written through it is also seen
    // by rules that take no record argument, such as HXDiagnosticsUpsellVersionIsStale.
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }
    std::shared_ptr<fakes::FakeServicesManager> services = std::make_shared<fakes::FakeServicesManager>();
};

TEST_F(PerUserOfferRules, DiagnosticsDecisionPaths) {
    struct Case {
        const char* name;
        std::set<PelwickSkipKey> skipped;
        std::vector<const char*> servicesYes;
        bool admin;
        std::optional<std::string> lastSeen;
        bool offered;
        const char* line;
    };
    const char* kShowSet = "Showing diagnostics upsell: ThirdPartyApplicationDataSubmissionEnabledIsSet YES AutoSubmitEnabledIsSet YES";
    // The version limit is 10.15, itself included: with express values in use, 10.14.6 or no
    // version brings the reprompt, while 10.15 lets the express values stand. The seed build is
    // refused because maker analytics is also on; the block after the loop takes that one answer
    // away and gets a yes.
    const Case cases[] = {
        {"management", {PelwickSkipKey::Diagnostics}, {}, true, std::nullopt, false,
         "Skipping diagnostics upsell as specified by MDM"},
        {"forced", {}, {"diagnosticsLocked"}, true, std::nullopt, false, "Skipping diagnostics upsell, prefs are forced"},
        {"not admin", {}, {}, false, std::nullopt, false, "Skipping diagnostics upsell for a non-admin user"},
        {"never seen", {}, {"usingExpressSetupValues"}, true, std::nullopt, true,
         "Showing diagnostics upsell for application settings reprompt"},
        {"seen before 10.15", {}, {"usingExpressSetupValues"}, true, "10.14.6", true,
         "Showing diagnostics upsell for application settings reprompt"},
        {"express", {}, {"usingExpressSetupValues"}, true, "10.15", false,
         "Skipping diagnostics upsell and using express values"},
        {"already set", {}, {"thirdPartyDiagnosticsCurrentlySet", "corvaneDiagnosticsCurrentlySet"}, true, "15.0", false,
         "Skipping diagnostics upsell, application data submission is already set"},
        {"seed build with maker analytics on", {},
         {"thirdPartyDiagnosticsCurrentlySet", "corvaneDiagnosticsCurrentlySet", "isSeedBuild",
          "corvaneDiagnosticsCurrentlyEnabled"},
         true, "15.0", false, "Skipping diagnostics upsell, application data submission is already set"},
        {"nothing set", {}, {}, true, "15.0", true,
         "Showing diagnostics upsell: ThirdPartyApplicationDataSubmissionEnabledIsSet NO AutoSubmitEnabledIsSet NO"},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        skipKeys->skipped = c.skipped;
        services = std::make_shared<fakes::FakeServicesManager>();
        for (const char* answer : c.servicesYes) services->answers.set(answer, true);
        agent->answers.set("userIsAdmin", c.admin);
        record().setLastSeenDiagnosticsProductVersion(c.lastSeen);
        // Emptied right before the call, because the lines are compared as a whole, with their
        // number and order.
        capture.clear();
        EXPECT_EQ(HXTargetUserGetsDiagnosticsUpsellExtended(agent, services, record(), skipKeys), c.offered) << c.name;
        EXPECT_EQ(ruleLines(), Lines{c.line}) << c.name;
    }

    // A seed build whose maker-analytics setting was turned off asks again.
    HXResetEligibilityCachesForTesting();
    skipKeys->skipped.clear();
    services = std::make_shared<fakes::FakeServicesManager>();
    // The same answers as in the seed row above, without corvaneDiagnosticsCurrentlyEnabled. Two
    // lines are expected: the reason for asking again, then the usual line, with YES twice because
    // both settings are present.
    for (const char* answer : {"thirdPartyDiagnosticsCurrentlySet", "corvaneDiagnosticsCurrentlySet", "isSeedBuild"})
        services->answers.set(answer, true);
    capture.clear();
    EXPECT_TRUE(HXTargetUserGetsDiagnosticsUpsellExtended(agent, services, record(), skipKeys));
    EXPECT_EQ(ruleLines(),
              (Lines{"Showing the diagnostics upsell again, the forced diagnostics settings have since been disabled",
                     kShowSet}));
}

TEST_F(PerUserOfferRules, DiagnosticsShortFormSkipsChildAccountsAndWorksWithoutTheOptInsSubsystem) {
    auto state = makeState();
    agent->answers.set("userIsAdmin", true);
    // The caches are not cleared between the two calls, so the refusal for a child account must
    // not be remembered for the next one.
    utilities->answers.set("isCirrantAccountNonAdult", true);
    EXPECT_FALSE(HXTargetUserGetsDiagnosticsUpsell(*state, agent));
    utilities->answers.set("isCirrantAccountNonAdult", false);
    // No services manager in this build: nothing is forced or set, and a user who never saw it gets it.
    EXPECT_TRUE(HXTargetUserGetsDiagnosticsUpsell(*state, agent));
    // No version has been recorded yet, which counts as stale; 15.0 is recent enough to end that.
    EXPECT_TRUE(HXDiagnosticsUpsellVersionIsStale());
    record().setLastSeenDiagnosticsProductVersion(std::string("15.0"));
    EXPECT_FALSE(HXDiagnosticsUpsellVersionIsStale());
}

// The first answer is kept: the second call passes false and the agent would now say no, yet the
// result stays yes and the agent has been asked once.
TEST_F(PerUserOfferRules, MurrinAsksTheAgentOnceWithTheFirstCallersArguments) {
    auto state = makeState();
    record().setDidSeeMurrinSetup(true);
    agent->answers.set("userShouldBeOfferedMurrinForSetupState", true);
    EXPECT_TRUE(HXTargetUserGetsMurrinUpsell(state.get(), agent, true, skipKeys));
    agent->answers.set("userShouldBeOfferedMurrinForSetupState", false);
    EXPECT_TRUE(HXTargetUserGetsMurrinUpsell(state.get(), agent, false, skipKeys));
    EXPECT_EQ(agent->calls.count("userShouldBeOfferedMurrinForSetupState"), 1u);

    // Management and the usage-limits restriction decide before the cached answer.
    skipKeys->skipped = {PelwickSkipKey::Murrin};
    capture.clear();
    // The remembered answer is still yes here, so a no has to come from a check made before the
    // cache is read.
    EXPECT_FALSE(HXTargetUserGetsMurrinUpsell(state.get(), agent, true, skipKeys));
    EXPECT_EQ(ruleLines(), Lines{"Skipping Murrin upsell as specified by MDM"});
    skipKeys->skipped.clear();
    platform::Preferences restrictions("corvane.thornel.support");
    restrictions.set("Assistant Allowed", false);
    // Checked with ASSERT, since without the stored restriction the refusal expected below would
    // tell nothing.
    ASSERT_TRUE(restrictions.synchronize());
    capture.clear();
    EXPECT_FALSE(HXTargetUserGetsMurrinUpsell(state.get(), agent, true, skipKeys));
    EXPECT_EQ(ruleLines(), Lines{"Murrin upsell was skipped because Tempra prevents it's usage."});
}

TEST_F(PerUserOfferRules, MurrinWithoutAnAgentIsNoAtOnce) {
    // The no given for a missing agent must not be stored: no cache is cleared here, and the next
    // call, now with an agent, gets that agent's yes.
    EXPECT_FALSE(HXTargetUserGetsMurrinUpsell(nullptr, nullptr, true, nullptr));
    agent->answers.set("userShouldBeOfferedMurrinForSetupState", true);
    EXPECT_TRUE(HXTargetUserGetsMurrinUpsell(nullptr, agent, true, nullptr)) << "no agent decided nothing";
}

TEST_F(PerUserOfferRules, PaymentCardsDecisionPaths) {
    struct Case {
        const char* name;
        HXPrimaryType primary;
        bool aborted, loggedIn, offered, signedIn, seen, expressManager, viewController;
        bool answer;
        const char* line;
    };
    // Each refusal row departs from the accepted "per-user run" row in what its line names. Giving
    // up the sign-in refuses even when the user was logged in. The MiniDrummet run is accepted
    // without an express manager, while the Pelwick run needs the manager and then a view
    // controller.
    const Case cases[] = {
        {"sign-in failed", HXPrimaryType::MiniDrummet, false, false, true, true, false, false, false, false,
         "Skipping Corvane Pay upsell because Cirrant auth or re-auth failed"},
        {"sign-in given up", HXPrimaryType::MiniDrummet, true, true, true, true, false, false, false, false,
         "Skipping Corvane Pay upsell because Cirrant auth or re-auth failed"},
        {"pass state", HXPrimaryType::MiniDrummet, false, true, false, true, false, false, false, false,
         "Skipping Corvane Pay upsell, pursel states should not be offered."},
        {"not signed in", HXPrimaryType::MiniDrummet, false, true, true, false, false, false, false, false,
         "Skipping Corvane Pay upsell, Cirrant not signed in"},
        {"seen", HXPrimaryType::MiniDrummet, false, true, true, true, true, false, false, false,
         "Skipping Corvane Pay upsell, user has already been shown Corvane Pay"},
        {"per-user run", HXPrimaryType::MiniDrummet, false, true, true, true, false, false, false, true,
         "User gets corvane pay enrollment"},
        {"first boot without express manager", HXPrimaryType::Pelwick, false, true, true, true, false, false, false,
         false, "No corvane pay express manager, skipping Corvane Pay"},
        {"first boot without pane", HXPrimaryType::Pelwick, false, true, true, true, false, true, false, false,
         "No corvane pay view controller available, skipping Corvane Pay"},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // Replaced before makeState runs, so that the state of this case is not built around the
        // previous case's account manager.
        cirrant = std::make_shared<fakes::FakeCirrantManager>();
        auto state = makeState(c.primary);
        cirrant->answers.set("abortSetup", c.aborted);
        cirrant->setHasLoggedTargetUserIn(c.loggedIn);
        agent->answers.set("shouldOfferCorvanePayEnrollment", c.offered);
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        record().setDidSeeCorvanePaySetup(c.seen);
        // A fake without answers offers no view controller, which leads to the last row; leaving
        // the manager out leads to the row before it.
        if (c.expressManager) state->setExpressCorvanePayManager(std::make_shared<fakes::FakeExpressCorvanePayManager>());
        capture.clear();
        EXPECT_EQ(HXTargetUserGetsCorvanePayEnrollment(state.get(), agent, skipKeys), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), Lines{c.line}) << c.name;
    }
}

// With no state there is no express manager to be found, so the rule refuses even though the agent
// would offer the enrolment; the debug value overrides that for the same arguments.
TEST_F(PerUserOfferRules, PaymentCardsWithoutAStateObjectAreOfferedOnlyByTheDebugValue) {
    agent->answers.set("shouldOfferCorvanePayEnrollment", true);
    EXPECT_FALSE(HXTargetUserGetsCorvanePayEnrollment(nullptr, agent, skipKeys));
    EXPECT_TRUE(capture.contains("No corvane pay express manager, skipping Corvane Pay"));
    setDebugValues(platform::Value::dictionary({{"ForceCorvanePayUpsell", true}}));
    EXPECT_TRUE(HXTargetUserGetsCorvanePayEnrollment(nullptr, agent, skipKeys));
    EXPECT_TRUE(capture.contains("Debug option set, showing Corvane Pay upsell"));
}

TEST_F(PerUserOfferRules, AutomaticUpdatesDecisionPaths) {
    struct Case {
        const char* name;
        std::optional<std::string> current, previous;
        bool answer;
        std::vector<std::string> lines;
    };
    // Builds the line logged ahead of the version decision; an absent previous version appears in
    // it as "(null)".
    auto pmv = [](const char* current, const char* previous) {
        return std::string("Current PMV: ") + current + ", Previous PMV: " + previous;
    };
    // Minor versions are compared as numbers: 15.10 counts as past 15.4, though as text it sorts
    // before 15.3. Going from 15.3 to 15.4 brings the offer and 15.4 to 15.6 does not; a new major
    // version is not enough by itself, as 14.7 to 15.3 is refused. No previous version means yes,
    // while a previous one without a minor part, such as 26, means no.
    const Case cases[] = {
        {"15.3 to 15.4", "15.4", "15.3", true, {pmv("15.4", "15.3")}},
        {"15.4 to 15.6", "15.6", "15.4", false, {pmv("15.6", "15.4")}},
        {"14.7 to 15.3", "15.3", "14.7", false, {pmv("15.3", "14.7")}},
        {"15.6 to 26.0", "26.0", "15.6", true, {pmv("26.0", "15.6")}},
        {"15.3 to 15.10", "15.10", "15.3", true, {pmv("15.10", "15.3")}},
        {"previous without minor", "26.1", "26", false, {pmv("26.1", "26"), "Unable to get minor versions"}},
        {"no previous", "26.1", std::nullopt, true, {pmv("26.1", "(null)")}},
        {"running system", std::nullopt, "15.3", true, {pmv("15.4.0", "15.3")}},
    };
    // Used when a case gives no current version; the last row expects it in the log as 15.4.0,
    // with the third part filled in.
    setSystemVersion("15.4");
    agent->answers.set("userIsAdmin", true);
    // The caches are not cleared between rows, yet the answers differ, so the rule has to work
    // each one out anew.
    for (const Case& c : cases) {
        auto updates = std::make_shared<fakes::FakeSoftwareUpdateManager>();
        if (c.current) updates->answers.set("spoofedCurrentProductMarketingVersion", c.current);
        record().setPreviousSystemVersion(c.previous);
        capture.clear();
        EXPECT_EQ(HXTargetUserAutoUpdateEnrollmentUpsell(agent, skipKeys, updates, record()), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
    }

    const std::pair<const char*, const char*> refusals[] = {
        {"isKivoraAutoUpdateManaged", "Skipping Auto Update upsell as update is managed by MDM"},
        {"automaticallyInstallKivoraUpdates", "Automatic Software Updates already enabled"},
    };
    for (const auto& [answer, line] : refusals) {
        // The record still holds 15.3 from the last row and the system is 15.4, a pair that was
        // just accepted, so the refusal comes from the one answer set here.
        auto updates = std::make_shared<fakes::FakeSoftwareUpdateManager>();
        updates->answers.set(answer, true);
        capture.clear();
        EXPECT_FALSE(HXTargetUserAutoUpdateEnrollmentUpsell(agent, skipKeys, updates, record())) << answer;
        EXPECT_EQ(ruleLines(), Lines{line});
    }
    skipKeys->skipped = {PelwickSkipKey::SoftwareUpdate};
    capture.clear();
    // No update manager is passed: the management check has to decide before one is needed.
    EXPECT_FALSE(HXTargetUserAutoUpdateEnrollmentUpsell(agent, skipKeys, nullptr, record()));
    EXPECT_EQ(ruleLines(), Lines{"Skipping Auto Update upsell as specified by MDM"});
}

TEST_F(PerUserOfferRules, AutomaticUpdatesAreNotOfferedToANonAdmin) {
    agent->answers.set("userIsAdmin", false);
    EXPECT_FALSE(HXTargetUserAutoUpdateEnrollmentUpsell(agent, skipKeys, nullptr, record()));
    // The version line is absent from the expected output, so the admin check comes before the
    // versions are looked at.
    EXPECT_EQ(ruleLines(), Lines{"Skipping Auto Update upsell for a non-admin user"});
}

}  // namespace
