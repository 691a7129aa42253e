// The first-login optimisation's run under the manual clock: the agent, the
// daemon and the sleep assertions are fakes; the progress display is the
// stand-in under a temporary root, read back from its file.

#include "flow/flo/FirstLoginOptimizationRun.h"
#include "platform/analytics/AnalyticsEventService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/installprogress/InstallProgressClient.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"
#include "support/fakes/FakePowerManagementManager.h"
#include "support/fakes/FakeSystemAdministration.h"
#include "support/fakes/FakeUserAgent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using testing_support::logged;
using testing_support::loggedCount;

// An agent whose optimisation finishes only when the test says so.
class OptimisingAgent : public fakes::FakeUserAgent {
public:
    // The handler is only stored here, so the run goes on waiting until finishOptimisation is
    // called. A second request would replace the stored handler.
    void runFLOWithCompletionHandler(std::function<void()> completion) override {
        Fake::record("runFLOWithCompletionHandler");
        std::lock_guard lock(mutex_);
        finish_ = std::move(completion);
    }
    void finishOptimisation() {
        std::function<void()> finish;
        {
            std::lock_guard lock(mutex_);
            // Swapping empties the member, so a handler is called once at most. It is called after
            // the lock is released, because a handler that asked the agent again would otherwise
            // block on the same mutex.
            finish.swap(finish_);
        }
        // Empty when the agent was not asked to optimise, or when the handler has already been
        // called.
        if (finish) finish();
    }

private:
    std::mutex mutex_;
    std::function<void()> finish_;
};

// Takes the place of the pane and writes down what the run asks of it. Progress updates are kept
// apart from the other events, so a test can compare the exact order of events without the
// countdown's ticks in between.
class RecordingHost : public FirstLoginOptimizationRun::Host {
public:
    bool continuing = false;
    std::vector<FirstLoginOptimizationProgress> updates;
    std::vector<std::string> events;

    bool shouldContinueWithMiniDrummet() const override { return continuing; }
    void setProgressIndeterminate(bool indeterminate) override {
        events.push_back(indeterminate ? "indeterminate" : "determinate");
    }
    void showProgress(const FirstLoginOptimizationProgress& progress, const std::string& message) override {
        updates.push_back(progress);
        lastMessage = message;
    }
    void forcePointerVisible() override { events.push_back("pointer"); }
    void restoreDesktop(bool keepGoing) override { events.push_back(keepGoing ? "restore 1" : "restore 0"); }
    void handOver(bool keepGoing) override { events.push_back(keepGoing ? "hand over 1" : "hand over 0"); }
    std::string lastMessage;
};

class FirstLoginOptimizationRunTest : public ::testing::Test {
protected:
    // The manual clock has to be in place before a run is made, so that the run's timers wait on
    // it and not on real time.
    void SetUp() override { platform::Clock::install(clock); }
    void TearDown() override {
        // The run goes first, while the clock its timers were set on is still installed.
        run.reset();
        platform::Clock::install(nullptr);
    }

    // Makes a run from the fixture's current agent and host, so a test that wants fresh ones has
    // to replace them before calling this. The allotted time is set before the run starts, since
    // the run asks the agent for it.
    void start(double allotted) {
        agent->answers.set("getAllottedFLOTime", allotted);
        FirstLoginOptimizationRun::Services services{agent, daemon, power,
                                                     std::make_shared<platform::installprogress::InstallProgressClient>("Arvenel")};
        run = std::make_shared<FirstLoginOptimizationRun>(services, host);
        run->start();
        // The progress display answers from its own queue.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(capture, "progress completion handler called"); }));
    }
    // Moves the clock in small steps, running what falls due.
    void advance(platform::Duration total) {
        // Small steps let a timer that sets the next one do so at its proper time; a single jump
        // would bring up several due times at once. A total that is not a multiple of 100 ms is
        // rounded up, so 250 ms moves the clock by 300.
        for (platform::Duration moved{}; moved < total; moved += 100ms) {
            clock->advance(100ms);
            platform::RunLoop::main().runUntilIdle();
        }
    }
    // Reads the display's state file afresh on each call. A file that is missing or does not hold
    // a dictionary gives an empty one.
    platform::Dictionary progressState() const {
        auto value = platform::fs::readPropertyListFile(platform::installprogress::InstallProgressClient::statePath());
        return value && value->dictionaryValue() ? *value->dictionaryValue() : platform::Dictionary{};
    }
    std::size_t slideUpdatesSince(std::size_t first) const { return host->updates.size() - first; }

