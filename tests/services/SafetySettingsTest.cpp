// The hosted age-range safety-settings pane and its item: the presenter
// scripted by the machine's facts file draws the pane and finishes it, the
// decision is bounded, and an under-age user is left out of the back history.

#include "services/safety/SafetySettingsFlowItem.h"
#include "services/safety/SafetySettingsViewController.h"

#include "flow/state/HXPerUserState.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/safety/SafetySettings.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/LogChecks.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

namespace {

// The legal manager's presenter and the result it was told.
class PresentingLegalManager : public fakes::FakeLegalAndRegulatoryManager,
                               public platform::safety::SafetySettingsPresenterDelegate {
public:
    std::shared_ptr<platform::safety::SafetySettingsPresenter> safetySettingsPresenter() override { return presenter; }
    // Notes every finish, whatever its outcome, but sets the applied mark only when a result
    // arrived, that result says the settings were applied, and no error came with it. An empty
    // result, or one with the flag false, leaves the mark as it was.
    void safetySettingsDidFinish(const std::optional<platform::safety::SafetySettingsResult>& result,
                                 const std::optional<platform::Error>& error) override {
        finished = true;
        if (result && result->isSafetySettingsApplied && !error) setDidApplySafetySettings(true);
    }
    // Built once with the manager, so the delegate a test sets here is on the same object that
    // safetySettingsPresenter() hands out.
    std::shared_ptr<platform::safety::SafetySettingsPresenter> presenter =
        std::make_shared<platform::safety::SafetySettingsPresenter>(
            std::make_shared<platform::safety::SafetySettingsContext>(0));
    bool finished = false;
};

// A legal manager that never decides.
class SilentLegalManager : public fakes::FakeLegalAndRegulatoryManager {
public:
    // Takes the place of the fake's scripted answer and keeps the completion uncalled, so that a
    // test can still deliver an answer after the item has stopped waiting.
    void shouldPresentSafetySettingsFlowWithCompletionHandler(std::function<void(bool)> completion) override {
        held = std::move(completion);
    }
    std::function<void(bool)> held;
};

class SafetySettingsTest : public ::testing::Test {
protected:
    // The per-user record is reached through a static accessor and outlives a single test, so it
    // is reset here to keep marks set by one test from deciding the next.
    SafetySettingsTest() { HXPerUserState::resetCurrentPerUserStateForTesting(); }
    // Each call writes a complete dictionary, so a key left out is absent from the new facts. The
    // ASSERT returns only from this helper: a failed write marks the test as failed, but its body
    // runs on.
    void writeFacts(const platform::Value& facts) {
        const auto path = harness.root.path() / "var/lib/arvenel/services/safety-settings.plist";
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(platform::fs::writePropertyListFile(path, facts));
    }
    HXPerUserState& record() { return HXPerUserState::currentPerUserState(); }

