/*
 * Tests the rules that offer an account the Tempra and Cirrant diagnostics panes, using the shared
 * fixture's fakes for the agent, networking, utilities and skip keys. A test loads answers into
 * the fakes, builds a state object, calls a rule and checks both the answer and the log lines, so
 * the reason for a refusal is pinned too. The rules keep their answers between calls, so the table
 * tests reset the caches before each row. The timeout tests run the rule on a second thread and
 * move a manual clock from the first.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Clock.h"

#include <thread>

namespace {

using Lines = std::vector<std::string>;

class AccountOfferRules : public EligibilityTest {
protected:
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }
};

TEST_F(AccountOfferRules, UsageLimitsDecisionPaths) {
    struct Case {
        const char* name;
        // One input per source: skipped is the management skip key, seen comes from the per-user
        // record, passcode and enabled are agent replies. Either reply being YES turns the log
        // line to "required", but neither changes the offer.
        bool skipped, seen, passcode, enabled;
        bool answer;
        Lines lines;
    };
    const Case cases[] = {
        {"management", true, false, false, false, false, {"Skipping Tempra upsell as specified by MDM"}},
        {"seen", false, true, false, false, false, {"Tempra was skipped because it was already seen."}},
        {"offered, not required", false, false, false, false, true, {"Tempra will not be required"}},
        {"offered, passcode set", false, false, true, false, true, {"Tempra will be required"}},
        {"offered, already on", false, false, false, true, true, {"Tempra will be required"}},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        auto state = makeState();
        skipKeys->skipped.clear();
        if (c.skipped) skipKeys->skipped = {PelwickSkipKey::Tempra};
        record().setDidSeeTempra(c.seen);
        agent->answers.set("tempraRestrictionPasscodeSet", c.passcode);
        agent->answers.set("TempraAlreadyEnabled", c.enabled);
        EXPECT_EQ(HXTargetUserGetsTempraUpsellExtended(*state, agent, record(), skipKeys), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
        // The whole answer is kept: a later call neither asks nor logs.
        skipKeys->skipped.clear();
        capture.clear();
        // The management row's skip key is gone by now, so deciding again would give YES as in the
        // "offered, not required" row; the expected NO can only be the kept one.
        EXPECT_EQ(HXTargetUserGetsTempraUpsell(*state, agent), c.answer) << c.name;
        EXPECT_TRUE(ruleLines().empty()) << c.name;
    }
}

TEST_F(AccountOfferRules, UsageLimitsWithoutAnAgentIsNoAndDecidesNothing) {
    withAgent = false;
    auto state = makeState();
    // This NO must not be kept. The last line of the test asks again with the same state object
    // and an agent, and gets YES.
    EXPECT_FALSE(HXTargetUserGetsTempraUpsellExtended(*state, nullptr, record(), skipKeys));
    EXPECT_EQ(ruleLines(), Lines{"Skipping tempra upsell check, no useragent"});
    EXPECT_FALSE(HXTargetUserRequiresTempra(*state, nullptr));
    EXPECT_TRUE(HXTargetUserGetsTempraUpsellExtended(*state, agent, record(), skipKeys));
}

// Each question waits at most 5 seconds; a silent agent makes the rule log and answer NO.
TEST_F(AccountOfferRules, RequiredUsageLimitsWaitFiveSecondsPerQuestion) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    auto state = makeState();
    agent->answers.set("tempraRestrictionPasscodeSet", true);
    agent->holdReplies(true);
    // Starts at -1 so that a thread that never stored an answer can't pass for NO, which is 0.
    int answer = -1;
    std::thread caller([&] { answer = HXTargetUserRequiresTempra(*state, agent) ? 1 : 0; });
    // The clock moves only once the question is pending at the agent; moved earlier, the five
    // seconds could be spent before the wait began and the caller would stay blocked. The next
    // wait asks for 2 because the first reply is still held.
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    clock->advance(std::chrono::seconds(5));
    ASSERT_TRUE(agent->waitForHeldReplies(2));
    clock->advance(std::chrono::seconds(5));
    caller.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(ruleLines(),
              (Lines{"Timed out getting Tempra restriction PIN setting", "Timed out determining Tempra state"}));
    agent->releaseReplies();
    // The passcode reply is YES, so asking again would give YES; the NO reached by timing out has
    // been kept.
    EXPECT_FALSE(HXTargetUserRequiresTempra(*state, agent)) << "a late reply changes nothing";
    platform::Clock::install(nullptr);
}

TEST_F(AccountOfferRules, CloudDiagnosticsDecisionPaths) {
    struct Case {
        const char* name;
        // Being managed, offline or signed out is refused with one line. The two account questions
        // are not cut short: a YES to seenElsewhere still lets child be asked, so the last row
        // expects both lines in that order.
        bool skipped, reachable, signedIn, seenElsewhere, child;
        bool answer;
        Lines lines;
    };
    const Case cases[] = {
        {"management", true, true, true, false, false, false, {"Skipping Cirrant diagnostics upsell as specified by MDM"}},
        {"offline", false, false, true, false, false, false,
         {"Cirrant diagnostics was skipped because internet is not reachable."}},
        {"signed out", false, true, false, false, false, false, {"Cirrant diagnostics was skipped because not signed in."}},
        {"offered", false, true, true, false, false, true, {}},
        {"seen elsewhere and child: both asked", false, true, true, true, true, false,
         {"Cirrant diagnostics was skipped because it was already seen on some device.",
          "Cirrant diagnostics was skipped because account is a child account."}},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        auto state = makeState();
        skipKeys->skipped.clear();
        if (c.skipped) skipKeys->skipped = {PelwickSkipKey::CirrantDiagnostics};
        networking->answers.set("internetIsReachable", c.reachable);
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        agent->answers.set("CirrantAnalyticsHasBeenPreviouslySetWithCompletionBlock", c.seenElsewhere);
        agent->answers.set("CirrantAccountIsChildAccount", c.child);
        EXPECT_EQ(HXTargetUserGetsCirrantDiagnosticsUpsell(*state, agent), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
    }
}

TEST_F(AccountOfferRules, CloudDiagnosticsRefusedForAChildAccountStaysRefused) {
    auto state = makeState();
    networking->answers.set("internetIsReachable", true);
    utilities->answers.set("targetUserSignedIntoCirrant", true);
    agent->answers.set("CirrantAccountIsChildAccount", true);
    EXPECT_FALSE(HXTargetUserGetsCirrantDiagnosticsUpsell(*state, agent));
    agent->answers.set("CirrantAccountIsChildAccount", false);
    EXPECT_FALSE(HXTargetUserGetsCirrantDiagnosticsUpsell(*state, agent));
    // One question over two calls shows that the second NO was the kept answer, not a new reply.
    EXPECT_EQ(agent->calls.count("CirrantAccountIsChildAccount"), 1u);

    // The NO for a missing agent is not kept, but the first agent's reply is: YES stays even after
    // the fake is switched to NO.
    EXPECT_FALSE(HXTargetUserCirrantAnalyticsEnabled(*state, nullptr));
    agent->answers.set("CirrantAnalyticsEnabledWithCompletionBlock", true);
    EXPECT_TRUE(HXTargetUserCirrantAnalyticsEnabled(*state, agent));
    agent->answers.set("CirrantAnalyticsEnabledWithCompletionBlock", false);
    EXPECT_TRUE(HXTargetUserCirrantAnalyticsEnabled(*state, agent));
}

// The two cloud-account questions end at the agent's bound: a silent agent
// is taken as neither, each with a line, and the offer stays open.
TEST_F(AccountOfferRules, CloudDiagnosticsQuestionsEndAtTheAgentsBound) {
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    auto state = makeState();
    networking->answers.set("internetIsReachable", true);
    utilities->answers.set("targetUserSignedIntoCirrant", true);
    agent->holdReplies(true);
    int answer = -1;
    std::thread caller([&] { answer = HXTargetUserGetsCirrantDiagnosticsUpsell(*state, agent) ? 1 : 0; });
    ASSERT_TRUE(agent->waitForHeldReplies(1));
    // The bound covers one question at a time, so the clock is advanced twice, the second time
    // only when the second question is pending.
    clock->advance(kHXReplyWait);
    ASSERT_TRUE(agent->waitForHeldReplies(2));
    clock->advance(kHXReplyWait);
    caller.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(ruleLines(), (Lines{"Timed out asking whether Cirrant analytics were set before",
                                  "Timed out asking whether the Cirrant account is a child account"}));
    agent->releaseReplies();
    platform::Clock::install(nullptr);
}

}  // namespace
