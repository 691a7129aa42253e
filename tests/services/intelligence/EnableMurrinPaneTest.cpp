// The voice-assistant pane headless in the setup window: the hosted view
// walked with Continue (assistant, training, voice, data sharing,
// intelligence, summaries), what reaches the agent and the intelligence
// manager, and what never reaches the log (the utterances).

#include "services/intelligence/EnableMurrinController.h"
#include "services/intelligence/MurrinFlowItem.h"

#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/state/HXPerUserState.h"
#include "platform/ui/controls/Button.h"
#include "platform/voice/VoiceSetupViewController.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <future>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Voice = platform::voice::VoiceSetupViewController;

namespace {

// Fixture for the pane tests. The harness owns the fake neighbours, so a test changes answers
// through agent() or harness.neighbours before showPane(), because the offers are decided while
// the pane is being brought up.
class EnableMurrinPaneTest : public ::testing::Test {
protected:
    // The harness member is already built when this body runs, so the answers go straight into its
    // fakes. They describe an assistant that is offered; the second test turns that off again
    // before it shows the pane.
    EnableMurrinPaneTest() {
        // The eligibility caches and the per-user state outlive a fixture, so a decision kept by
        // an earlier test would otherwise answer for this one.
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        harness.neighbours.expressSetup->usingExpress = false;
        agent().answers.set("userShouldBeOfferedMurrinForSetupState", true);
        agent().answers.set("heyMurrinIsSATEnrolledForMurrinProfileId", true);
        // The setters answer true, so the walk runs without a refused step.
        for (const char* op : {"setMurrinEnabled", "setMurrinLanguageCode", "setMurrinVoice", "setHeyMurrinEnabled",
                               "heyMurrinAddUtterance", "setMurrinEnablementLanguageCodes"})
            agent().answers.set(op, true);
    }
    ~EnableMurrinPaneTest() override {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    fakes::FakeUserAgent& agent() { return *harness.neighbours.userAgent; }
    // The descriptor may be shown before its pane is ready for input, so success also needs the
    // idle pane with this identifier. A failed show skips the wait.
    bool showPane() {
        return harness.show(MurrinFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForIdlePane(EnableMurrinController::kIdentifier);
    }
    // Null when the current pane is of another type. Callers use the result unchecked, so they
    // come after a successful showPane().
    std::shared_ptr<EnableMurrinController> pane() {
        return std::dynamic_pointer_cast<EnableMurrinController>(harness.pane());
    }
    // Waits for the hosted view's screen, then presses Continue.
    bool continueFrom(const std::string& screen) {
        // The hosted view is fetched once and its screen polled, so Continue is pressed on the
        // named screen and not on the one before it.
        auto hosted = pane()->murrinViewController();
        if (!harness.pumpUntil([&] { return hosted->screen() == screen; })) return false;
        return harness.press(PaneHarness::kContinueButton);
    }
    // Polls because a call may reach the agent some time after the button press that caused it.
    bool agentWasAsked(const std::string& line) {
        return harness.pumpUntil([&] { return agent().calls.contains(line); });
    }

    PaneHarness harness;
};

TEST_F(EnableMurrinPaneTest, TheAssistantWalkAppliesTheChoicesAndNeverLogsAnUtterance) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(continueFrom("Assistant"));
    // Training keeps the same screen name for its three steps, so the screen alone cannot show
    // that a step was taken; the utterance reaching the agent does.
    for (int step = 0; step < 3; ++step) {
        ASSERT_TRUE(continueFrom("Training"));
        ASSERT_TRUE(agentWasAsked("heyMurrinAddUtterance 23"));
    }
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(Voice::kVoicePicker); }));
    // The choice comes back in the expected "setMurrinVoice Voice 2" below, which ties the picker
    // to what the agent is told.
    ASSERT_TRUE(harness.choose(Voice::kVoicePicker, "Voice 2"));
    ASSERT_TRUE(continueFrom("Voice"));
    ASSERT_TRUE(continueFrom("DataSharing"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);

    // Each line is awaited on its own, so neither the order of these calls nor their place
    // relative to the completion is part of the check.
    for (const char* line : {"setHeyMurrinEnabled 1 1", "heyMurrinMarkSATEnrollmentSuccessForVoiceProfile",
                             "setMurrinDataSharingOptInStatus 2 Initial setup", "setMurrinEnabled 1",
                             "setMurrinLanguageCode en-US", "setCompactVoiceTriggerPhraseType 1",
                             "setCompactVoiceTriggerDisclosureHasBeenSeenWithCompletionBlock", "setMurrinVoice Voice 2"}) {
        EXPECT_TRUE(agentWasAsked(line)) << line << ::testing::PrintToString(agent().calls.lines());
    }
    // One recorded utterance would satisfy a plain lookup; the count of 3 shows that the training
    // steps sent one each.
    EXPECT_EQ(agent().calls.count("heyMurrinAddUtterance 23"), 3u) << ::testing::PrintToString(agent().calls.lines());
    // The sample's text may not turn up in any captured line. The check after it requires the line
    // that is allowed, which gives the length, the same 23 bytes the agent recorded, and the
    // profile.
    for (const auto& text : harness.capture.texts()) {
        EXPECT_EQ(text.find("voice-sample"), std::string::npos) << text;
    }
    EXPECT_TRUE(harness.capture.contains(
        "-[EnableMurrinController controller:addUtterance:toProfile:] [HeyMurrin] utterance: 23 bytes, profile: "
        "voice-profile-1"));
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeMurrinSetup());
}