    PaneHarness harness;
};

TEST_F(SafetySettingsTest, TheContextAndDecisionFollowTheFactsFile) {
    platform::safety::SafetySettingsContext context(0);
    platform::safety::SafetySettingsPresenter presenter(nullptr);
    // The pair holds the answer and whether an error came with it. Both are read as soon as
    // shouldPresent returns, so this counts on the callback running during the call; a later
    // callback would write to locals that are gone.
    auto decide = [&] {
        std::optional<bool> present;
        std::optional<platform::Error> error;
        presenter.shouldPresent(context, [&](std::optional<bool> p, std::optional<platform::Error> e) {
            present = p;
            error = e;
        });
        return std::make_pair(present, error.has_value());
    };
    // The same context gives 3 here and 1 after the first write below, which shows that it reads
    // the facts on each call and not when it is built.
    EXPECT_EQ(context.userAgeRange(), 3) << "no file: an adult";
    EXPECT_EQ(decide(), std::make_pair(std::optional<bool>(false), false));
    writeFacts(platform::Value::dictionary({{"AgeRange", platform::Value(std::int64_t{1})}, {"Present", platform::Value(true)}}));
    EXPECT_EQ(context.userAgeRange(), 1);
    EXPECT_EQ(decide(), std::make_pair(std::optional<bool>(true), false));
    writeFacts(platform::Value::dictionary({{"DecisionError", platform::Value("AgeRangeService")}}));
    // A failed decision is not a "no": the answer is empty and the error is set, unlike the false
    // without an error that a missing file gives.
    EXPECT_EQ(decide(), std::make_pair(std::optional<bool>(), true));
}

TEST_F(SafetySettingsTest, BackHistoryByAgeRange) {
    struct Case {
        const char* name;
        bool adult;
    };
    // Both answers come from the same fact and must stay opposite: an adult may go back and is
    // kept in the history, an under-age user may not and is left out.
    for (const Case& c : {Case{"adult", true}, Case{"under age", false}}) {
        auto legal = std::make_shared<fakes::FakeLegalAndRegulatoryManager>();
        legal->answers.set("isUserAdult", c.adult);
        SafetySettingsFlowItem item(legal, record());
        EXPECT_EQ(item.allowsNavigatingBack(), c.adult) << c.name;
        EXPECT_EQ(item.excludedFromBackHistory(), !c.adult) << c.name;
    }
    // Back from the pane itself clears the selection so it is offered again.
    record().setLastSeenAgeRangeSelectionProductVersion(std::string("26.1"));
    SafetySettingsFlowItem item(std::make_shared<fakes::FakeLegalAndRegulatoryManager>(), record());
    std::optional<Action> back;
    // The version was set just above so that finding it empty afterwards proves that Back cleared
    // it.
    item.flowItemCompleted(PelwickWindowControllerNavigationType::Back, [&](Action action) { back = action; });
    EXPECT_EQ(back, Action::Back);
    EXPECT_FALSE(record().lastSeenAgeRangeSelectionProductVersion().has_value());
    EXPECT_TRUE(harness.capture.contains("Going back through safety settings, resetting last seen age range selection"));
}

TEST_F(SafetySettingsTest, ADecisionThatNeverComesEndsAfterTwoMinutesWithoutThePane) {
    auto legal = std::make_shared<SilentLegalManager>();
    SafetySettingsFlowItem item(legal, record());
    std::optional<bool> runs;
    item.needsToRun([&](bool answer) { runs = answer; });
    // Time moves only as far as the test advances it, so this stops exactly one second short of
    // the limit.
    harness.driver.advance(SafetySettingsFlowItem::kDecisionWait - std::chrono::seconds(1));
    // Pumping for 50 ms gives a timer that fired too early the chance to deliver its answer; the
    // expected result is that the condition is never met.
    EXPECT_FALSE(harness.pumpUntil([&] { return runs.has_value(); }, std::chrono::milliseconds(50)));
    // The last second reaches the limit exactly, and the item then answers false by itself
    // although the manager has said nothing.
    harness.driver.advance(std::chrono::seconds(1));
    ASSERT_TRUE(harness.pumpUntil([&] { return runs.has_value(); }));
    EXPECT_EQ(runs, std::optional<bool>(false));
    EXPECT_TRUE(harness.capture.contains("Timed out deciding whether to present safety settings"));
    // The item, its completion and the variable it writes are all still alive here, so an answer
    // that got through would turn the value to true.
    legal->held(true);  // a late answer changes nothing
    EXPECT_EQ(runs, std::optional<bool>(false));
}

TEST_F(SafetySettingsTest, TheHostedPresenterDrawsThePaneAndFinishesIt) {
    writeFacts(platform::Value::dictionary({{"AgeRange", platform::Value(std::int64_t{2})}, {"Applied", platform::Value(true)}}));
    auto legal = std::make_shared<PresentingLegalManager>();
    // Without the delegate the finish would not reach the manager, and both checks on it at the
    // end would fail.
    legal->presenter->setDelegate(legal);
    legal->answers.set("shouldPresentSafetySettingsFlowWithCompletionHandler", true);
    // The manager has to be in place before the pane is shown, with its answer already scripted to
    // true; otherwise the item would be given the default one.
    harness.neighbours.legal = legal;
    ASSERT_TRUE(harness.show(SafetySettingsFlowItem::descriptor(), {HXPrimaryType::MiniDrummet}));
    ASSERT_TRUE(harness.waitForIdlePane(SafetySettingsViewController::kIdentifier));
    auto pane = harness.pane();
    ASSERT_TRUE(pane->templateView());
    EXPECT_EQ(pane->templateView()->title.get(), "Safety Settings");
    // The facts give age range 2, which the pane words as "13 to 17".
    EXPECT_NE(pane->templateView()->bodyText.get().find("13 to 17"), std::string::npos);

    // Nobody else may replace the presenter's template.
    auto shown = pane->templateView();
    // The template is compared by pointer, so even a replacement with equal texts would be
    // noticed. The refused call has to leave the shown template in place and log a fault.
    pane->setTemplateView(std::make_shared<platform::ui::OnboardingTemplateView>("Other"));
    EXPECT_EQ(pane->templateView(), shown);
    EXPECT_TRUE(testing_support::loggedFault(harness.capture, "Should not be attempting to set the template view on Safety Settings"));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // Continue has to travel through the presenter to its delegate as well as complete the flow.
    // The facts carry Applied as true, so the finish also sets the applied mark.
    EXPECT_TRUE(legal->finished);
    EXPECT_TRUE(legal->didApplySafetySettings());
}

}  // namespace
