/*
 * Tests HXTargetUserGetsGlimberUpsell, which combines management settings, biometric facts, the
 * user directory, the per-user state and the agent's answer. The table takes the rule through each
 * refusal and on to the agent, and checks the exact log lines as well as the result. Two further
 * tests cover the wait for a pairing in progress: one where it completes, and one where it never
 * does and a manual clock runs out the time limit.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXPerUserOfferRules.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"

#include <atomic>
#include <thread>

namespace {

using Lines = std::vector<std::string>;
using platform::Value;

class GlimberRule : public EligibilityTest {
protected:
    // The directory lists only user 501. The table uses 777 as a user it does not contain, which
    // the rule treats as a remote account.
    GlimberRule() {
        root.write("/var/lib/arvenel/directory/users.plist",
                   platform::plist::serialize(Value::dictionary({{"Users", Value::array({Value::dictionary(
                                                                             {{"ShortName", "ada"},
                                                                              {"UID", 501},
                                                                              {"GID", 20},
                                                                              {"Home", "/home/ada"}})})}})));
    }
    // The defaults, three free slots and nobody enrolled, let the rule pass those checks, so a
    // test names only the facts it cares about. The whole file is rewritten on each call.
    void biometrics(bool hardware, Value accessories, long long freeSlots = 3, Value enrolled = Value::array()) {
        setServiceFacts("biometrics",
                        Value::dictionary({{"FingerprintHardwareAvailable", hardware},
                                           {"Devices", Value::array({Value::dictionary(
                                                           {{"Type", 1}, {"ConnectedAccessories", accessories}})})},
                                           {"FreeIdentitySlots", freeSlots},
                                           {"EnrolledUserIDs", enrolled}}));
    }
};

TEST_F(GlimberRule, DecisionPaths) {
    struct Case {
        const char* name;
        bool skipped, hardware, withAccessory;
        long long freeSlots;
        bool enrolled;
        std::uint32_t uid;
        bool seen;
        bool agentSays;
        bool answer;
        Lines lines;
    };
    // In each refusal row the agent would say yes, so the no must come from the rule's own checks.
    // Each of those rows has one obstacle and expects one line. The last two rows have none, so
    // the agent decides and nothing is logged.
    const Case cases[] = {
        {"management", true, true, true, 3, false, 501, false, true, false, {"Skipping Glimber upsell as specified by MDM"}},
        {"no hardware", false, false, true, 3, false, 501, false, true, false,
         {"Skipping Glimber upsell, biometric API not available"}},
        {"remote account", false, true, true, 3, false, 777, false, true, false,
         {"Skipping Glimber upsell, remote accounts not supported"}},
        {"no reader", false, true, false, 3, false, 501, false, true, false,
         {"Skipping Glimber upsell, hardware doesn't support it"}},
        {"no slot", false, true, true, 0, false, 501, false, true, false, {"Skipping Glimber upsell, no free slots"}},
        {"enrolled", false, true, true, 3, true, 501, false, true, false,
         {"Skipping Glimber upsell, user already has finger enrolled"}},
        {"seen", false, true, true, 3, false, 501, true, true, false,
         {"Skipping Glimber upsell, user has already been shown Glimber"}},
        {"agent says yes", false, true, true, 3, false, 501, false, true, true, {}},
        {"agent says no", false, true, true, 3, false, 501, false, false, false, {}},
    };
    for (const Case& c : cases) {
        // Clears answers kept from the row before, so that the rule works from this row's facts.
        HXResetEligibilityCachesForTesting();
        skipKeys->skipped.clear();
        if (c.skipped) skipKeys->skipped = {PelwickSkipKey::Biometric};
        biometrics(c.hardware, c.withAccessory ? Value::array({"reader"}) : Value::array(), c.freeSlots,
                   c.enrolled ? Value::array({501}) : Value::array());
        HXPerUserState::currentPerUserState().setDidSeeGlimberSetup(c.seen);
        agent->answers.set("userEligibleForGlimber", c.agentSays);
        // Done after the setup and just before the call, because the whole list of lines is
        // compared and a stray one would fail the row.
        capture.clear();
        EXPECT_EQ(HXTargetUserGetsGlimberUpsell(agent, c.uid, skipKeys), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
    }
}

TEST_F(GlimberRule, APairingInProgressIsAwaitedUntilItCompletes) {
    biometrics(true, Value::array({"reader"}));
    // Pairing starts in state 1 and then reports 3 and 2. The expected lines show that 3 does not
    // end the wait and 2 does, after which the rule goes on to the agent's yes.
    setServiceFacts("pairing", Value::dictionary({{"DisplayState", 1}, {"StateChanges", Value::array({3, 2})}}));
    agent->answers.set("userEligibleForGlimber", true);
    EXPECT_TRUE(HXTargetUserGetsGlimberUpsell(agent, 501, skipKeys));
    EXPECT_EQ(ruleLines(), (Lines{"Login window requested spin for Secure Pairing ",
                                  "RegisterForSecurePairingStateObserver notified state change with UIDisplayState 3",
                                  "RegisterForSecurePairingStateObserver notified state change with UIDisplayState 2",
                                  "Pairing complete, signal to continue"}));
}

// A pairing that never completes holds the rule for 25 seconds, then the rule goes on.
TEST_F(GlimberRule, APairingThatNeverCompletesDelaysTheRuleByTwentyFiveSeconds) {
    auto clock = std::make_shared<platform::ManualClock>();
    // Must be in place before the rule starts, so that its time limit runs on the clock this test
    // moves.
    platform::Clock::install(clock);
    // No reader is connected, so once the wait ends the rule refuses for that reason. The log line
    // checked at the end shows that it went on to its normal checks.
    biometrics(true, Value::array());
    setServiceFacts("pairing", Value::dictionary({{"DisplayState", 1}}));
    // Stays at -1 until the rule returns, which tells "still waiting" apart from a no (0) and a
    // yes (1).
    std::atomic<int> answer{-1};
    // The rule blocks its caller while it waits, so it runs on its own thread and this one moves
    // the clock.
    std::thread caller([&] { answer = HXTargetUserGetsGlimberUpsell(agent, 501, skipKeys) ? 1 : 0; });
    // The rule logs the spin once its 25 seconds have started (a bounded wait for the real thread).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Moving the clock before the wait has begun would not count towards the limit, so the test
    // holds back until the spin is logged. The deadline uses real time, since the manual clock
    // stands still.
    while (!capture.contains("Login window requested spin for Secure Pairing ") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    clock->advance(std::chrono::seconds(24));
    EXPECT_EQ(answer, -1);
    // 24 + 1 reaches the full 25 seconds and ends the wait.
    clock->advance(std::chrono::seconds(1));
    // The join comes before the result is read and before the clock is removed, so the rule has
    // finished with both.
    caller.join();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(capture.contains("Skipping Glimber upsell, hardware doesn't support it"));
    // Later tests in this process would otherwise inherit a clock that nobody moves.
    platform::Clock::install(nullptr);
}

}  // namespace
