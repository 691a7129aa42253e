// The restart page inside the migration pane: the resume record before the
// countdown, the countdown texts under the manual clock, Restart during it,
// and a preparation that answers late restarting once.

#include "MigrationPaneFixture.h"

#include "app/panes/PelwickStrings.h"
#include "support/RunLoopPump.h"

#include <algorithm>

namespace {

using namespace panetests;
using namespace std::chrono_literals;

// The text behind the key must hold a "%@", because find would otherwise return npos and replace
// would throw std::out_of_range. Only the first one is filled in.
std::string line(const char* key, int seconds) {
    std::string text = PelwickStrings::localized(key);
    text.replace(text.find("%@"), 2, std::to_string(seconds));
    return text;
}

class RestartPageTest : public MigrationPaneTest {
public:
    // The daemon's request asks for a restart: the hub opens the restart page.
    void reachRestart(bool pelwick = true) {
        // The values go in before the pane is made, because the page that opened is checked
        // straight after makePane with no further request sent.
        progress->values = {2, 0, 2, false};
        makePane(MigrationModeNotChosen, pelwick);
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneRestart);
        page = std::dynamic_pointer_cast<RestartController>(hub()->controllerForPane(MigrationPaneRestart));
        ASSERT_TRUE(page);
    }
    // Counts whole lines equal to "restart", so a test can tell one restart from two, which a
    // contains check could not.
    std::size_t restarts() const {
        auto lines = daemon->calls.lines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "restart"));
    }
    // Takes the action the pane offers at the moment of the press, so the page must already be
    // open, and drains the run loop before returning.
    void pressRestart() {
        auto action = pane->nextButtonAction();
        ASSERT_TRUE(action);
        action();
        driver.runUntilIdle();
    }
    std::shared_ptr<RestartController> page;
};

TEST_F(RestartPageTest, TheResumeRecordIsWrittenBeforeTheCountdown) {
    reachRestart();
    // The clock has not been advanced yet, so the record and the sent messages belong to the
    // opening of the page and not to a later tick.
    EXPECT_TRUE(daemon->calls.contains("resume MigrationCompleted Arvenel 0"));
    EXPECT_TRUE(analytics->calls.contains("sendMessages"));
    EXPECT_TRUE(page->isCountingDown());
    EXPECT_EQ(page->postRestartText(), PelwickStrings::localized("MIGRATION_RESTART_SETUP_CONTINUES"));
    EXPECT_EQ(restarts(), 0u);
}

TEST_F(RestartPageTest, AMigrationApplicationRunSaysTheInformationIsReady) {
    // Passing false changes both the text under the countdown and the name in the resume record,
    // Shiftwell instead of Arvenel.
    reachRestart(false);
    EXPECT_EQ(page->postRestartText(), PelwickStrings::localized("MIGRATION_RESTART_COMPLETE"));
    EXPECT_TRUE(daemon->calls.contains("resume MigrationCompleted Shiftwell 0"));
}

TEST_F(RestartPageTest, TheCountdownCountsDownTwiceASecondAndThenRestartsOnce) {
    reachRestart();
    struct Tick {
        std::chrono::milliseconds at;  // since the page appeared
        std::string text;
    };
    // The countdown lasts 30 s and shows the whole seconds left, rounded down: at 500 ms there are
    // 29.5 s left, shown as 29. The wording follows the rounded number, so 2.0 s still uses the
    // longer form and 1.5 s, shown as 1, the short one.
    const Tick ticks[] = {
        {500ms, line("RESTART_COUNTDOWN_MORE_THAN_ONE_SECOND", 29)},
        {27500ms, line("RESTART_COUNTDOWN_MORE_THAN_ONE_SECOND", 2)},  // 2.5 s left
        {28000ms, line("RESTART_COUNTDOWN_MORE_THAN_ONE_SECOND", 2)},  // 2.0 s left
        {28500ms, line("RESTART_COUNTDOWN_ONE_SECOND_OR_LESS", 1)},    // 1.5 s left
        {29500ms, line("RESTART_COUNTDOWN_ONE_SECOND_OR_LESS", 0)},    // 0.5 s left
    };
    std::chrono::milliseconds now{0};
    for (const auto& tick : ticks) {
        // The table holds absolute times while the clock moves by steps, so the second entry
        // advances 27500 - 500 = 27000 ms.
        driver.advance(tick.at - now);
        now = tick.at;
        EXPECT_EQ(page->countdownText(), tick.text) << tick.at.count() << " ms";
        EXPECT_EQ(restarts(), 0u);
    }
    // One more second leads from 29.5 s to 30.5 s, past the end of the countdown.
    driver.advance(30500ms - now);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return restarts() == 1; }));
    EXPECT_EQ(page->countdownText(), PelwickStrings::localized("RESTARTING_NOW"));
    EXPECT_FALSE(page->isCountingDown());
    // Twice the length of the countdown again, so a timer still running would show up as a second
    // restart.
    driver.advance(60s);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_TRUE(logged("Preparing to restart"));
    EXPECT_TRUE(logged("Shove preparation [YES]."));
}

TEST_F(RestartPageTest, RestartDuringTheCountdownRestartsAtOnceAndDisablesIt) {
    reachRestart();
    driver.advance(3s);
    pressRestart();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return restarts() == 1; }));
    EXPECT_FALSE(page->isCountingDown());
    EXPECT_EQ(page->countdownText(), PelwickStrings::localized("RESTARTING_NOW"));
    // 27 s of the countdown were left at the press. Going well past them shows that the press
    // ended it.
    driver.advance(60s);
    EXPECT_EQ(restarts(), 1u);
}

TEST_F(RestartPageTest, APreparationThatAnswersLateRestartsOnce) {
    {
        // The flag is set before the page opens, and the lock is released at the end of the block
        // so that the pane's own work can take the mutex.
        std::lock_guard lock(preparationMutex);
        holdRestartPreparation = true;
    }
    reachRestart();
    pressRestart();
    // Waits until the reply has been stored, so that there is something to answer late. The
    // predicate takes the lock at each poll and does not hold it between polls.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        std::lock_guard lock(preparationMutex);
        return static_cast<bool>(heldRestartPreparation);
    }));
    // With no answer to the preparation, nothing restarts at 29 s. The next second reaches the 30
    // s limit and the restart goes ahead without the answer.
    driver.advance(29s);
    EXPECT_EQ(restarts(), 0u);
    driver.advance(1s);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return restarts() == 1; }));
    EXPECT_TRUE(logged("Unsuccessful in preparing for shove - Timed out"));
    std::function<void(bool)> late;
    {
        // The reply is moved out under the lock but called after it is released, so code run by
        // the reply can lock the mutex itself.
        std::lock_guard lock(preparationMutex);
        late = std::move(heldRestartPreparation);
    }
    late(true);
    driver.runUntilIdle();
    EXPECT_TRUE(logged("Shove preparation [YES] - Error: finished post timeout, already initiated restart"));
    EXPECT_EQ(restarts(), 1u);
}

}  // namespace