    testing_support::TempRoot root;
    platform::log::Capture capture;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<OptimisingAgent> agent = std::make_shared<OptimisingAgent>();
    std::shared_ptr<fakes::FakeSystemAdministration> daemon = std::make_shared<fakes::FakeSystemAdministration>();
    std::shared_ptr<fakes::FakePowerManagementManager> power = std::make_shared<fakes::FakePowerManagementManager>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<FirstLoginOptimizationRun> run;
};

// Follows one run from start to hand-over: countdown, the agent's reply, the slide, the finishing
// work and the closing of the display. The steps build on each other, since every later time is
// counted from the clock moves before it.
TEST_F(FirstLoginOptimizationRunTest, SixtySecondsWithTheAgentDoneAtTenSlidesInThreeStepsAndHandsOver) {
    start(60);
    EXPECT_TRUE(logged(capture, "Allotted FLO time: 60.000000"));
    EXPECT_TRUE(logged(capture, "Overriding throttling"));
    // Being the first line recorded, the sleep assertion is the first thing asked of the power
    // manager.
    EXPECT_EQ(power->calls.lines().front(), "acquireSystemAndDisplaySleepAssertionsForName FLO");
    EXPECT_EQ(host->events, (std::vector<std::string>{"determinate"}));

    advance(10s);
    // The tick at the start takes 60 to 59, and ten more leave 49.
    EXPECT_DOUBLE_EQ(run->progress().timeRemaining, 49);
    EXPECT_EQ(host->lastMessage, "49 seconds");
    EXPECT_EQ(*progressState()["Status"].stringValue(),
              "Finishing the update of your account: about 49 seconds remaining");

    agent->finishOptimisation();
    // Taken before the run loop is pumped again. The agent's reply reaches the run through that
    // loop, so this index is that of the slide's first update.
    const std::size_t first = host->updates.size();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return slideUpdatesSince(first) == 1; }));
    EXPECT_TRUE(logged(capture, "FLO completion handler called"));
    EXPECT_FALSE(logged(capture, "FLO taking too long. Moving along."));
    EXPECT_EQ(FirstLoginOptimizationProgress::slideSteps(host->updates[first].timeRemaining), 3);

    // Three steps: four updates half a second apart, then 100 and done.
    advance(1500ms);
    // Three gaps of 500 ms fit in the 1500 ms, and the first update came before them.
    ASSERT_EQ(slideUpdatesSince(first), 4u);
    EXPECT_DOUBLE_EQ(host->updates.back().progressValue, 1);
    EXPECT_DOUBLE_EQ(host->updates.back().timeRemaining, 0);
    // A full bar is not yet the end: the run waits another half second before it completes.
    EXPECT_FALSE(logged(capture, "FLO progress completed"));
    advance(500ms);
    // The work after the slide also depends on replies that arrive through the run loop, so this
    // waits by pumping and not by moving the clock.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(capture, "No desktop picture returned"); }));
    EXPECT_TRUE(logged(capture, "FLO progress completed"));
    EXPECT_EQ(*progressState()["Progress"].realValue(), 100);
    EXPECT_EQ(*progressState()["Done"].boolValue(), true);
    EXPECT_TRUE(daemon->calls.contains("setDidRunFLOCookie"));
    EXPECT_TRUE(logged(capture, "Set did run FLO cookie"));
    EXPECT_TRUE(power->calls.contains("releaseSystemAndDisplaySleepAssertions"));
    // The pointer is made visible once the bar is full, before the desktop comes back.
    EXPECT_EQ(host->events, (std::vector<std::string>{"determinate", "pointer", "restore 0"}));

    // The hand-over comes two seconds later and takes the display down.
    advance(1900ms);
    EXPECT_EQ(host->events.back(), "restore 0");
    advance(100ms);
    EXPECT_EQ(host->events.back(), "hand over 0");
    EXPECT_TRUE(logged(capture, "Aborting progress UI"));
    EXPECT_EQ(*progressState()["WindowShown"].boolValue(), false);

    // Ten seconds of work and two of sliding.
    const std::string events = root.read("/var/log/arvenel/analytics.jsonl");
    EXPECT_NE(events.find("corvane.arvenel.Kivora.flo.phase1_duration"), std::string::npos) << events;
    // The sliding is three gaps of half a second and the half second after the full bar: 10 + 1.5
    // + 0.5 = 12.0.
    EXPECT_NE(events.find("\"running_time\":12.0"), std::string::npos) << events;
}