TEST_F(EnableMurrinPaneTest, IntelligenceAndSummaryChoicesGoToTheManagerAndNothingIsAppliedWithoutTheAssistant) {
    // Set before showPane(), so the assistant is left out and the walk starts at Intelligence.
    agent().answers.set("userShouldBeOfferedMurrinForSetupState", false);
    harness.neighbours.intelligence->answers.set("getEligibility", true);
    harness.neighbours.intelligence->viewModel = std::make_shared<platform::voice::SummaryOnboardingViewModel>("digest");
    ASSERT_TRUE(showPane());
    EXPECT_FALSE(pane()->murrinNeeded());
    ASSERT_TRUE(continueFrom("Intelligence"));
    EXPECT_TRUE(pane()->userEnabledIntelligenceThisSetupRun());
    // One press before Continue turns the summaries off: the manager then receives state 0,
    // together with the name "digest" of the view model given above.
    ASSERT_TRUE(harness.press(Voice::kSummariesSwitch));
    ASSERT_TRUE(continueFrom("Summaries"));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_TRUE(harness.neighbours.intelligence->calls.contains("setIntelligenceEnabledState 1"));
    EXPECT_TRUE(harness.neighbours.intelligence->calls.contains("setSummarizationWithState 0 digest"));
    EXPECT_TRUE(harness.capture.contains("Will not update Murrin enablement state"));
    // An absent call cannot be waited for, so pending work is given time to finish before both
    // forms, 0 and 1, are ruled out.
    harness.settle();
    EXPECT_FALSE(agent().calls.contains("setMurrinEnabled 0"));
    EXPECT_FALSE(agent().calls.contains("setMurrinEnabled 1"));
}

// Works on controllers directly, without a window, since only their answers and their calls to the
// agent matter.
TEST_F(EnableMurrinPaneTest, TheOfferDecisionsAreCachedAndASilentAgentLeavesThemOffered) {
    auto pane = std::make_shared<EnableMurrinController>(false, false, true);
    pane->setSetupStateManager(harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None));
    agent().answers.set("isMurrinEnabledWithCompletionBlock", true);
    agent().answers.set("getMurrinDataSharingOptInStatus", std::int64_t{1});
    EXPECT_FALSE(pane->shouldOfferEnableAskMurrin());
    EXPECT_FALSE(pane->shouldOfferForlet());
    // The agent now says the opposite, yet the offer stays false and the count stays 1: the
    // decision is kept by the controller, not asked for again.
    agent().answers.set("isMurrinEnabledWithCompletionBlock", false);
    EXPECT_FALSE(pane->shouldOfferEnableAskMurrin());
    EXPECT_EQ(agent().calls.count("isMurrinEnabledWithCompletionBlock"), 1u);

    // A second controller is needed because the first has already kept its decisions.
    auto silent = std::make_shared<EnableMurrinController>(false, false, true);
    silent->setSetupStateManager(harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None));
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    agent().holdReplies(true);
    // The question blocks until a reply comes or the wait runs out, so it runs on another thread
    // while this one moves the clock.
    auto asked = std::async(std::launch::async, [&] { return silent->shouldOfferForlet(); });
    // The clock may move only after the request has reached the agent; moved earlier, the advance
    // could pass before the controller starts waiting.
    ASSERT_TRUE(agent().waitForHeldReplies(1));
    clock->advance(EnableMurrinController::kOfferWait);
    ASSERT_EQ(asked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(asked.get());
    agent().releaseReplies();
    platform::Clock::install(nullptr);
}

}  // namespace
