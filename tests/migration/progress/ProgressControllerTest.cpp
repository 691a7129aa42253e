// Migration pane 5: its header, the completion acted on once whether it
// comes from the progress view or from the 180-second poll (whose answer is
// awaited 30 seconds at most without blocking), the engine's list sorted
// into the hub, the out-of-space alert and its buttons, a completion after
// a cancel ignored, and a second transfer handled by its own pane.

#include "ProgressPaneFixture.h"

#include "migration/progress/ProgressController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/ui/Alert.h"

namespace {

using namespace progresstests;
using namespace std::chrono_literals;
using platform::Value;
using S = ProgressStrings;

// Builds a finding in the shape the tests feed to the pane: a dictionary with a domain, a code and
// the description inside UserInfo. The pane sorts by the code, so the code is what a test chooses.
Value coded(std::int64_t code, const char* text) {
    return Value::dictionary({{"Domain", "corvane.migration"},
                              {"Code", code},
                              {"UserInfo", Value::dictionary({{"NSLocalizedDescription", text}})}});
}

class ProgressControllerTest : public ProgressPaneTest {
public:
    // The hub's fields must be set before this call where the pane reads them on appearing, as
    // finalMode and alternateButton are below. serve() comes earlier still.
    std::shared_ptr<ProgressController> appear() {
        auto pane = ProgressController::make({hub, std::nullopt, false}, environment());
        hub->show(pane->view());
        driver.runUntilIdle();
        return pane;
    }
    // Flattens an error to domain, code and text, so one comparison also shows which code a
    // finding was given.
    std::vector<std::string> texts(const std::vector<platform::Error>& list) {
        std::vector<std::string> out;
        for (const auto& error : list) out.push_back(fmt::format("{} {} {}", error.domain, error.code, error.localizedDescription()));
        return out;
    }
};

TEST_F(ProgressControllerTest, TheCompletionFromTheViewAndFromAPollIsActedOnOnce) {
    serve();
    auto pane = appear();
    EXPECT_TRUE(hub->calls.contains("window 5"));
    EXPECT_EQ(hub->scannerState, 0u);
    EXPECT_TRUE(pane->isPolling());
    // One finding of each kind. The plain text becomes an error with code 1; code 2 goes to the
    // warnings; code 6 enters neither list and sets the FDE warning; code 9, with no rule of its
    // own, stays an error; the bare number 7 is dropped.
    const Value list = Value::array({Value("A mailbox could not be read."), coded(2, "Fonts left behind."),
                                     coded(6, "Encryption"), coded(9, "Odd item"), Value(7)});
    // The hub would now answer a poll with done. If the poll outlived the completion, it would
    // report the same end a second time and the count of 1 below would fail.
    hub->engineDone = true;
    hub->engineDoneFindings = list;

    driver.advance(179s);
    EXPECT_EQ(hub->calls.count("isEngineDone"), 0u) << "no poll within the first 180 seconds";
    pane->migrationRequestCompletedState(1, 4, list);
    driver.runUntilIdle();
    EXPECT_FALSE(pane->isPolling()) << "the completion ends the poll";
    // 179 and 200 seconds make 379, past the poll times at 180 and 360, so a timer still running
    // would have asked twice.
    driver.advance(200s);
    // The from state 0 is the one the log gives for a polled completion, so this is the same end
    // as a poll would report it.
    pane->migrationRequestCompletedState(0, 4, list);
    driver.runUntilIdle();

    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 1u);
    EXPECT_TRUE(pane->progressDone());
    EXPECT_EQ(texts(hub->errorList), (std::vector<std::string>{"corvane.migration 1 A mailbox could not be read.",
                                                               "corvane.migration 9 Odd item"}));
    EXPECT_EQ(texts(hub->warningList), (std::vector<std::string>{"corvane.migration 2 Fonts left behind."}));
    EXPECT_TRUE(hub->calls.contains("shouldWarnForFDE true"));
    EXPECT_TRUE(mentioned("Auto-progressing from Progress pane"));
}

TEST_F(ProgressControllerTest, ThePollAsksEvery180SecondsAndGivesUpOnASilentAnswerAfter30) {
    serve();
    auto pane = appear();
    // The hub now keeps the callback in heldEngineDone instead of calling it, which leaves the
    // poll without an answer for as long as the test likes.
    hub->holdEngineDone = true;
    driver.advance(180s);
    ASSERT_TRUE(pumpUntil([&] { return hub->calls.count("isEngineDone") == 1; }));
    // The limit passes on the driver's clock while the test goes on running, which shows that the
    // wait does not block.
    driver.advance(30s);
    EXPECT_TRUE(mentioned("ERROR: Timed out polling the migration engine for its request state"));
    // This answer says done, with state 4, and would have moved the pane on in time. After the
    // limit it must be dropped.
    hub->heldEngineDone(true, 4, Value(platform::Array{}));
    driver.runUntilIdle();
    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 0u) << "a late answer changes nothing";

    hub->holdEngineDone = false;
    hub->engineDone = true;
    // 180, 30 and 150 seconds make 360: the next poll is due 180 seconds after the last one began,
    // not after it timed out.
    driver.advance(150s);
    ASSERT_TRUE(pumpUntil([&] { return hub->calls.count("autoPressedRightButton") == 1; }));
    EXPECT_TRUE(mentioned("Migration request completed from state: 0 (Client polled)-> state: 4"));
}

