// The manager's bounded wait for the internet, on the manual clock.

#include "ReachabilityFixture.h"

#include "network/NetworkingManager.h"
#include "support/LogChecks.h"

#include <future>
#include <ostream>

namespace network_test {
namespace {

using platform::reachability::kReachable;

// The sleep count is also the expected number of elapsed seconds, since the poller sleeps one
// second at a time on the manual clock.
struct WaitCase {
    std::uint64_t seconds;
    int reachableAfterSleeps;  // -1: never
    bool answer;
    int sleeps;
    const char* logLine;  // nullptr: nothing logged
};

// GoogleTest picks this overload up by its name and signature to describe a failing parameter in
// words.
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.seconds << " s, reachable after " << c.reachableAfterSleeps << " sleeps";
}

class WaitTable : public ReachabilityFixture, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitTable, PollsOnceASecondAndLogsTheOutcome) {
    const WaitCase& c = GetParam();
    auto& w = makeWatcher();
    network::NetworkingManager manager(w);
    // Gives the watcher its first answer before the wait begins, so the sleeps counted below come
    // from the poller alone.
    target->fire(c.reachableAfterSleeps == 0 ? kReachable : 0);
    ASSERT_TRUE(waitForNotifications(1));

    // The wait has to leave the main thread: it stops the program there, and this thread drives
    // the clock.
    auto result = std::async(std::launch::async, [&] { return manager.waitForNetworkReachabilityWithTimeout(c.seconds); });
    auto& scheduler = platform::detail::TimerScheduler::shared();
    int sleeps = 0;
    for (;;) {
        // The poller either answers or puts its next sleep on the clock.
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            return result.wait_for(0s) == std::future_status::ready || scheduler.nextDeadline(*clock).has_value();
        }));
        if (result.wait_for(0s) == std::future_status::ready) break;
        ASSERT_LE(++sleeps, 100);
        // The change arrives while the poller sleeps and before the clock moves, so the poller
        // finds it on waking. With a value of 2 it lands during the second sleep and the answer
        // comes after two.
        if (sleeps == c.reachableAfterSleeps) {
            target->fire(kReachable);
            // Two in total: the initial unreachable notification and this change.
            ASSERT_TRUE(waitForNotifications(2));
        }
        clock->advanceTo(*scheduler.nextDeadline(*clock));
    }
    EXPECT_EQ(result.get(), c.answer);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(elapsedSeconds(), c.sleeps);
    if (c.logLine) {
        EXPECT_TRUE(testing_support::logged(log, c.logLine));
    } else {
        for (const std::string& text : log.texts()) EXPECT_EQ(text.find("Internet reachability after"), std::string::npos);
    }
}

// A timeout of 3 with no connection takes 4 sleeps, not 3, and the log says 4 seconds. A timeout
// of 0 answers from the current state without sleeping or logging.
INSTANTIATE_TEST_SUITE_P(Waits, WaitTable, ::testing::Values(
    WaitCase{0, -1, false, 0, nullptr},
    WaitCase{0, 0, true, 0, nullptr},
    WaitCase{3, -1, false, 4, "Internet reachability after 4 seconds: 0"},
    WaitCase{3, 0, true, 0, "Internet reachability after 0 seconds: 1"},
    WaitCase{15, 2, true, 2, "Internet reachability after 2 seconds: 1"}));

TEST_F(ReachabilityFixture, TheManagerStartsTheWatchAndAnswersFromIt) {
    auto& w = makeWatcher();
    network::NetworkingManager manager(w);
    EXPECT_EQ(targetsMade.load(), 1);
    target->fire(kReachable);
    ASSERT_TRUE(waitForNotifications(1));
    const NetworkingManagerProtocol& asSeen = manager;
    EXPECT_TRUE(asSeen.internetIsReachable());
}

using NetworkingManagerDeathTest = ReachabilityFixture;

TEST_F(NetworkingManagerDeathTest, WaitingOnTheMainThreadStopsTheProgram) {
    // The threadsafe style runs the death test in a freshly started process, because forking one
    // that already has other threads is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto& w = makeWatcher();
    network::NetworkingManager manager(w);
    EXPECT_DEATH(manager.waitForNetworkReachabilityWithTimeout(1), "must not be called on the main queue");
}

}  // namespace
}  // namespace network_test
