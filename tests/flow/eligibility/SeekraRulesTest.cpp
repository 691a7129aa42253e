/*
 * Checks when the Seekra tetherlock notice and the Seekra offer appear. The fixture gives the
 * daemon fake an on/off answer and an account; the notice rule compares that account with the
 * signed-in cloud account, and the rules pass it on to the account manager, where the tests read
 * it back. With a state object the daemon is reached through the state, and without one through
 * the argument.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXSeekraRules.h"
#include "flow/state/HXPerUserState.h"

namespace {

using Lines = std::vector<std::string>;
using platform::Value;

class SeekraRules : public EligibilityTest {
protected:
    // The account goes under a second key of the same fake and may be present while locating is
    // off, as one case needs.
    void locating(bool enabled, std::optional<std::string> account) {
        daemon->answers.set("seekraIsEnabled", enabled);
        daemon->answers.set("seekraIsEnabled account", std::move(account));
    }
    void activation(bool supported) {
        setServiceFacts("devicesecurity", Value::dictionary({{"ActivationSupported", supported}}));
    }
};

TEST_F(SeekraRules, NoticeDecisionPaths) {
    struct Case {
        const char* name;
        bool supported, enabled;
        std::optional<std::string> locatingAccount, cloudAccount;
        bool aborted, managed, seen;
        bool answer;
        Lines lines;
    };
    // Two accounts that differ, b@x against a@x, bring the notice unless the account is managed or
    // the notice was seen before; those two log the tetherlock line first and the refusal after
    // it. In the last row the accounts match and the answer is still yes, because giving up the
    // sign-in passes over the comparison, which also leaves the log empty.
    const Case cases[] = {
        {"activation unsupported", false, true, "b@x", "a@x", false, false, false, false,
         {"Skipping Tetherlock, not supported on this machine"}},
        {"locating off", true, false, "b@x", "a@x", false, false, false, false,
         {"Skipping Tetherlock, Seekra not enabled on this machine"}},
        {"same account", true, true, "a@x", "a@x", false, false, false, false,
         {"Not showing Seekra, Seekra username matches Cirrant username"}},
        {"another account", true, true, "b@x", "a@x", false, false, false, true, {"Kivo is tetherlocked to another user"}},
        {"another account, managed", true, true, "b@x", "a@x", false, true, false, false,
         {"Kivo is tetherlocked to another user", "Skipping Tetherlock, account is Quimb"}},
        {"another account, seen", true, true, "b@x", "a@x", false, false, true, false,
         {"Kivo is tetherlocked to another user", "Skipping Tetherlock, already seen for this user"}},
        {"sign-in given up: the account test is passed over", true, true, "a@x", "a@x", true, false, false, true, {}},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        cirrant = std::make_shared<fakes::FakeCirrantManager>();
        activation(c.supported);
        auto state = makeState();
        locating(c.enabled, c.locatingAccount);
        cirrant->setUsername(c.cloudAccount);
        cirrant->answers.set("abortSetup", c.aborted);
        cirrant->answers.set("isQuimb", c.managed);
        HXPerUserState::currentPerUserState().setDidSeeTetherlock(c.seen);
        EXPECT_EQ(HXShouldShowSeekraTetherlockNotice(state.get(), agent, nullptr), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
        // The account reaches the account manager even when locating is off, as in the second row.
        // An unsupported machine is left out, since its refusal does not depend on the account.
        if (c.supported) {
            EXPECT_EQ(cirrant->seekraUsername(), c.locatingAccount) << c.name;
        }
    }
}

TEST_F(SeekraRules, WithoutAStateObjectTheDaemonIsAskedTwice) {
    locating(true, std::string("b@x"));
    EXPECT_TRUE(HXShouldShowSeekraTetherlockNotice(nullptr, agent, daemon));
    EXPECT_EQ(daemon->calls.count("seekraIsEnabled"), 2u);
    // The previous yes is not kept: with the same agent and no reset, taking the daemon away turns
    // the answer to no.
    EXPECT_FALSE(HXShouldShowSeekraTetherlockNotice(nullptr, agent, nullptr)) << "no daemon: locating is off";
}

TEST_F(SeekraRules, LocatingOfferAndStateAreAskedAtEveryCall) {
    auto state = makeState();
    locating(true, std::string("b@x"));
    EXPECT_TRUE(HXSeekraIsEnabled(state.get(), nullptr));
    EXPECT_EQ(cirrant->seekraUsername(), std::optional<std::string>("b@x"));
    EXPECT_FALSE(HXTargetUserGetsSeekraUpsell(agent, state.get(), nullptr));
    EXPECT_TRUE(capture.contains("Skipping Seekra, it is already enabled on this machine"));
    locating(false, std::nullopt);
    // Starts as true so that the false seen afterwards must have been written by the call.
    bool enabled = true;
    EXPECT_EQ(HXFetchSeekraState(state.get(), nullptr, &enabled), std::nullopt);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(cirrant->seekraUsername(), std::nullopt);

    capture.clear();
    // Locating is off by now, so the earlier refusal no longer applies, and the unset admin
    // answer, which counts as no, decides.
    EXPECT_FALSE(HXTargetUserGetsSeekraUpsell(agent, state.get(), nullptr));
    EXPECT_EQ(ruleLines(), Lines{"Skipping Seekra, user not an admin"});
    // The caches are cleared before the user becomes an admin, so a remembered no cannot decide
    // the next call.
    HXResetEligibilityCachesForTesting();
    agent->answers.set("userIsAdmin", true);
    capture.clear();
    EXPECT_TRUE(HXTargetUserGetsSeekraUpsell(agent, state.get(), nullptr));
    EXPECT_EQ(ruleLines(), Lines{"Should offer Seekra"});
}

}  // namespace
