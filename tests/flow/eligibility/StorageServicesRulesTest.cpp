/*
 * Tests the offer of desktop and documents storage, which is decided in two stages. The first rule
 * looks at the account, management, network and agent; the second adds the computed sizes and the
 * space available in the cloud. Both report through log lines and analytics records, and the
 * tables compare the two kinds of output. The second rule can wait for the computations to finish,
 * and concurrent callers share its one result. The function that sums the sizes is checked by
 * itself at the end.
 */
#include "EligibilityTestSupport.h"

#include "flow/eligibility/HXStorageServicesRules.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/DispatchLatch.h"

#include <atomic>
#include <limits>
#include <thread>

namespace {

using Lines = std::vector<std::string>;
using platform::Value;

// Builds one entry in the form the rules read; the size is in the same unit as the available
// space, as the two are compared directly.
Value service(const char* id, bool offered, long long size) {
    return Value::dictionary({{"kHXCirrantStorageBasedServiceKey", id},
                              {"kHXCirrantStorageBasedServiceShouldBeOfferedKey", offered},
                              {"kHXCirrantStorageBasedServiceSize", size}});
}

class StorageServicesRules : public EligibilityTest {
protected:
    // Sets up the accepted case, from which tests make others by changing an answer. The sizes fit
    // exactly: 40 + 60 against 100 available.
    std::shared_ptr<SetupStateManager> eligibleUser() {
        auto state = makeState();
        utilities->answers.set("targetUserSignedIntoCirrant", true);
        networking->answers.set("internetIsReachable", true);
        agent->answers.set("cirrantServiceCanBeEnabled", true);
        cirrant->answers.set("storageBasedServicesInfo",
                             Value::array({service(kHXCirrantDesktop, true, 40), service(kHXCirrantDocuments, true, 60)}));
        cirrant->answers.set("storageUsage", Value::dictionary({{"KHXTotalAvailableCloudStorage", 100}}));
        return state;
    }
    std::vector<std::string> recorded() const { return analytics->calls.lines(); }
};

TEST_F(StorageServicesRules, FirstRuleDecisionPaths) {
    struct Case {
        const char* name;
        bool signedIn, skipped, seen, reachable, canEnable, alreadyOn;
        bool answer;
        Lines lines, records;
    };
    const char* kBoth = "Cirrant Storage Services was skipped, only upsell if Desktop and Documents can be enabled.";
    // A signed-out or managed user leaves no analytics record; from the "seen" row on, each
    // refusal is recorded for both services. When neither service can be enabled, each gets two
    // records: first its own reason, then that its partner could not be offered, since the upsell
    // is given for the pair or not at all.
    const Case cases[] = {
        {"signed out", false, false, false, true, true, false, false,
         {"Cirrant Storage Services was skipped because the user is not logged into Cirrant"}, {}},
        {"management", true, true, false, true, true, false, false,
         {"Cirrant Storage Services was skipped because of Managed Prefs."}, {}},
        {"seen", true, false, true, true, true, false, false,
         {"Cirrant Storage Services was skipped because the user has already seen it."},
         {"hitFeatureEligibilityCase cirrant_desktop Already has seen upsell",
          "hitFeatureEligibilityCase cirrant_documents Already has seen upsell"}},
        {"offline", true, false, false, false, true, false, false,
         {"Cirrant Storage Services was skipped because the internet is not reachable."},
         {"hitFeatureEligibilityCase cirrant_desktop Internet not reachable",
          "hitFeatureEligibilityCase cirrant_documents Internet not reachable"}},
        {"cannot be enabled", true, false, false, true, false, false, false,
         {"Eligible Cirrant storage services: Desktop NO, Documents NO", kBoth},
         {"hitFeatureEligibilityCase cirrant_desktop Service can't be enabled",
          "hitFeatureEligibilityCase cirrant_documents Service can't be enabled",
          "hitFeatureEligibilityCase cirrant_desktop Documents couldn't be offered",
          "hitFeatureEligibilityCase cirrant_documents Desktop couldn't be offered"}},
        {"already on", true, false, false, true, true, true, false,
         {"Eligible Cirrant storage services: Desktop NO, Documents NO", kBoth},
         {"hitFeatureEligibilityCase cirrant_desktop Service already enabled",
          "hitFeatureEligibilityCase cirrant_documents Service already enabled",
          "hitFeatureEligibilityCase cirrant_desktop Documents couldn't be offered",
          "hitFeatureEligibilityCase cirrant_documents Desktop couldn't be offered"}},
        {"eligible", true, false, false, true, true, false, true,
         {"Eligible Cirrant storage services: Desktop YES, Documents YES"}, {}},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // A new analytics fake starts with an empty call list, and it has to be in place before
        // makeState builds the state that reports to it.
        analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        auto state = makeState();
        utilities->answers.set("targetUserSignedIntoCirrant", c.signedIn);
        skipKeys->skipped.clear();
        if (c.skipped) skipKeys->skipped = {PelwickSkipKey::CirrantStorage};
        if (c.seen) HXPerUserState::currentPerUserState().setLastSeenStorageServicesProductVersion(std::string("15.0"));
        networking->answers.set("internetIsReachable", c.reachable);
        agent->answers.set("cirrantServiceCanBeEnabled", c.canEnable);
        agent->answers.set("cirrantServiceIsEnabled", c.alreadyOn);
        EXPECT_EQ(HXTargetUserGetsCirrantStorageServicesUpsell(*state, agent, skipKeys), c.answer) << c.name;
        EXPECT_EQ(ruleLines(), c.lines) << c.name;
        EXPECT_EQ(recorded(), c.records) << c.name;
    }
}

TEST_F(StorageServicesRules, ComputedSizesDecisionPaths) {
    struct Case {
        const char* name;
        Value services;
        Value usage;
        std::vector<const char*> cloudYes;
        Value family;
        bool answer;
        const char* line;  // nullptr: none
        Lines records;
    };
    const Value both = Value::array({service(kHXCirrantDesktop, true, 40), service(kHXCirrantDocuments, true, 60)});
    const Value space100 = Value::dictionary({{"KHXTotalAvailableCloudStorage", 100}});
    // One unit less than the 40 + 60 needed, to test the limit: 100 is enough, 99 would take a
    // larger plan.
    const Value space99 = Value::dictionary({{"KHXTotalAvailableCloudStorage", 99}});
    // With the largest plan already in use there is nothing bigger to buy, so the shortfall is
    // reported as such, although payment info is missing in that row too.
    const Value space99Max = Value::dictionary({{"KHXTotalAvailableCloudStorage", 99}, {"kHXIsMaxTier", true}});
    const Lines eligible{"hitFeatureEligibilityCase cirrant_desktop Eligible",
                         "hitFeatureEligibilityCase cirrant_documents Eligible"};
    auto bothRecord = [](const char* result) {
        return Lines{std::string("hitFeatureEligibilityCase cirrant_desktop ") + result,
                     std::string("hitFeatureEligibilityCase cirrant_documents ") + result};
    };
    // The account name equals the user name set in the loop, so the entry stands for the signed-in
    // user.
    const Value askToBuy = Value::array({Value::dictionary({{"AccountName", "ada@x"}, {"AskToBuyEnabled", true}})});
    // An empty Value stands for a computation that has not finished, be it sizes or usage. When
    // space is short, the rows go through a managed account, no payment info, and payment info
    // with ask to buy; payment info without ask to buy gives a yes. With Desktop not on offer, a
    // record is made for Documents alone.
    const Case cases[] = {
        {"no sizes yet", Value(), space100, {}, Value(), false,
         "Cirrant Storage Services was skipped, storage size computations have not yet completed.",
         bothRecord("Storage size computations did not complete in time")},
        {"no usage yet", both, Value(), {}, Value(), false,
         "Cirrant Storage Services was skipped, storage usage computations have not yet completed.",
         bothRecord("Storage usage computations did not complete in time")},
        {"only documents offered", Value::array({service(kHXCirrantDesktop, false, 40), service(kHXCirrantDocuments, true, 60)}),
         space100, {}, Value(), false, "Cirrant Storage Services was skipped, can't enable both Cirrant Documents and Desktop.",
         {"hitFeatureEligibilityCase cirrant_documents Desktop couldn't be offered"}},
        {"exactly enough space", both, space100, {}, Value(), true, nullptr, eligible},
        {"one unit short on the largest plan", both, space99Max, {}, Value(), false,
         "Cirrant Storage Services was skipped, we would exceed the space available in the max tier.",
         bothRecord("Storage usage would exceed the max tier")},
        {"one unit short, managed", both, space99, {"isQuimb"}, Value(), false,
         "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has a Quimb account.",
         bothRecord("Storage increase required and account is Quimb")},
        {"one unit short, no payment", both, space99, {}, Value(), false,
         "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has no current payment info set.",
         bothRecord("Storage increase required and account is has no payment info")},
        {"one unit short, ask to buy", both, space99, {"hasPaymentInfo"}, askToBuy, false,
         "Cirrant Storage Services was skipped, we would exceed the space available in the cloud and the user has ask to buy enabled.",
         bothRecord("Storage increase required and account has ask to buy enabled")},
        {"one unit short, can pay", both, space99, {"hasPaymentInfo"}, Value(), true, nullptr, eligible},
    };
    for (const Case& c : cases) {
        HXResetEligibilityCachesForTesting();
        cirrant = std::make_shared<fakes::FakeCirrantManager>();
        // Starts from the accepted answers, which the lines below replace; an empty Value
        // overwrites the default sizes or usage as well.
        auto state = eligibleUser();
        cirrant->setUsername(std::string("ada@x"));
        cirrant->answers.set("storageBasedServicesInfo", c.services);
        cirrant->answers.set("storageUsage", c.usage);
        cirrant->answers.set("familyMembers", c.family);
        for (const char* yes : c.cloudYes) cirrant->answers.set(yes, true);
        analytics = std::make_shared<fakes::FakeAnalyticsManager>();
        // Built again because the analytics fake was replaced after the first state was made; the
        // records compared below must land in the new one.
        state = makeState();
        EXPECT_EQ(HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys), c.answer) << c.name;
        // Just the last line is compared, since lines from earlier steps of the evaluation may
        // stand before it.
        if (c.line) {
            ASSERT_FALSE(ruleLines().empty()) << c.name;
            EXPECT_EQ(ruleLines().back(), c.line) << c.name;
        }
        EXPECT_EQ(recorded(), c.records) << c.name;
    }
}

