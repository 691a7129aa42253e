// The usage-limits offer: passed over once safety settings handled usage
// limits, Set Up Later hidden when usage limits are required (decided before
// the pane shows), and what Continue, Set Up Later and Back record.

#include "services/tempra/TempraFlowItem.h"
#include "services/tempra/TempraViewController.h"

#include "app/panes/NavigateItem.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "ServicesStringTable.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Lines = std::vector<std::string>;

namespace {

class TempraTest : public ::testing::Test {
protected:
    // The eligibility caches and the per-user record outlive a test and would carry answers over.
    // The harness is a member and so already built here, which gives the string table a root to be
    // copied into.
    TempraTest() {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        installServicesStringTable(harness.root);
    }
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }
    Lines cloudCalls() { return harness.neighbours.cirrant->calls.lines(); }
    // Waits for the pane only if showing it succeeded. Callers assert on the result, because the
    // other helpers use the current pane without checking it.
    bool showPane() {
        return harness.show(TempraFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}) &&
               harness.waitForIdlePane(TempraViewController::kIdentifier);
    }
    bool setUpLaterShown() { return !harness.pane()->cancelNavigateItem()->hidden(); }

    PaneHarness harness;
};

TEST_F(TempraTest, SafetySettingsAppliedEarlierPassOverThePaneAndRecordNothing) {
    // Set before the item is made and asked, as it is this mark that decides the answer.
    harness.neighbours.legal->setDidApplySafetySettings(true);
    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    auto item = TempraFlowItem::descriptor().make(state);
    ASSERT_TRUE(item);
    std::optional<bool> runs;
    item->needsToRun([&](bool answer) { runs = answer; });
    EXPECT_EQ(runs, std::optional<bool>(false));
    EXPECT_TRUE(harness.capture.contains("Skipping tempra, it was handled in safety settings flow"));
    EXPECT_FALSE(record().didSeeTempra());
    EXPECT_TRUE(cloudCalls().empty());
    // The skip comes before the passcode question is even asked, so a required passcode cannot
    // bring the pane back.
    EXPECT_FALSE(harness.neighbours.userAgent->calls.contains("tempraRestrictionPasscodeSet"));
}

TEST_F(TempraTest, RequiredUsageLimitsHideSetUpLaterBeforeThePaneShows) {
    // Scripted before the pane is shown, because the button's visibility is already settled when
    // the pane first becomes idle.
    harness.neighbours.userAgent->answers.set("tempraRestrictionPasscodeSet", true);
    ASSERT_TRUE(showPane());
    EXPECT_FALSE(setUpLaterShown());
    EXPECT_TRUE(harness.capture.contains("Tempra will be required"));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // The whole list is compared, so Continue makes exactly one cloud call, with 1 for on.
    EXPECT_EQ(cloudCalls(), Lines{"setTempraEnabled 1"});
    EXPECT_TRUE(record().didSeeTempra());
    EXPECT_TRUE(harness.capture.contains("Enabling Tempra"));
}

TEST_F(TempraTest, SetUpLaterRecordsUsageLimitsOffAndBackClearsOnlyTheSeenMark) {
    ASSERT_TRUE(showPane());
    EXPECT_TRUE(setUpLaterShown());
    EXPECT_EQ(harness.pane()->cancelNavigateItem()->title(), "Set Up Later");
    // The button is pressed by its identifier, which stays "Cancel Button" although its title
    // reads "Set Up Later".
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // Declining is recorded as an explicit 0 and not left unsaid. The pane still counts as seen
    // and the flow still goes forward.
    EXPECT_EQ(cloudCalls(), Lines{"setTempraEnabled 0"});
    EXPECT_TRUE(record().didSeeTempra());
    EXPECT_TRUE(harness.capture.contains("Skip enabling Tempra"));

    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    // A new item, not the one that was shown, handles Back. It works on the same per-user record,
    // so it can clear the mark the first one left.
    auto item = TempraFlowItem::descriptor().make(state);
    std::optional<Action> back;
    item->flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action action) { back = action; });
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(record().didSeeTempra());
    // Still only the call from Set Up Later: Back makes the pane due again but does not undo or
    // repeat the cloud choice.
    EXPECT_EQ(cloudCalls(), Lines{"setTempraEnabled 0"});
}

}  // namespace
