// The safety-and-handling notice: when the standalone step runs, the pane it
// shows in the real window, and the small notice's Learn More sheet.

#include "legal/regulatory/LegalAndRegulatoryManager.h"
#include "legal/safety/SafetyAndHandlingFlowItem.h"
#include "legal/safety/SafetyAndHandlingInformationView.h"
#include "legal/safety/SafetyAndHandlingInformationViewController.h"
#include "legal/safety/SafetyAndHandlingMiniView.h"

#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

namespace {

using platform::Value;
using testing_support::PaneHarness;

// Checks the safety notice at three levels. The flow item's decision is tested alone with a fake
// manager; the pane then runs in the harness with the real manager, which takes the region from
// the fake country neighbour and the notice from a plist in the harness root. The small view gets
// a window of its own, since its sheet needs one to attach to. A notice file must be written
// before the manager that reads it is made.
TEST(SafetyAndHandlingStep, RunsOnlyWhenTheChosenRegionNeedsItAndTheCountryPaneDidNotShowIt) {
    struct Case {
        bool guessed;
        bool selected;
        bool runs;
        const char* logged;
    };
    // The guessed region is decisive: when it needs the notice, the country pane has already shown
    // it and the selected region no longer matters. With guessed false, selected true runs the
    // step and selected false skips it without a log line.
    const Case cases[] = {
        {true, true, false, "Already showed safety and handling on country selection, skipping"},
        {true, false, false, "Already showed safety and handling on country selection, skipping"},
        {false, true, true, "Showing safety and handling as it is required in this locale"},
        {false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the check for an empty log is not disturbed by messages
        // of earlier cases.
        platform::log::Capture log;
        auto legal = std::make_shared<fakes::FakeLegalAndRegulatoryManager>();
        legal->answers.set("guessedRegionRequiresSafetyNotice", c.guessed);
        legal->answers.set("selectedRegionRequiresSafetyNotice", c.selected);
        SafetyAndHandlingFlowItem item(legal);
        std::optional<bool> runs;
        item.needsToRun([&](bool answer) { runs = answer; });
        // The answer is compared straight after the call, so needsToRun has to answer before it
        // returns. An empty optional differs from false, so an item that never answers fails even
        // where the step should be skipped.
        EXPECT_EQ(runs, c.runs) << c.guessed << c.selected;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        } else {
            EXPECT_TRUE(log.texts().empty());
        }
        // Both returned pointers live until the comparison ends, so the second pane cannot happen
        // to reuse the address of the first.
        EXPECT_NE(item.viewController(), item.viewController()) << "a new pane at every activation";
    }
}

class SafetyAndHandlingPaneTest : public ::testing::Test {
protected:
    // Prepares the English strings and a notice that applies to KR alone. The string cache is
    // cleared after the copy, so that titles are looked up in the copied table.
    SafetyAndHandlingPaneTest() {
        const auto strings = harness.root.path() / "resources" / "strings" / "en";
        std::filesystem::copy_file(sourceResources / "strings" / "en" / "Legal.plist", strings / "Legal.plist");
        platform::StringTable::clearCache();
        harness.root.write("/var/lib/arvenel/services/safety-notice.plist",
                           platform::plist::serialize(Value::dictionary(
                               {{"RegionsRequiringNotice", Value::array({"KR"})}, {"NoticeText", "Keep it dry."}})));
    }

    std::filesystem::path sourceResources = platform::StringTable::resourceRoot();
    // Stays below sourceResources, which must read the resource root before the harness
    // constructor runs.
    PaneHarness harness;
    HXPerUserState record;
};

TEST_F(SafetyAndHandlingPaneTest, TheStandalonePaneShowsTheNoticeForTheChosenRegion) {
    // The region is the last part of the locale: "ko_KR" gives KR, which is in
    // RegionsRequiringNotice, so the step runs and the pane shows "Keep it dry."
    harness.neighbours.country->answers.set("userSelectedLocaleIdentifier", std::optional<std::string>("ko_KR"));
    auto legal = std::make_shared<LegalAndRegulatoryManager>(harness.neighbours.country, record);
    HXFlowItemDescriptor descriptor = SafetyAndHandlingFlowItem::descriptor();
    // Replaces the descriptor's own factory so that the item uses the manager built above. The
    // lambda holds a shared pointer, which keeps the manager alive as long as any copy of the
    // descriptor.
    descriptor.make = [legal](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<SafetyAndHandlingFlowItem>(legal);
    };
    ASSERT_TRUE(harness.show(descriptor));
    ASSERT_TRUE(harness.waitForIdlePane(SafetyAndHandlingInformationViewController::kIdentifier));
    EXPECT_EQ(harness.driver.text(SafetyAndHandlingInformationView::kNoticeIdentifier), "Keep it dry.");
    EXPECT_EQ(harness.pane()->templateView()->title(), "Safety and Handling");
    // The same information view also serves the Learn More sheet, where Done is present; in the
    // pane Continue takes its place.
    EXPECT_FALSE(harness.driver.exists(SafetyAndHandlingInformationView::kDoneButton)) << "the pane has no Done";
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), PelwickWindowControllerFlowCompletionAction::Forward);
}

