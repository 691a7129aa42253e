// Migration panes 7 and 6: the done pane's texts and symbol by outcome and
// side and the closing tasks it runs once; the summary's groups (the crash
// alone, errors whose first element is an error, the recovery options of
// the innermost cause, incompatible applications without a name skipped).

#include "ProgressPaneFixture.h"

#include "migration/progress/DoneController.h"
#include "migration/progress/ProgressStrings.h"
#include "migration/progress/SummaryViewController.h"
#include "platform/ui/controls/OutlineView.h"

namespace {

using namespace progresstests;
using platform::Value;
using S = ProgressStrings;

// Each row gets a hub and a controller of its own. The pane is never put in a window, yet the
// closing calls are expected in the hub's record, so making the controller and reading its texts
// has to be enough to run them.
TEST(DoneControllerTest, TextsSymbolAndClosingTasksFollowTheOutcomeAndTheSide) {
    platform::ui::UITestDriver driver;
    // The field calls is the hub's whole record in order. It is compared as one vector, so an
    // extra call, a repeated one or a changed order fails the row just as a missing one does.
    struct Case {
        bool canceled, crashed;
        std::uint64_t mode;
        const char* title;
        const char* body;
        const char* symbol;
        std::vector<std::string> calls;
    };
    // A cancel or a crash gives the canceled title and the xmark, and the crash text wins the body
    // when both are set. acknowledgeCompletion depends on the cancel alone: the row with canceled
    // false and crashed true still has it. lockSystem comes with mode 2 only, canceled or not, and
    // sits just before migrationPerformed, which ends each list.
    const std::vector<Case> cases = {
        {false, false, 1, "DONE_TITLE", "DONE_TARGET_DESCRIPTION", "checkmark.circle",
         {"window 7", "acknowledgeCompletion", "migrationPerformed"}},
        {true, true, 1, "DONE_BUT_WAS_CANCELED_TITLE", "DONE_BUT_CRASHED_DESCRIPTION", "xmark.circle",
         {"window 7", "migrationPerformed"}},
        {false, true, 1, "DONE_BUT_WAS_CANCELED_TITLE", "DONE_BUT_CRASHED_DESCRIPTION", "xmark.circle",
         {"window 7", "acknowledgeCompletion", "migrationPerformed"}},
        {true, false, 1, "DONE_BUT_WAS_CANCELED_TITLE", "DONE_BUT_WAS_CANCELED_DESCRIPTION", "xmark.circle",
         {"window 7", "migrationPerformed"}},
        {false, false, 2, "DONE_TITLE", "DONE_SOURCE_DESCRIPTION", "checkmark.circle",
         {"window 7", "acknowledgeCompletion", "lockSystem", "migrationPerformed"}},
        {true, false, 2, "DONE_BUT_WAS_CANCELED_TITLE", "DONE_BUT_WAS_CANCELED_DESCRIPTION", "xmark.circle",
         {"window 7", "lockSystem", "migrationPerformed"}},
    };
    // The capture opens before the first controller is made and spans the whole loop, so the check
    // after the loop needs the line from just one of the six rows.
    platform::log::Capture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("canceled {} crashed {} mode {}", c.canceled, c.crashed, c.mode));
        auto hub = std::make_shared<TestHub>();
        hub->canceled = c.canceled;
        hub->crashed = c.crashed;
        hub->finalMode = c.mode;
        auto done = DoneController::make({hub, std::nullopt, false});
        EXPECT_EQ(done->titleText(), S::localized(c.title));
        EXPECT_EQ(done->bodyText(), S::localized(c.body));
        EXPECT_EQ(done->titleSymbol(), c.symbol);
        EXPECT_EQ(hub->calls.lines(), c.calls);
    }
    EXPECT_TRUE(log.contains("Done Pane: Peforming post migration tasks."));
}

// The info passed in must hold a dictionary, because dictionaryValue() is dereferenced unchecked;
// that is why the default is an empty dictionary and not a plain Value. A description already in
// it is overwritten by the text. Domain and code are the same for each error built here, so only
// the text tells them apart.
platform::Error error(const std::string& text, Value info = Value(platform::Dictionary{})) {
    info.dictionaryValue()->insert_or_assign("NSLocalizedDescription", text);
    return platform::Error("corvane.migration", 1, std::move(info));
}

// The outline as indented lines.
void flatten(const std::vector<std::shared_ptr<SummaryNode>>& nodes, int depth, std::vector<std::string>& out) {
    // A node is written before its children and its children before its next sibling, so the
    // vector reads from top to bottom as the expanded outline does.
    for (const auto& node : nodes) {
        // Two spaces for each level: a group at depth 0 gets none, a finding at depth 1 two, a
        // recovery option at depth 2 four. Bullets and line ends belong to the node's own text and
        // are kept, so the expected lines must spell them out.
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + node->value().plainText());
        flatten(node->children(), depth + 1, out);
    }
}

std::vector<std::string> outline(const std::shared_ptr<TestHub>& hub) {
    // The lookup is replaced by one that knows a single name. OldTool becomes Old Tool and other
    // names come back as they are, which lets one case show both a changed and an unchanged name.
    auto summary = SummaryViewController::make({hub, std::nullopt, false}, [](const std::string& name) {
        return name == "OldTool" ? std::string("Old Tool") : name;
    });
    // The view is asked for before the nodes are read and its result is dropped; keep the two
    // calls in this order.
    summary->view();
    std::vector<std::string> out;
    flatten(summary->contentNodes(), 0, out);
    return out;
}