TEST_F(ProgressControllerTest, RunningOutOfSpaceAsksToGoBackAndTheNextTransferIsHandledAgain) {
    serve();
    auto pane = appear();
    // Code 5 is the finding that asks for more space. It leads to the alert instead of the error
    // list, which is checked to be still empty below.
    const Value list = Value::array({coded(5, "Out of space")});
    pane->migrationRequestCompletedState(1, 6, list);
    driver.runUntilIdle();
    ASSERT_TRUE(pane->shownAlert());
    EXPECT_EQ(pane->shownAlert()->messageText(), S::localized("MIGRATION_PROGRESS_OUT_OF_SPACE_ERROR_TITLE"));
    EXPECT_EQ(hub->scannerState, MigrationPaneParent::kScannerStateStopped);
    // The pane is not done, since the person may go back and choose less.
    EXPECT_FALSE(pane->progressDone());
    // A second report, as a poll would send it, arrives while the alert is open. It must neither
    // fill the error list nor move the pane on.
    pane->migrationRequestCompletedState(0, 6, list);
    driver.runUntilIdle();
    EXPECT_TRUE(hub->errorList.empty());
    EXPECT_TRUE(driver.press(S::localized("GO_BACK_BUTTON")));
    EXPECT_EQ(hub->calls.count("autoPressedLeftButton"), 1u);
    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 0u);
    pane->exitingThisPane();

    // The person chose less: the next transfer's pane acts on its own completion.
    auto next = appear();
    // The new pane shares the hub with the old one. The right button had not been pressed before,
    // so the count of 1 belongs to this completion, and what the old pane had already handled does
    // not hold it back.
    next->migrationRequestCompletedState(1, 4, Value(platform::Array{}));
    driver.runUntilIdle();
    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 1u);
}

TEST_F(ProgressControllerTest, ACompletionAfterCancellingIsIgnoredAndTheQuitAlertCancelsFromTheWindow) {
    serve();
    auto pane = appear();
    pane->displayReconfirmQuitAlert();
    EXPECT_TRUE(driver.press(S::localized("QUIT_BUTTON")));
    EXPECT_TRUE(hub->calls.contains("cancelMigrationFromWindow"));
    // Quitting marks the pane as done without pressing the right button. This mark is what makes
    // the completion below count as late.
    EXPECT_TRUE(pane->progressDone());
    // A plain text would normally become an error in the hub, so the empty list below shows that
    // the findings were not even sorted.
    pane->migrationRequestCompletedState(1, 5, Value::array({Value("late")}));
    driver.runUntilIdle();
    EXPECT_TRUE(mentioned("Ignoring any further Engine completion messages as we have already moved ahead from "
                             "the Progress pane."));
    EXPECT_TRUE(hub->errorList.empty());
    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 0u);
}

TEST_F(ProgressControllerTest, TheHeaderNamesTheSourceOrTheOtherComputer) {
    serve();
    hub->finalMode = 2;
    auto serving = appear();
    EXPECT_EQ(hub->bodyText, S::localized("MIGRATION_PROGRESS_HEADER_TO"));
    serving->exitingThisPane();

    hub->finalMode = 1;
    // Emptied so that the next check sees only what the second pane writes: nothing, until the
    // source's name is known.
    hub->bodyText.clear();
    auto pane = appear();
    EXPECT_EQ(hub->bodyText, "");
    transfer();
    ASSERT_TRUE(pumpUntil([&] { return hub->bodyText == S::formatted("MIGRATION_PROGRESS_HEADER", {kSource}); }));
    // The end has to reach the view before the clock is moved, because the 5 seconds run from
    // there. Moved too early, the clock would leave the report still waiting.
    ASSERT_TRUE(pumpUntil([&] { return pane->progressViewController()->progressCompleted(); }));
    driver.advance(5s);
    EXPECT_EQ(hub->calls.count("autoPressedRightButton"), 1u) << "the view's report, 5 seconds after the end";
    EXPECT_TRUE(hub->calls.contains("networkingMode true")) << "a network source";
    pane->exitingThisPane();
    EXPECT_TRUE(mentioned("ProgressController: stopping observation"));
}

TEST_F(ProgressControllerTest, TheConnectionDetailsButtonIsEnabledOnlyOnceTheSheetExists) {
    serve();
    // Without the hub's button no sheet is built and nothing is enabled.
    auto plain = appear();
    driver.runUntilIdle();
    EXPECT_FALSE(plain->progressViewController()->connectionsDetailsController());
    plain->exitingThisPane();

    // Set before the pane appears, because the sheet is built only for a hub that has the button.
    hub->alternateButton = true;
    auto pane = appear();
    // The sheet is not ready as soon as the pane appears, so the test waits for the hub to be told
    // and then checks that the sheet was there by that time.
    ASSERT_TRUE(pumpUntil([&] { return hub->calls.contains("enableAlternateButton true"); }));
    EXPECT_TRUE(pane->progressViewController()->connectionsDetailsController()) << "enabled with the sheet built";
    pane->displayConnectionDetailsSheet();
    EXPECT_NE(hub->window->attachedSheet(), nullptr);
}

TEST_F(ProgressControllerTest, TheFrameworksLossIsTheHubsCrashPath) {
    serve();
    auto pane = appear();
    // Dropping the service in the middle of the pane stands for the framework's loss. The 5 in the
    // recorded call is this pane's number, as in window 5.
    service.reset();
    ASSERT_TRUE(pumpUntil([&] { return hub->calls.contains("crashed 5"); }));
    // The wait above is met by one call or more; this check narrows it to exactly one.
    EXPECT_EQ(hub->calls.count("crashed 5"), 1u);
}

}  // namespace
