// The shipped table of rules the prelogin tasks call, run over the shared
// fakes: each entry hands the eligibility rule behind it the arguments it
// was given (the agent, the skip-key manager, the per-user-run flag, the
// state object), or, where the rule works on the state object's own, those.
// A rule is given an agent and a skip-key manager of its own, other than the
// state object's, so a wrong hand-over shows in which fake was asked.

#include "flow/eligibility/HXDiskEncryptionOffer.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/engine/PelwickSkipKey.h"
#include "flow/prelogin/ShippedPreloginRules.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/log/Log.h"
#include "support/FakeNeighbours.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeCirrantUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

// Records the one argument the shared fake does not.
class ArgumentAgent : public fakes::FakeUserAgent {
public:
    void userShouldBeOfferedMurrinForSetupState(bool sawBefore, FlagReply reply) override {
        // The extra line goes in before the base class handles the call, which still records the
        // operation and deals with the reply, so the rule sees the usual fake.
        Fake::record(std::string("sawMurrinBefore ") + (sawBefore ? "1" : "0"));
        FakeUserAgent::userShouldBeOfferedMurrinForSetupState(sawBefore, std::move(reply));
    }
};

// Everything one row may touch. The references point into the fixture, so a Context lives no
// longer than its test.
struct Context {
    SetupStateManager& state;
    testing_support::FakeNeighbours& n;
    std::shared_ptr<ArgumentAgent> agent;        // the rule's own
    std::shared_ptr<fakes::FakeMDMSkipKeyManager> skipKeys;  // the rule's own
    const platform::log::Capture& capture;
};