TEST_F(SafetyAndHandlingPaneTest, LearnMoreOpensAFreshSheetEachTimeAndDoneEndsIt) {
    auto mini = SafetyAndHandlingMiniView::make("en", std::nullopt);
    platform::log::Capture log;
    // The view is not in a window yet. The press is logged and creates no host, so a later press
    // starts from a clean state.
    mini->learnMorePressed();
    EXPECT_TRUE(log.texts().back().find("Attempted to show learn more when no window available") != std::string::npos);
    EXPECT_FALSE(mini->informationalViewHost());

    auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect{{0, 0}, {800, 600}});
    window->setContentView(mini);
    window->makeKeyAndOrderFront();
    // The second pass shows that Done leaves the view ready to open its sheet again.
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(harness.press(SafetyAndHandlingMiniView::kLearnMoreButton));
        // Holding the host here keeps the sheet alive past Done, so the null check below tells
        // that the window let go of it.
        auto sheet = mini->informationalViewHost();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(window->attachedSheet(), sheet.get());
        EXPECT_EQ(harness.driver.text("SafetyAndHandlingSheetTitle"), "Safety and Handling");
        ASSERT_TRUE(harness.press(SafetyAndHandlingInformationView::kDoneButton));
        harness.settle();
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_TRUE(log.contains("User dismissed learn more in safety and handling mini view"));
    }
}

}  // namespace

namespace {

// A long notice wraps inside the window instead of running past its edges.
TEST_F(SafetyAndHandlingPaneTest, ALongNoticeWrapsInsideTheWindow) {
    std::string text;
    // Twelve sentences of 42 characters make 504, far too long for one line.
    for (int i = 0; i < 12; ++i) text += "Keep it dry and use the supplied adapter. ";
    // Overwrites the fixture's short notice, and does so before the manager is created.
    harness.root.write("/var/lib/arvenel/services/safety-notice.plist",
                       platform::plist::serialize(Value::dictionary(
                           {{"RegionsRequiringNotice", Value::array({"KR"})}, {"NoticeText", Value(text)}})));
    harness.neighbours.country->answers.set("userSelectedLocaleIdentifier", std::optional<std::string>("ko_KR"));
    auto legal = std::make_shared<LegalAndRegulatoryManager>(harness.neighbours.country, record);
    HXFlowItemDescriptor descriptor = SafetyAndHandlingFlowItem::descriptor();
    descriptor.make = [legal](const std::shared_ptr<SetupStateManager>&) -> std::shared_ptr<HXFlowItem> {
        return std::make_shared<SafetyAndHandlingFlowItem>(legal);
    };
    ASSERT_TRUE(harness.show(descriptor));
    ASSERT_TRUE(harness.waitForIdlePane(SafetyAndHandlingInformationViewController::kIdentifier));
    auto* notice = harness.driver.find(SafetyAndHandlingInformationView::kNoticeIdentifier);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(notice->window(), nullptr);
    // The view's own corner is converted to window coordinates because its frame is relative to
    // its parent. In a window 800 wide, for example, a notice starting at x = 100 may be at most
    // 700 wide.
    const auto origin = notice->convertToWindow({0, 0});
    EXPECT_GE(origin.x, 0);
    EXPECT_LE(origin.x + notice->frame().size.width, notice->window()->frame().size.width);
    EXPECT_GT(notice->frame().size.height, 30) << "several lines";
}

}  // namespace