// The agent does not finish in this test; with zero seconds allotted the time is up at once, and
// the slide starts without a reply.
TEST_F(FirstLoginOptimizationRunTest, NoTimeAllottedFillsTheBarInOneStep) {
    start(0);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return host->updates.size() >= 2; }));
    // The countdown's only tick and the slide's only step are both full.
    for (const auto& update : host->updates) EXPECT_DOUBLE_EQ(update.progressValue, 1);
    // Zero seconds left give zero steps, so there is one update, and only the closing half second
    // remains.
    advance(500ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(capture, "FLO progress completed"); }));
    // Counted again after the end, so that an extra update during completion would show.
    EXPECT_EQ(host->updates.size(), 2u);
    EXPECT_EQ(*progressState()["Progress"].realValue(), 100);
}

TEST_F(FirstLoginOptimizationRunTest, AnAgentThatNeverFinishesIsLeftBehindWhenTheTimeIsUp) {
    start(60);
    // Up to 100 ms before the limit the run must still be waiting for the agent.
    advance(59900ms);
    EXPECT_FALSE(logged(capture, "FLO taking too long. Moving along."));
    advance(100ms);
    EXPECT_TRUE(logged(capture, "FLO taking too long. Moving along."));
    // The countdown has already reached 0 by now, so the slide has no steps and its one update is
    // full.
    EXPECT_DOUBLE_EQ(host->updates.back().progressValue, 1);
    // A late reply changes nothing.
    agent->finishOptimisation();
    // Gives the late reply time to get through the run loop; the result of the wait is not
    // checked.
    testing_support::pumpUntil([&] { return logged(capture, "FLO completion handler called"); });
    advance(3s);
    // Counted, not just looked for: a reply that started a second slide would log this line twice.
    EXPECT_EQ(loggedCount(capture, "FLO progress completed"), 1u);
    EXPECT_EQ(host->events.back(), "hand over 0");
}

TEST_F(FirstLoginOptimizationRunTest, TheDebugRunningTimeReplacesTheAllottedTimeOnInternalBuildsOnly) {
    const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    root.write("/var/db/.CorvaneSetupDebugInitialization",
               plist + "<key>FLOMaxRunningTime</key><real>5</real></dict></plist>");
    // The customer round has to come first, because the build file written for the internal round
    // stays under the root until the test ends.
    for (bool internal : {false, true}) {
        SCOPED_TRACE(internal ? "internal" : "customer");
        if (internal) root.write("/etc/arvenel/build.plist", plist + "<key>InternalContent</key><true/></dict></plist>");
        capture.clear();
        // Start picks up this new agent and the new host, so nothing recorded in the previous
        // round carries over.
        agent = std::make_shared<OptimisingAgent>();
        host = std::make_shared<RecordingHost>();
        start(60);
        EXPECT_EQ(logged(capture, "Debug FLO time specified: 5.000000"), internal);
        EXPECT_DOUBLE_EQ(run->allottedTime(), internal ? 5 : 60);
        // Five seconds use up the debug time, while a run with the full 60 still has most of its
        // time left.
        advance(5s);
        EXPECT_EQ(logged(capture, "FLO taking too long. Moving along."), internal);
        // Dropped before the next round, so that its timers cannot log into that round's capture.
        run.reset();
    }
}