TEST(SummaryViewControllerTest, GroupsFollowWhatTheTransferReported) {
    platform::ui::UITestDriver driver;
    // Held as a std::string so that a literal such as the four leading spaces can be joined to it
    // with a plus sign.
    const std::string bullet = SummaryViewController::kBullet;
    const Value options = Value::array({"Try again", "Choose less", "Restart"});
    // The bottom of the chain in the third case: Copy failed is caused by x 1, which is caused by
    // this error. Only this one carries options there, so its three lines can appear only if the
    // chain is followed to its end.
    const Value inner = Value::dictionary(
        {{"Domain", "corvane.copy"}, {"Code", 3}, {"UserInfo", Value::dictionary({{"NSLocalizedRecoveryOptions", options}})}});
    struct Case {
        const char* what;
        bool crashed;
        std::vector<platform::Error> errors, warnings;
        platform::Array applications;
        std::vector<std::string> lines;
    };
    // Line ends are part of what is tested. Groups and findings end in a newline; of the options,
    // Try again and Choose less have none and Restart, the last, has one. Application lines have
    // none, not even the last. In the fourth case the outer error has options but its cause has
    // none, so the finding stands without lines below it.
    const std::vector<Case> cases = {
        {"the crash alone, whatever else the hub holds", true, {error("Mail failed")}, {error("Fonts")},
         {Value::dictionary({{"Application Name", "OldTool"}})},
         {S::localized("SUMMARY_ALERTS") + "\n", "  " + S::localized("SUMMARY_DAEMON_CRASHED") + "\n"}},
        {"two errors, no warnings", false, {error("Mail failed"), error("Photos failed")}, {}, {},
         {S::localized("SUMMARY_ALERTS") + "\n", "  Mail failed\n", "  Photos failed\n"}},
        {"the innermost cause's recovery options, the last ending the finding", false,
         {error("Copy failed", Value::dictionary({{"NSUnderlyingError",
                                                   Value::dictionary({{"Domain", "x"}, {"Code", 1},
                                                                      {"UserInfo", Value::dictionary({{"NSUnderlyingError", inner}})}})}}))},
         {error("Fonts")}, {},
         {S::localized("SUMMARY_ALERTS") + "\n", "  Copy failed\n", "    " + bullet + "Try again", "    " + bullet + "Choose less",
          "    " + bullet + "Restart\n", S::localized("SUMMARY_WARNINGS") + "\n", "  Fonts\n"}},
        {"options on the outer error only: no lines", false,
         {error("Copy failed", Value::dictionary({{"NSLocalizedRecoveryOptions", options},
                                                   {"NSUnderlyingError", Value::dictionary({{"Domain", "x"}, {"Code", 1}})}}))},
         {}, {},
         {S::localized("SUMMARY_ALERTS") + "\n", "  Copy failed\n"}},
        {"applications without a name are skipped; none left, no group", false, {}, {},
         {Value::dictionary({{"Version", "1"}})}, {}},
        {"applications by their looked-up names", false, {}, {},
         {Value::dictionary({{"Application Name", "OldTool"}}), Value::dictionary({{"Version", "2"}}),
          Value::dictionary({{"Application Name", "Legacy Mail"}})},
         {S::localized("SUMMARY_INCOMPATIBLE_APPS") + "\n", "  " + bullet + "Old Tool", "  " + bullet + "Legacy Mail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto hub = std::make_shared<TestHub>();
        hub->crashed = c.crashed;
        hub->errorList = c.errors;
        hub->warningList = c.warnings;
        hub->incompatible = c.applications;
        // Whole outlines are compared, so the case with an unnamed application and an empty list
        // also proves that no group title is left standing.
        EXPECT_EQ(outline(hub), c.lines);
    }
}

TEST_F(ProgressPaneTest, TheSummaryShowsExpandedAndNamesTheWindow) {
    hub->errorList = {error("Mail failed")};
    // Without a name this application adds no row. It is here to bring out the skipping message,
    // and the row count below stays that of the mail error alone.
    hub->incompatible = {Value::dictionary({{"Version", "1"}})};
    auto summary = SummaryViewController::make({hub, std::nullopt, false});
    hub->show(summary->view());
    driver.runUntilIdle();
    EXPECT_TRUE(hub->calls.contains("window 6"));
    EXPECT_TRUE(mentioned("Summary: View appearing"));
    EXPECT_TRUE(mentioned("Summary: Skipping item:"));
    auto* outlineView = driver.find<platform::ui::OutlineView>(SummaryViewController::kOutline);
    ASSERT_NE(outlineView, nullptr);
    // A collapsed group would count as 1 row, so 2 proves the expansion as well as the content.
    EXPECT_EQ(outlineView->numberOfRows(), 2) << "the group and its finding, expanded";
    // The window's template gives the pane the size it fits in: the outline
    // is laid out in it, not folded to nothing, so a sighted person reads it too.
    const auto fit = summary->view()->sizeThatFits({0, 0});
    // The width may equal the outline's, but the height must exceed it, since the pane also has to
    // fit text such as the relocated items description.
    EXPECT_GE(fit.width, SummaryViewController::kOutlineWidth);
    EXPECT_GT(fit.height, SummaryViewController::kOutlineHeight);
    // The pane is given its fitting size by hand and then laid out at once; without the layout
    // call the outline's frame read below could still be the one from before.
    summary->view()->frame.set({{0, 0}, fit});
    hub->window->layoutIfNeeded();
    EXPECT_GE(outlineView->frame().size.width, SummaryViewController::kOutlineWidth);
    EXPECT_EQ(outlineView->frame().size.height, SummaryViewController::kOutlineHeight);
    EXPECT_EQ(driver.text(SummaryViewController::kRelocatedItemsDescription),
              S::localized("SUMMARY_RELOCATED_ITEMS_DESCRIPTION"));
}

}  // namespace
