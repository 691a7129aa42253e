// The anti-theft lock notice: when its item runs, the masked account name on
// the pane (never the name itself in the log), and the two seen marks that
// Continue sets and Back clears.

#include "services/tetherlock/HXTetherlockViewController.h"
#include "services/tetherlock/SeekraKivoFlowItem.h"

#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "ServicesStringTable.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

namespace {

class TetherlockNoticeTest : public ::testing::Test {
protected:
    // Caches and record are reset so that each test starts with nothing seen, and the real string
    // table is installed because the notice's body text is checked below.
    TetherlockNoticeTest() {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        installServicesStringTable(harness.root);
    }
    // The fake keeps the lock state and the account name under two separate keys, so both are set
    // together. Calling it again replaces the account.
    void lockTo(const char* account) {
        harness.neighbours.systemAdministration->answers.set("seekraIsEnabled", true);
        harness.neighbours.systemAdministration->answers.set("seekraIsEnabled account", std::optional<std::string>(account));
    }
    // Makes a fresh state and item for each question, so the answer reflects the fakes as they
    // stand now. It stays empty if the item does not answer during the call, which would fail a
    // comparison with false as well as with true.
    std::optional<bool> runs() {
        auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO);
        auto item = SeekraKivoFlowItem::descriptor().make(state);
        std::optional<bool> answer;
        item->needsToRun([&](bool value) { answer = value; });
        return answer;
    }
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }

    PaneHarness harness;
};

// The steps build on each other, each changing one condition. Only the third, a lock to a
// different account with neither mark set, makes the notice run.
TEST_F(TetherlockNoticeTest, TheNoticeRunsOnlyForALockToAnotherAccountNotYetSeen) {
    harness.neighbours.cirrant->setUsername("ada@cloud.example");
    EXPECT_EQ(runs(), std::optional<bool>(false)) << "locating off";

    lockTo("ada@cloud.example");
    EXPECT_EQ(runs(), std::optional<bool>(false)) << "locked to the signed-in account";

    lockTo("grace.hopper@cloud.example");
    EXPECT_EQ(runs(), std::optional<bool>(true));

    // From here the lock alone would show the notice, so the false answer comes from this mark, as
    // the log line confirms.
    harness.neighbours.cirrant->answers.set("wasShownSeekraTetherlockPane", true);
    EXPECT_EQ(runs(), std::optional<bool>(false));
    EXPECT_TRUE(harness.capture.contains("Not showing Seekra pane because CirrantManager says it was already seen"));

    // The mark above is still set. The different log line shows that the per-user record is enough
    // by itself and is the reason reported when both are set.
    record().setDidSeeTetherlock(true);
    EXPECT_EQ(runs(), std::optional<bool>(false));
    EXPECT_TRUE(harness.capture.contains("Not showing Seekra pane because it was already seen"));
}

TEST_F(TetherlockNoticeTest, ThePaneNamesTheAccountMaskedAndLeavingItMarksItSeen) {
    harness.neighbours.cirrant->setUsername("ada@cloud.example");
    lockTo("grace.hopper@cloud.example");
    ASSERT_TRUE(harness.show(SeekraKivoFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::FLO}));
    ASSERT_TRUE(harness.waitForIdlePane(HXTetherlockViewController::kIdentifier));
    const std::string body = harness.pane()->templateView()->bodyText.get();
    // "grace.hopper" has twelve characters: the first and last stay, the ten between become
    // bullets, and the domain is left readable.
    EXPECT_NE(body.find("g••••••••••r@cloud.example"), std::string::npos) << body;
    EXPECT_EQ(body.find("grace.hopper"), std::string::npos);
    // Goes through every entry captured so far, because the full name must not reach the log from
    // making the item or from showing the pane.
    for (const auto& entry : harness.capture.entries()) EXPECT_EQ(entry.text.find("grace.hopper"), std::string::npos) << entry.text;

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(record().didSeeTetherlock());
    // Continue sets two marks, one in the per-user record and one through the cloud manager, and
    // either of them alone keeps the notice from running again.
    EXPECT_TRUE(harness.neighbours.cirrant->calls.contains("setWasShownSeekraTetherlockPane 1"));

    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::FLO);
    auto item = SeekraKivoFlowItem::descriptor().make(state);
    std::optional<Action> back;
    // Back has to clear both marks. If one stayed, the notice would be passed over when the user
    // comes forward again.
    item->flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action action) { back = action; });
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(record().didSeeTetherlock());
    // The earlier call with 1 is still in the list, so the trailing 0 is what tells this call
    // apart.
    EXPECT_TRUE(harness.neighbours.cirrant->calls.contains("setWasShownSeekraTetherlockPane 0"));
}

}  // namespace