// No cache is cleared between the three calls. The first yes is overturned once the sign-in is
// given up, so that check comes ahead of the kept answer, and the no stays after abortSetup is
// false again.
TEST_F(StorageServicesRules, AGivenUpSignInAnswersNoOnEveryLaterCall) {
    auto state = eligibleUser();
    EXPECT_TRUE(HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys));
    cirrant->answers.set("abortSetup", true);
    EXPECT_FALSE(HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys));
    EXPECT_TRUE(analytics->calls.contains("hitFeatureEligibilityCase cirrant_desktop User aborted Cirrant setup"));
    cirrant->answers.set("abortSetup", false);
    EXPECT_FALSE(HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys));
}

TEST_F(StorageServicesRules, DebugValueForcesTheFirstRuleAndTheSizesStillDecide) {
    setDebugValues(Value::dictionary({{"ForceStorageServicesUpsell", true}}));
    auto state = makeState();
    // The null agent shows that the forced yes is given without asking it.
    EXPECT_TRUE(HXTargetUserGetsCirrantStorageServicesUpsell(*state, nullptr, skipKeys));
    EXPECT_TRUE(capture.contains("Forcing the Cirrant Storage Services upsell"));
    // Forcing does not reach the second stage: no sizes were set, so it refuses as in the "no
    // sizes yet" row.
    EXPECT_FALSE(HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys));
    EXPECT_TRUE(capture.contains("Cirrant Storage Services was skipped, storage size computations have not yet completed."));
}

