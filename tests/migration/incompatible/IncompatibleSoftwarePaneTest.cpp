// The incompatible-software step headless in the setup window, over a fake
// collector: the item runs by the collector's answer and needs an agent; the
// pane lists the records, refuses every row and the way back, and Continue
// moves on.

#include "migration/incompatible/IncompatibleSoftwareController.h"
#include "migration/incompatible/IncompatibleSoftwareFlowItem.h"

#include "app/panes/NavigateItem.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Order and length matter here: the pane test compares table row n with entry n, and both its row
// count and its loop bound are a literal 2.
const std::vector<IncompatibleSoftwareRecord> kRecords{{"Tidewater Sketch 3", "Needs a newer graphics driver."},
                                                       {"Lantern Disk Helper", "Written for another computer."}};

// Walks the tree depth first, so a label's text comes before that of views nested in it, and
// siblings keep their subview order. The view passed in is not examined itself; one without
// subviews gives an empty list, which ends the recursion.
std::vector<std::string> labelsIn(platform::ui::View& view) {
    std::vector<std::string> texts;
    for (const auto& sub : view.subviews()) {
        // The cast gives null for other kinds of view, so a plain container adds no text but is
        // still searched below.
        if (auto* label = dynamic_cast<platform::ui::TextField*>(sub.get())) texts.push_back(label->stringValue.get());
        auto deeper = labelsIn(*sub);
        texts.insert(texts.end(), deeper.begin(), deeper.end());
    }
    return texts;
}

TEST(IncompatibleSoftwareItemTest, RunsByTheCollectorsAnswerAndOnlyWithAnAgent) {
    for (bool found : {false, true}) {
        // New neighbours in each pass, so the call recorded for the first answer cannot satisfy
        // the check made for the second.
        auto neighbours = testing_support::FakeNeighbours::all();
        neighbours.incompatibleSoftware->answers.set("hasIncompatibleSoftware", found);
        auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
        auto item = IncompatibleSoftwareFlowItem::descriptor().make(state);
        ASSERT_NE(item, nullptr);
        // Answered from a queue of its own, never on the caller's thread.
        std::promise<bool> answered;
        auto runs = answered.get_future();
        // A promise takes one value, so a handler called twice for one question would throw
        // std::future_error.
        item->needsToRun([&](bool answer) { answered.set_value(answer); });
        // The wait is bounded and fatal because get() below would block for good if no answer
        // came.
        ASSERT_EQ(runs.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(runs.get(), found);
        // The same recorded line is expected for both answers, so its 1 does not follow the value
        // of found.
        EXPECT_TRUE(neighbours.incompatibleSoftware->calls.contains("hasIncompatibleSoftware 1"));
    }
    auto neighbours = testing_support::FakeNeighbours::all();
    // Without an agent the descriptor makes no item at all, so needsToRun is never reached.
    neighbours.userAgent = nullptr;
    EXPECT_EQ(IncompatibleSoftwareFlowItem::descriptor().make(
                  neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None)),
              nullptr);
}

TEST(IncompatibleSoftwarePaneTest, ListsTheRecordsRefusesRowsAndBackAndContinueMovesOn) {
    PaneHarness harness;
    auto& collector = *harness.neighbours.incompatibleSoftware;
    // The collector is filled before the item is shown, so the step finds its answers from the
    // start. The moved flag comes back as "Moved: 1" in the log line checked below.
    collector.answers.set("hasIncompatibleSoftware", true);
    collector.setIncompatibleSoftwareInfo(kRecords);
    collector.setMovedSoftware(true);
    ASSERT_TRUE(harness.show(IncompatibleSoftwareFlowItem::descriptor(),
                             {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}));
    ASSERT_TRUE(harness.waitForIdlePane(IncompatibleSoftwareController::kIdentifier));
    harness.drain();
    EXPECT_TRUE(harness.capture.contains("found incompatible software. Moved: 1"));

    auto pane = std::dynamic_pointer_cast<IncompatibleSoftwareController>(harness.pane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->templateView()->title.get(), "Incompatible Software");
    auto* table = harness.driver.find<platform::ui::TableView>(IncompatibleSoftwareController::kTableIdentifier);
    ASSERT_NE(table, nullptr);
    // Fatal, because the loop below asks for rows 0 and 1 by index.
    ASSERT_EQ(table->numberOfRows(), 2);
    for (long row = 0; row < 2; ++row) {
        const auto& record = kRecords[static_cast<std::size_t>(row)];
        // Whole lists are compared, so an extra label in the row fails as well as a wrong text or
        // the blurb before the name.
        EXPECT_EQ(labelsIn(*table->rowView(row)), (std::vector<std::string>{record.name, record.blurb}));
        table->clickRow(row);
    }
    // -1 stands for no selection, and it must still hold after both rows were clicked.
    EXPECT_EQ(table->selectedRow(), -1);

    // Back is disabled, and refused when asked all the same.
    EXPECT_FALSE(pane->backwardNavigateItem()->enabled());
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kBackButton));
    // Starts empty so that a handler never called is told apart from a refusal: an empty optional
    // does not equal false. Nothing is pumped in between, so the answer must come before the call
    // returns.
    std::optional<bool> proceed;
    pane->backwardPaneWithHandler([&](ViewNavigating&, bool go) { proceed = go; });
    EXPECT_EQ(proceed, false);

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
}

}  // namespace
