// The privacy notice: its run rule over the per-user record and the content
// version (missing content counting as version 0), what each way of leaving
// records, and the pane headless in the setup window (statement, analytics
// event, icon animation, Learn More's sheet).

#include "services/privacy/PrivacyController.h"
#include "services/privacy/PrivacyFlowItem.h"

#include "flow/state/HXPerUserState.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingAnimationController.h"
#include "platform/ui/onboarding/OnboardingPrivacyContent.h"
#include "platform/ui/onboarding/OnboardingPrivacyPresenter.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "ServicesPaneResources.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Navigation = PelwickWindowControllerNavigationType;
using platform::ui::OnboardingPrivacyContentItem;
using platform::ui::OnboardingPrivacyPresenter;

namespace {

// Asks the item and checks that it replied exactly once, before needsToRun returned. The optional
// stays empty if no reply came, so that cannot pass for a false.
std::optional<bool> runs(PrivacyFlowItem& item) {
    std::optional<bool> answer;
    int replies = 0;
    item.needsToRun([&](bool value) {
        answer = value;
        ++replies;
    });
    EXPECT_EQ(replies, 1);
    return answer;
}

Action complete(PrivacyFlowItem& item, Navigation navigation) {
    std::vector<Action> actions;
    item.flowItemCompleted(navigation, [&](Action action) { actions.push_back(action); });
    EXPECT_EQ(actions.size(), 1u);
    // With no action the size check above has already failed the test. Forward is returned then
    // just to avoid calling front() on an empty list, which is undefined.
    return actions.empty() ? Action::Forward : actions.front();
}

TEST(PrivacyFlowItem, RunsForAUserWhoHasNotSeenThisVersion) {
    struct Case {
        const char* name;
        bool seen;
        std::optional<std::string> stored;
        std::optional<std::uint64_t> current;  // nothing: no content
        bool runs;
    };
    // A user who has seen the notice is never asked again here, even with version 2 stored against
    // 3. Otherwise the stored and current versions are compared as numbers, so "1,024" equals
    // 1024. Missing content counts as 0: a stored "0" matches it, a stored "3" does not, and
    // nothing stored is no match at all.
    const Case cases[] = {
        {"no record", false, std::nullopt, 3, true},
        {"seen, whatever the version", true, std::nullopt, 3, false},
        {"seen with an older version", true, std::string("2"), 3, false},
        {"not seen, same version stored", false, std::string("3"), 3, false},
        {"not seen, older version stored", false, std::string("2"), 3, true},
        {"not seen, version stored with separators", false, std::string("1,024"), 1024, true},
        {"missing content, nothing stored", false, std::nullopt, std::nullopt, true},
        {"missing content, version 0 stored", false, std::string("0"), std::nullopt, false},
        {"missing content, a version stored", false, std::string("3"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HXPerUserState record;
        record.setDidSeePrivacy(c.seen);
        record.setLastPrivacyBundleVersion(c.stored);
        int reads = 0;
        // Counts how often the item asks for the content version. The case outlives the item, so
        // capturing it by reference is fine.
        PrivacyFlowItem item(record, [&] {
            ++reads;
            return c.current;
        });
        EXPECT_EQ(runs(item), std::optional<bool>(c.runs));
        // Asked a second time to show that the item keeps the version it read. The limit is at
        // most one and not exactly one, since a record already marked as seen can settle the
        // answer without the version.
        runs(item);
        EXPECT_LE(reads, 1) << "the content version is read once";
    }
}

TEST(PrivacyFlowItem, ContinueRecordsTheVersionShownAndBackClearsIt) {
    HXPerUserState record;
    PrivacyFlowItem item(record, [] { return std::optional<std::uint64_t>(1024); });
    EXPECT_EQ(complete(item, Navigation::Next), Action::Forward);
    EXPECT_TRUE(record.didSeePrivacy());
    // Stored as plain digits without separators, although the run rule also accepts the form
    // "1,024".
    EXPECT_EQ(record.lastPrivacyBundleVersion(), std::optional<std::string>("1024"));
    EXPECT_EQ(runs(item), std::optional<bool>(false));

    // Alternate and Cancel leave the record as it is.
    EXPECT_EQ(complete(item, Navigation::Alternate), Action::Forward);
    EXPECT_EQ(complete(item, Navigation::Cancel), Action::Forward);
    EXPECT_TRUE(record.didSeePrivacy());

    // Going back wipes both the flag and the version. Clearing the flag alone would not be enough,
    // because a matching stored version also keeps the notice from running.
    EXPECT_EQ(complete(item, Navigation::Back), Action::Back);
    EXPECT_FALSE(record.didSeePrivacy());
    EXPECT_EQ(record.lastPrivacyBundleVersion(), std::nullopt);
    EXPECT_EQ(runs(item), std::optional<bool>(true)) << "shown again when the person comes forward";

    // Without content the record says version 0.
    HXPerUserState other;
    // The lookup answers with nothing, and "0" is what gets stored. The run rule counts missing
    // content as 0 as well, so the two agree.
    PrivacyFlowItem noContent(other, [] { return std::optional<std::uint64_t>(); });
    complete(noContent, Navigation::Next);
    EXPECT_EQ(other.lastPrivacyBundleVersion(), std::optional<std::string>("0"));
}

TEST(PrivacyController, TheStatementJoinsTheTextsOfTheContentList) {
    using Items = std::vector<OnboardingPrivacyContentItem>;
    EXPECT_EQ(PrivacyController::stringFromContentList({}), "");
    // An entry without text is dropped before joining, so it leaves no extra gap: three entries,
    // one of them empty, give two texts and a single blank line between them.
    EXPECT_EQ(PrivacyController::stringFromContentList(Items{{"One"}, {std::nullopt}, {"Two"}}), "One\n\nTwo");
    EXPECT_EQ(PrivacyController::stringFromContentList(Items{{std::nullopt}}), "");
}

class PrivacyPaneTest : public ::testing::Test {
protected:
    PrivacyPaneTest() {
        // The harness is a member and so already built here, with the root that the privacy pages
        // are copied into before a pane is shown.
        copyServicesPaneResources(harness.root.path(), {"privacy"});
    }

    bool showPane() {
        return harness.show(PrivacyFlowItem::descriptor()) && harness.waitForIdlePane(PrivacyController::kIdentifier);
    }
    std::shared_ptr<PrivacyController> pane() { return std::dynamic_pointer_cast<PrivacyController>(harness.pane()); }
    // Reads the event file afresh on each call and counts the lines holding both the event's name
    // and pane_shown as true. A file that cannot be opened counts as 0. The tests compare totals,
    // so they rely on the file holding no such events when a test begins.
    std::size_t shownEvents() {
        std::ifstream in(platform::analytics::AnalyticsEventService::path());
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(PrivacyController::kShownEvent) != std::string::npos &&
                line.find("\"pane_shown\":true") != std::string::npos)
                ++count;
        return count;
    }

    PaneHarness harness;
};

TEST_F(PrivacyPaneTest, ShowsTheStatementAndRecordsContinue) {
    ASSERT_TRUE(showPane());
    // The expected text and version are taken from the same content the pane is meant to show, so
    // the test does not have to change when the statement or its version does.
    const auto content = platform::ui::OnboardingPrivacyContent::contentWithIdentifier(
        OnboardingPrivacyPresenter::kPrivacyPaneIdentifier);
    ASSERT_TRUE(content && content->privacyFlow());
    EXPECT_EQ(harness.driver.text("OnboardingTitle"), "Data & Privacy");
    EXPECT_EQ(harness.driver.text("OnboardingBody"),
              PrivacyController::stringFromContentList(content->privacyFlow()->localizedContentList));
    // Makes sure the content really has more than one paragraph. With a single one, the comparison
    // above would say nothing about the joining.
    EXPECT_NE(harness.driver.text("OnboardingBody").find("\n\n"), std::string::npos);
    EXPECT_EQ(harness.driver.find("OnboardingAnimation")->accessibilityLabel(), "Privacy icon: a raised hand");
    EXPECT_EQ(shownEvents(), 1u);

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // The pane's item writes to the shared record of the current user, not to a local one as in
    // the tests of the item alone.
    auto& record = HXPerUserState::currentPerUserState();
    EXPECT_TRUE(record.didSeePrivacy());
    EXPECT_EQ(record.lastPrivacyBundleVersion(), std::optional<std::string>(std::to_string(content->contentVersion())));
}

TEST_F(PrivacyPaneTest, TheIconPlaysItsStatesOnTheClockAndAgainEachTimeThePaneShows) {
    ASSERT_TRUE(showPane());
    auto animation = pane()->animationController();
    auto view = animation->animationView();
    EXPECT_DOUBLE_EQ(view->scale(), view->defaultScale() + 0.34);
    EXPECT_TRUE(view->usesAccentColor());
    // State 2 comes after 0.5 s at half speed, then 3 and 4 likewise.
    harness.driver.advance(std::chrono::milliseconds(3100));
    harness.driver.runUntilIdle();
    // Each step lasts 0.5 s at half speed, so 1 s. Three steps take 3 s, and 3100 ms leaves a
    // small margin. The index counts from 0, so 3 is the fourth state, and being the last it ends
    // the playing.
    EXPECT_EQ(animation->currentStateIndex(), 3u);
    EXPECT_EQ(view->stateName(), "Light 4");
    EXPECT_FALSE(animation->isPlaying());

    // Becoming visible starts again from the first state even though the animation had run to its
    // end.
    pane()->didBecomeVisible();
    EXPECT_EQ(animation->currentStateIndex(), 0u);
    EXPECT_TRUE(animation->isPlaying());
    // The first step is due at 1000 ms. At 900 it must still be in state 0, and the further 200
    // bring the clock to 1100, just past the step.
    harness.driver.advance(std::chrono::milliseconds(900));
    harness.driver.runUntilIdle();
    EXPECT_EQ(animation->currentStateIndex(), 0u);
    harness.driver.advance(std::chrono::milliseconds(200));
    harness.driver.runUntilIdle();
    EXPECT_EQ(animation->currentStateIndex(), 1u);

    // Called directly to stand for a second showing. The event belongs to this call and not to
    // didBecomeVisible, so one from showPane() and one from here make 2.
    pane()->willBecomeVisible();
    EXPECT_EQ(shownEvents(), 2u) << "one event each time the pane will show";
}

TEST_F(PrivacyPaneTest, LearnMoreOpensTheCombinedSheetWhichEscapeCloses) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.press(PrivacyController::kLearnMoreButton));
    // The pane keeps the presenter it last used, which lets the test see how Learn More was set up
    // before the sheet's text is there.
    auto presenter = pane()->lastPresenter();
    ASSERT_TRUE(presenter);
    EXPECT_TRUE(presenter->presentedFromPrivacyPane());
    // The pane's own statement has to lead the list, with the others after it.
    EXPECT_EQ(presenter->identifiers().front(), OnboardingPrivacyPresenter::kPrivacyPaneIdentifier);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists(OnboardingPrivacyPresenter::kTextIdentifier); }));
    const std::string text = harness.driver.text(OnboardingPrivacyPresenter::kTextIdentifier);
    EXPECT_NE(text.find("Location Services"), std::string::npos) << "the about sheet lists every statement";

    auto* window = harness.controller->window();
    // The window is dereferenced below, so both it and the sheet are asserted. Without an attached
    // sheet, the check after Escape would pass without showing anything.
    ASSERT_TRUE(window && window->attachedSheet());
    ASSERT_TRUE(harness.driver.sendKey(platform::ui::Key::Escape));
    harness.driver.runUntilIdle();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    // Escape closes the sheet alone. The pane stays current and the flow does not move.
    EXPECT_EQ(harness.current(), PrivacyController::kIdentifier);
}

}  // namespace