// Callers on several threads wait for the one evaluation, which waits for the
// storage computations; the one signal that ends them releases it.
TEST_F(StorageServicesRules, ConcurrentCallersShareTheOneEvaluationReleasedByTheLatch) {
    auto state = eligibleUser();
    auto computed = std::make_shared<platform::DispatchLatch>();
    // Set before any thread starts, so the evaluation finds the latch and waits on it.
    cirrant->answers.set("storageDeterminationSemaphore", computed);
    constexpr int kCallers = 4;
    std::atomic<int> yes{0}, done{0};
    std::vector<std::thread> callers;
    // The lambdas hold references to locals of this test, so every thread must be joined before
    // the function ends. Both counters are atomic because the four threads may raise them at the
    // same time.
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&] {
            if (HXTargetUserGetsCirrantStorageServicesUpsellBasedOnComputedSizes(*state, skipKeys)) ++yes;
            ++done;
        });
    // Holds whether or not the threads have got going, as a caller is counted only after the rule
    // has returned to it.
    EXPECT_EQ(done.load(), 0);
    computed->signal();
    for (auto& caller : callers) caller.join();
    // Four yes answers but a single record and a single query to the agent: the callers share one
    // result instead of evaluating four times.
    EXPECT_EQ(yes.load(), kCallers);
    EXPECT_EQ(analytics->calls.count("hitFeatureEligibilityCase cirrant_desktop Eligible"), 1u);
    EXPECT_EQ(agent->calls.count("cirrantServiceCanBeEnabled kHXCirrantDesktop"), 1u);
}

TEST_F(StorageServicesRules, TotalSizeSumsTheListedServicesAndRefusesNegativeOrOverflowingSizes) {
    const auto big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::vector<std::string> ids;
        Value info;
        std::int64_t total;
    };
    // Only the listed ids are summed, and an entry counts even when it is not on offer: 5 + 7
    // gives 12, and the 100 of "other" is left out. No ids or no info gives 0. A lone size of -50
    // gives 0 too, and the maximum plus 10 stays at the maximum instead of overflowing, which for
    // signed integers is undefined in C++.
    const Case cases[] = {
        {{}, Value::array({service(kHXCirrantDesktop, true, 5)}), 0},
        {{kHXCirrantDesktop, kHXCirrantDocuments}, Value(), 0},
        {{kHXCirrantDesktop, kHXCirrantDocuments},
         Value::array({service(kHXCirrantDesktop, false, 5), service(kHXCirrantDocuments, true, 7), service("other", true, 100)}),
         12},
        {{kHXCirrantDesktop}, Value::array({service(kHXCirrantDesktop, true, -50)}), 0},
        {{kHXCirrantDesktop, kHXCirrantDocuments},
         Value::array({service(kHXCirrantDesktop, true, big), service(kHXCirrantDocuments, true, 10)}), big},
    };
    for (const Case& c : cases) EXPECT_EQ(HXTotalCirrantStorageServiceSize(c.ids, c.info), c.total);
}

}  // namespace