bool asked(const fakes::FakeMDMSkipKeyManager& skipKeys, PelwickSkipKey key) {
    const auto keys = skipKeys.asked();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// call makes the rule run and check looks at what the fakes recorded. They are kept apart so that
// the test body can prepare every row in the same way.
struct Row {
    const char* rule;
    std::function<void(const PreloginRules&, Context&)> call;
    std::function<void(Context&)> check;
    // The target user is signed in to the cloud account (the state object's answer).
    bool signedIn = false;
};

class ShippedPreloginRulesTest : public ::testing::TestWithParam<Row> {
protected:
    // Eligibility results are kept across tests in one process. They are reset before and after
    // each test, since a rule that answered from an earlier result might ask no fake at all.
    ShippedPreloginRulesTest() {
        HXResetEligibilityCachesForTesting();
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        n.prelogin = nullptr;
    }
    ~ShippedPreloginRulesTest() override {
        // Queued work runs while the state object still exists.
        platform::RunLoop::main().runUntilIdle();
        state.reset();
        HXResetEligibilityCachesForTesting();
        HXResetDiskEncryptionOfferForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    testing_support::FakeNeighbours n = testing_support::FakeNeighbours::all();
    std::shared_ptr<SetupStateManager> state;
};

TEST_P(ShippedPreloginRulesTest, TheRuleGetsTheArgumentsItWasGiven) {
    const Row& row = GetParam();
    if (row.signedIn) {
        // Must be set before n.makeState, which makes the state object. The replacement answers
        // that the target user is signed in.
        n.adjustFactories = [](SetupStateManagerFactories& factories) {
            factories.cirrantUtilities = [] {
                auto utilities = std::make_shared<fakes::FakeCirrantUtilities>();
                utilities->answers.set("targetUserSignedIntoCirrant", true);
                return utilities;
            };
        };
    }
    state = n.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    // Marks the setup as seen for every row. This is what separates the two Murrin rows: the
    // per-user run must pass on 1, while the other must pass 0 although the record still says
    // seen.
    HXPerUserState::currentPerUserState().setDidSeeMurrinSetup(true);
    // Making the state object may already have asked this agent, and some rows demand that it
    // recorded nothing.
    n.userAgent->calls.clear();
    // The agent and the skip-key manager are new, so whatever they hold at the check was asked by
    // the rule.
    Context context{*state, n, std::make_shared<ArgumentAgent>(), std::make_shared<fakes::FakeMDMSkipKeyManager>(),
                    capture};
    const PreloginRules rules = shippedPreloginRules();
    // The rule's answer is dropped: the row judges whom the rule asked, not what it decided.
    row.call(rules, context);
    row.check(context);
}

// To add a row, first find out whether the rule uses the agent and skip-key manager it is given or
// those of the state object. Then check that the right fake was asked and, where it can be told,
// that the other was not.
const Row kRows[] = {
    {"StorageServicesBasedOnComputedSizes",
     [](const PreloginRules& r, Context& c) {
         r.HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(c.state, c.skipKeys.get());
     },
     [](Context& c) {
         EXPECT_TRUE(asked(*c.skipKeys, PelwickSkipKey::CirrantStorage)) << "the given skip-key manager was not asked";
         EXPECT_FALSE(asked(*c.n.skipKeys, PelwickSkipKey::CirrantStorage));
     },
     true},
    // The rule reads the state object's agent, whatever agent it is given.
    {"RequiresTempra", [](const PreloginRules& r, Context& c) { r.HXTargetUserRequiresTempra(c.state, c.agent); },
     [](Context& c) {
         EXPECT_TRUE(c.n.userAgent->calls.contains("tempraRestrictionPasscodeSet"));
         EXPECT_FALSE(c.agent->calls.contains("tempraRestrictionPasscodeSet"));
     }},
    {"MurrinInThePerUserRun",
     [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsMurrinUpsell(c.state, c.agent, true, c.skipKeys.get()); },
     [](Context& c) {
         EXPECT_TRUE(asked(*c.skipKeys, PelwickSkipKey::Murrin));
         EXPECT_TRUE(c.agent->calls.contains("sawMurrinBefore 1")) << "seen before, in the per-user run";
         // The state object's agent is a plain fake that records the operation's own name, so that
         // name is what must be missing.
         EXPECT_FALSE(c.n.userAgent->calls.contains("userShouldBeOfferedMurrinForSetupState"));
     }},
    {"MurrinBeforeAnyUser",
     [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsMurrinUpsell(c.state, c.agent, false, c.skipKeys.get()); },
     [](Context& c) {
         EXPECT_TRUE(asked(*c.skipKeys, PelwickSkipKey::Murrin));
         // Same record as in the row before; only the flag handed to the rule has changed from
         // true to false.
         EXPECT_TRUE(c.agent->calls.contains("sawMurrinBefore 0")) << "the flag is NO outside the per-user run";
     }},
    {"CirrantDiagnostics",
     [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsCirrantDiagnosticsUpsell(c.state, c.agent); },
     [](Context& c) { EXPECT_TRUE(asked(*c.n.skipKeys, PelwickSkipKey::CirrantDiagnostics)); }},
    {"FDE", [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsFDEUpsell(c.state, c.agent); },
     [](Context& c) {
         // Any recorded line will do, as the row is about which agent was asked and not about the
         // questions.
         EXPECT_FALSE(c.agent->calls.lines().empty()) << "the given agent was not asked";
         EXPECT_TRUE(c.n.userAgent->calls.lines().empty()) << "the state object's agent was asked instead";
     }},
    // Given the state object, the rule takes its branch that signs in first.
    {"CirrantDrive", [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsCirrantDriveUpsell(c.state, c.agent); },
     [](Context& c) {
         // signedIn stays false in this row, so the rule stops at the missing user and its log
         // line is the evidence; neither agent is looked at.
         EXPECT_TRUE(testing_support::logged(c.capture, "No Cirrant user signed in, skipping Cirrant Drive upsell"));
     }},
    {"CorvanePay", [](const PreloginRules& r, Context& c) { r.HXTargetUserShouldBeOfferedCorvanePay(c.agent); },
     [](Context& c) {
         // This rule takes no state object, so the agent it is given is its only way to ask.
         EXPECT_TRUE(c.agent->calls.contains("shouldOfferCorvanePayEnrollment"));
         EXPECT_FALSE(c.n.userAgent->calls.contains("shouldOfferCorvanePayEnrollment"));
     }},
    {"TempraUpsell", [](const PreloginRules& r, Context& c) { r.HXTargetUserGetsTempraUpsell(c.state, c.agent); },
     [](Context& c) { EXPECT_TRUE(asked(*c.n.skipKeys, PelwickSkipKey::Tempra)); }},
    {"FDEDiskCheck",
     [](const PreloginRules& r, Context& c) {
         // Besides the state object and the agent, this rule takes the current per-user record.
         r.HXFDEDiskCheck(c.state, c.agent, HXPerUserState::currentPerUserState());
     },
     [](Context& c) {
         EXPECT_FALSE(c.agent->calls.lines().empty()) << "the given agent was not asked";
         EXPECT_TRUE(c.n.userAgent->calls.lines().empty()) << "the state object's agent was asked instead";
     }},
};

// kRows is defined above in the same file, so it is initialised before ValuesIn copies it. The
// rule names become test names and must stay unique, with letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Rules, ShippedPreloginRulesTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.rule); });

}  // namespace