// Whatever time the agent or the debug value gives, the run works with one
// within 0 and a day, clamped once and logged: a huge value would overflow
// the wait timer and the time-remaining text.
TEST_F(FirstLoginOptimizationRunTest, TheAllottedTimeIsClampedToADayOnce) {
    const double day = FirstLoginOptimizationRun::kLongestAllottedSeconds;
    // Counts every matching line, so a value clamped twice shows up as 2.
    auto clampLines = [&] {
        const auto texts = capture.texts();
        return std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find(" is out of range, using ") != std::string::npos;
        });
    };
    struct Case {
        double given;
        double used;
        bool logged;
    };
    // Both 60 and the limit itself are within range and pass without a log line. Too large and
    // infinite values become a day; negative ones and NaN become 0.
    for (const Case& c : {Case{60, 60, false}, Case{day, day, false}, Case{1e300, day, true},
                          Case{std::numeric_limits<double>::infinity(), day, true}, Case{-5, 0, true},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0, true}}) {
        SCOPED_TRACE(c.given);
        capture.clear();
        EXPECT_EQ(FirstLoginOptimizationRun::clampedAllottedTime(c.given), c.used);
        EXPECT_EQ(clampLines(), c.logged ? 1 : 0);
    }

    // A run given a huge time counts down from a day, in whole seconds.
    capture.clear();
    start(1e300);
    EXPECT_DOUBLE_EQ(run->allottedTime(), day);
    // The clamped time serves both the wait and the countdown, yet only one line may be logged.
    EXPECT_EQ(clampLines(), 1);
    // The first tick leaves 86399 seconds, that is 23 hours, 59 minutes and 59 seconds, so the
    // message has to begin with "23 hours".
    EXPECT_DOUBLE_EQ(host->updates.back().timeRemaining, day - 1);
    EXPECT_EQ(host->lastMessage.rfind("23 hours", 0), 0u) << host->lastMessage;
    advance(2s);
    EXPECT_DOUBLE_EQ(run->progress().timeRemaining, day - 3);
    EXPECT_FALSE(logged(capture, "FLO taking too long. Moving along."));
}

TEST_F(FirstLoginOptimizationRunTest, TheLaunchReasonDecidesWhetherTheDeferredTaskRunsNowAndTheWindowStays) {
    struct Case {
        bool continuing;
        bool veskNow;
        const char* log;
        const char* handOver;
    };
    // When setup goes on, the task is put off and the hand-over is told to keep going. Otherwise
    // the task runs now, and its failure does not stop the hand-over.
    const Case cases[] = {{false, true, "Vesk run failed", "hand over 0"},
                          {true, false, "Vesk will be run later", "hand over 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        capture.clear();
        agent = std::make_shared<OptimisingAgent>();
        host = std::make_shared<RecordingHost>();
        host->continuing = c.continuing;
        start(0);
        // Zero seconds allotted start the slide at once, so 3 s cover the half second after the
        // full bar and the two seconds before the hand-over.
        advance(3s);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return logged(capture, c.log); }));
        EXPECT_EQ(agent->calls.contains("doVeskWithCompletion"), c.veskNow);
        EXPECT_EQ(host->events.back(), c.handOver);
        run.reset();
    }
}

TEST_F(FirstLoginOptimizationRunTest, ARunThatIsGoneDoesNothingMore) {
    start(60);
    advance(2s);
    const std::size_t updates = host->updates.size();
    // Gives up the test's reference while the countdown and the agent's request are both still
    // open. Neither of them may keep the run alive or reach it afterwards.
    run.reset();
    agent->finishOptimisation();
    // Goes past the 58 seconds that were left and past the time a slide and hand-over would have
    // taken.
    advance(70s);
    EXPECT_EQ(host->updates.size(), updates);
    // The one event is the "determinate" from the start; no pointer, restore or hand-over has
    // followed.
    EXPECT_TRUE(host->events.size() == 1u);
}

}  // namespace
