// The voice-assistant item's decisions as one table (the intelligence offer,
// the summary offer, the assistant offer with its skip keys and express
// values, the internal-build override), and what Next and Back record.

#include "services/intelligence/MurrinFlowItem.h"

#include "app/panes/HXLogManager.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/foundation/PropertyList.h"
#include "support/FakeNeighbours.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::FakeNeighbours;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;

namespace {

// Fixture for the flow item's decisions. Tests arrange the fakes in n, then call item(), then
// needsToRun(), which settles the offers that the getters report.
class MurrinFlowItemTest : public ::testing::Test {
protected:
    // Clears what outlives a fixture, turns express setup off, and writes a system version below
    // the temporary root, so the tests do not depend on the version of the machine they run on.
    MurrinFlowItemTest() {
        HXLogManager::resetSharedManagerForTesting();
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        n.expressSetup->usingExpress = false;
        root.write("/etc/arvenel/system-version.plist",
                   platform::plist::serialize(platform::Value::dictionary(
                       {{"ProductVersion", "15.2"}, {"ProductBuildVersion", "25C10"}})));
    }
    ~MurrinFlowItemTest() override {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    // Makes the system an internal build and writes the debug values next to it. A test calls this
    // before the item decides.
    void setDebugValues(const platform::Value& values) {
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
        auto path = root.write("/var/db/.CorvaneSetupDebugInitialization", platform::plist::serialize(values));
        // The file ends up owned by root and writable by its owner alone. Giving a file to root
        // needs privilege, so without it this check fails.
        EXPECT_EQ(::chown(path.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    // Null when the descriptor makes no item. The factories copy the pointers in n at this moment:
    // replacing or clearing a fake must come before this call, while changing the answers of a
    // fake already there still works afterwards.
    std::shared_ptr<MurrinFlowItem> item() {
        // Kept in the fixture, so the state lives on after this call returns.
        state = n.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::ResumePostUserSessionChange);
        return std::dynamic_pointer_cast<MurrinFlowItem>(MurrinFlowItem::descriptor().make(state));
    }
    // Completes the item and pumps the run loop until the action arrives, since it need not come
    // before flowItemCompleted returns. The result is empty if none arrived.
    std::optional<Action> complete(MurrinFlowItem& it, Navigation navigation) {
        std::optional<Action> action;
        it.flowItemCompleted(navigation, [&](Action a) { action = a; });
        EXPECT_TRUE(testing_support::pumpUntil([&] { return action.has_value(); }));
        return action;
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    FakeNeighbours n = FakeNeighbours::all();
    std::shared_ptr<SetupStateManager> state;
};

TEST_F(MurrinFlowItemTest, TheThreeOffersDecideWhetherThePaneRunsAndWhatItShows) {
    struct Case {
        const char* name;
        std::set<PelwickSkipKey> skipped;
        bool eligible, optedIn, viewModel;
        std::set<ExpressSetupFeature> express;  // features taking their express value (express in use)
        // What the agent answers when asked whether the assistant should be offered.
        bool assistantRule;
        // needsToRun, intelligenceNeeded, summarizationNeeded, murrinNeeded, dim
        bool runs, intelligence, summaries, murrin, dim;
        // The log line that names the reason, which tells apart rows whose flags come out the
        // same.
        const char* line;
    };
    using K = PelwickSkipKey;
    using F = ExpressSetupFeature;
    // The rows change one cause at a time. In the last three the agent's rule is true and the
    // assistant still is not needed, so the skip key or the express feature must have stopped it.
    // In the "not eligible" row a view model exists, yet no summaries are offered. Dimming is
    // expected in the two rows where intelligence is already on.
    const std::vector<Case> cases = {
        {"eligible, off", {}, true, false, false, {}, false, true, true, false, false, false,
         "Intelligence enablement status is false, summarization is not needed"},
        {"eligible, already on, no summaries, assistant offered", {}, true, true, false, {}, true, true, false, false,
         true, true, "Intelligence enablement status is true, summarization is not needed"},
        {"eligible, already on, summaries", {}, true, true, true, {}, false, true, false, true, false, true,
         "Showing intelligence for summarization features"},
        {"not eligible, assistant not offered", {}, false, false, true, {}, false, false, false, false, false, false,
         "Not eligible for intelligence features or it has already been set"},
        {"skip key 12, assistant offered", {K::Intelligence}, true, false, false, {}, true, true, false, false, true,
         false, "Skipping intelligence as specified by MDM"},
        {"skip key 24", {K::Murrin}, false, false, false, {}, true, false, false, false, false, false,
         "Skipping Murrin as specified by MDM"},
        {"express data sharing only", {}, false, false, false, {F::MurrinDataSharing}, true, false, false, false, false,
         false, "Skipping murrin because it was seen in express"},
        {"express assistant", {}, false, false, false, {F::Murrin}, true, false, false, false, false, false,
         "Skipping murrin because it was seen in express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one process, so without this reset a row could be answered from the
        // eligibility kept by the row before.
        HXResetEligibilityCachesForTesting();
        n.skipKeys->skipped = c.skipped;
        n.intelligence->answers.set("getEligibility", c.eligible);
        n.intelligence->answers.set("getIntelligenceOptInStatus", c.optedIn);
        n.intelligence->viewModel =
            c.viewModel ? std::make_shared<platform::voice::SummaryOnboardingViewModel>("summaries") : nullptr;
        // Express setup counts as in use only for rows that name a feature.
        n.expressSetup->usingExpress = !c.express.empty();
        n.expressSetup->expressFeatures = c.express;
        n.userAgent->answers.set("userShouldBeOfferedMurrinForSetupState", c.assistantRule);
        // Emptied before the item is made, so the expected line has to come from this row.
        capture.clear();
        auto it = item();
        ASSERT_NE(it, nullptr);
        // Starts empty, so a handler that never ran differs from one that said false. It is read
        // straight after the call, with no pumping: the answer has to arrive before needsToRun
        // returns.
        std::optional<bool> runs;
        it->needsToRun([&](bool r) { runs = r; });
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(it->intelligenceNeeded(), c.intelligence);
        EXPECT_EQ(it->summarizationNeeded(), c.summaries);
        EXPECT_EQ(it->murrinNeeded(), c.murrin);
        EXPECT_EQ(it->backgroundShouldDimDuringTraining(), c.dim);
        EXPECT_TRUE(capture.contains(c.line)) << ::testing::PrintToString(capture.texts());
    }
}

TEST_F(MurrinFlowItemTest, TheInternalBuildOverrideForcesBothIntelligenceOffers) {
    // The value is false and both offers are forced all the same, so it is the key's presence that
    // counts.
    setDebugValues(platform::Value::dictionary({{"ForceIntelligence", false}}));
    // This key alone would drop the intelligence offer, as the table's row for it shows; the
    // override wins over it.
    n.skipKeys->skipped = {PelwickSkipKey::Intelligence};
    auto it = item();
    std::optional<bool> runs;
    it->needsToRun([&](bool r) { runs = r; });
    EXPECT_EQ(runs, true);
    EXPECT_TRUE(it->intelligenceNeeded());
    EXPECT_TRUE(it->summarizationNeeded());
    EXPECT_TRUE(capture.contains("Debug key set, forcing Intelligence upsell"));
    // The override is settled before the manager is consulted, so eligibility is not even asked
    // for.
    EXPECT_FALSE(n.intelligence->calls.contains("getEligibility"));
}

TEST_F(MurrinFlowItemTest, NextStampsTheIntelligenceVersionAndNotesTheOptInAndBackClearsIt) {
    n.intelligence->answers.set("getEligibility", true);
    auto it = item();
    // The offers are settled here; the version is stamped for an item whose intelligence offer was
    // needed.
    it->needsToRun([](bool) {});
    ASSERT_TRUE(it->intelligenceNeeded());
    // A reference to the current state, so it shows the changes that both completions make.
    auto& record = HXPerUserState::currentPerUserState();

    EXPECT_EQ(complete(*it, Navigation::Next), Action::Forward);
    EXPECT_EQ(record.lastSeenIntelligenceProductVersion(), HXPerUserState::currentSystemProductVersion());
    // No pane ran and nothing was turned on, so the opt-in is noted as 0.
    EXPECT_TRUE(n.analytics->calls.contains("optedInToFeature 0 Murrin"))
        << ::testing::PrintToString(n.analytics->calls.lines());

    EXPECT_EQ(complete(*it, Navigation::Back), Action::Back);
    // Back removes the version that Next has just stamped, leaving no value, so the intelligence
    // step no longer counts as seen.
    EXPECT_EQ(record.lastSeenIntelligenceProductVersion(), std::nullopt);
    EXPECT_TRUE(capture.contains("Resetting intelligence seen state"));
}

TEST_F(MurrinFlowItemTest, TheItemNeedsAnAgentAndAnIntelligenceManager) {
    // Cleared before item(), so the state gets no factory for the manager and the descriptor makes
    // nothing.
    n.intelligence = nullptr;
    EXPECT_EQ(item(), nullptr);
}

}  // namespace
