// The process-wide reachability answer: flags to answers, notifications on
// every callback, the first-answer wait on the manual clock, a failed
// schedule, the deception marker, and the file stand-in end to end.

#include "ReachabilityFixture.h"

#include "platform/dispatch/DispatchLatch.h"
#include "platform/fs/PropertyListFile.h"
#include "support/LogChecks.h"

#include <future>

namespace network_test {
namespace {

using network::kNetworkingManagerInternetReachableNotification;
using network::kNetworkingManagerInternetUnreachableNotification;
using platform::reachability::kConnectionRequired;
using platform::reachability::kReachable;

// Drives the watcher that turns reachability flags into a yes or no answer, first through a
// scripted target whose callback the tests fire by hand and at the end through a state file. The
// target exists only once the watch has started, so a test must start the watch, or let a query
// start it, before firing. Notifications are waited for before they are read. Several tests use a
// second thread because a first query, or the end of a watcher, may block.
struct FlagsCase {
    ReachabilityFlags flags;
    bool reachable;
    const char* logLine;
    const char* notification;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class FlagsTable : public ReachabilityFixture, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(FlagsTable, CallbackAnswersLogsAndNotifies) {
    const FlagsCase& c = GetParam();
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    target->fire(c.flags);
    // The lines below read the answer and the posts, so the callback must have been handled first.
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_EQ(w.internetIsReachable(), c.reachable);
    EXPECT_EQ(notifications(), std::vector<std::string>{c.notification});
    EXPECT_TRUE(testing_support::logged(log, c.logLine));
}

// Connection required outranks reachable: with both flags set the answer is no. With no flags at
// all the catch-all line is logged.
INSTANTIATE_TEST_SUITE_P(Flags, FlagsTable, ::testing::Values(
    FlagsCase{kReachable, true, "NetworkingManager: Network reachable.",
              kNetworkingManagerInternetReachableNotification},
    FlagsCase{kConnectionRequired | kReachable, false, "NetworkingManager: Network unreachable: connection required.",
              kNetworkingManagerInternetUnreachableNotification},
    FlagsCase{kConnectionRequired, false, "NetworkingManager: Network unreachable: connection required.",
              kNetworkingManagerInternetUnreachableNotification},
    FlagsCase{0, false, "NetworkingManager: Network unreachable: catch-all case.",
              kNetworkingManagerInternetUnreachableNotification}));

TEST_F(ReachabilityFixture, EveryCallbackNotifiesEvenWithoutAChange) {
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    EXPECT_TRUE(testing_support::logged(log, "NetworkingManager: Listening for reachability information."));
    target->fire(kReachable);
    // Repeats the same flags: this still posts, so an observer cannot take a notification as proof
    // of a change.
    target->fire(kReachable);
    target->fire(0);
    ASSERT_TRUE(waitForNotifications(3));
    auto got = notifications();
    EXPECT_EQ(std::count(got.begin(), got.end(), kNetworkingManagerInternetReachableNotification), 2);
    EXPECT_EQ(std::count(got.begin(), got.end(), kNetworkingManagerInternetUnreachableNotification), 1);
    // The last callback decides the answer, here the one with no flags.
    EXPECT_FALSE(w.internetIsReachable());
}

TEST_F(ReachabilityFixture, FirstQueryWaitsAtMostFiveSecondsForTheFirstCallback) {
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    // The first query blocks until a callback or the time limit, so it runs on its own thread
    // while this one moves the clock.
    auto first = std::async(std::launch::async, [&] { return w.internetIsReachable(); });
    // One second is short of the limit and the query must still be waiting; the four added below
    // make exactly five.
    clock->advance(1s);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    clock->advance(4s);
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    // Running out of time counts as unreachable.
    EXPECT_FALSE(first.get());
    // Later queries answer at once; a late callback corrects the answer.
    EXPECT_FALSE(w.internetIsReachable());
    target->fire(kReachable);
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_TRUE(w.internetIsReachable());
}

TEST_F(ReachabilityFixture, FirstCallbackReleasesAWaitingQueryBeforeTheTimeOut) {
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    auto first = std::async(std::launch::async, [&] { return w.internetIsReachable(); });
    // The clock is never moved in this test, so only this callback can release the query, which
    // must then return the fresh answer and not the default no.
    target->fire(kReachable);
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(first.get());
}

// The centre is only lent: once the watcher is gone nothing reaches it, so
// its owner may destroy it (the fixture's centre dies right after the test).
TEST_F(ReachabilityFixture, TheWatchersEndWaitsForTheNotificationItIsPosting) {
    // The first latch tells the test that the observer is running inside the post; the second
    // keeps it there until the test lets go.
    platform::DispatchLatch entered, release;
    auto token = center.addObserver(kNetworkingManagerInternetReachableNotification, nullptr,
                                    [&](const platform::Notification&) {
                                        entered.signal();
                                        // The limit lets the observer return even if the test
                                        // gives up before signalling.
                                        release.waitFor(10s);
                                    });
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    target->fire(kReachable);
    ASSERT_TRUE(entered.waitFor(10s));
    // Ends the watcher on another thread, because its destructor must block until the observer
    // returns and this thread has to release that observer.
    auto ending = std::async(std::launch::async, [&] { watcher.reset(); });
    // A real thread that must still be waiting: the observer holds the post.
    EXPECT_EQ(ending.wait_for(200ms), std::future_status::timeout);
    release.signal();
    ASSERT_EQ(ending.wait_for(10s), std::future_status::ready);
}

// The counterpart of the test above: here the watcher ends on the very thread that is posting. A
// destructor that waited for this post as well would wait for itself and never finish.
TEST_F(ReachabilityFixture, AnObserverMayEndTheWatcherWhoseNotificationItIsTold) {
    platform::DispatchLatch ended;
    auto token = center.addObserver(kNetworkingManagerInternetReachableNotification, nullptr,
                                    [&](const platform::Notification&) {
                                        // From here on the reference w dangles, so nothing after
                                        // the callback may use it.
                                        watcher.reset();
                                        ended.signal();
                                    });
    auto& w = makeWatcher();
    w.watchForInternetReachability();
    target->fire(kReachable);
    // The latch is signalled only after the destructor has returned, so a deadlock shows up as a
    // timeout here.
    EXPECT_TRUE(ended.waitFor(10s));
}

TEST_F(ReachabilityFixture, TheWatchStartsOnceWhoeverAsksFirst) {
    auto& w = makeWatcher();
    // Neither query is preceded by a start, so whichever comes first must start the watch itself.
    auto a = std::async(std::launch::async, [&] { return w.internetIsReachable(); });
    auto b = std::async(std::launch::async, [&] { return w.internetIsReachable(); });
    // Firing needs a target, and that appears only when one of the two threads has started the
    // watch.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return targetsMade.load() == 1; }));
    // A start after the fact must do nothing; the count of targets at the end would otherwise be
    // 2.
    w.watchForInternetReachability();
    // One callback has to release both waiting queries.
    target->fire(0);
    EXPECT_FALSE(a.get());
    EXPECT_FALSE(b.get());
    EXPECT_EQ(targetsMade.load(), 1);
}

// A schedule that fails is final: the answer is no without any wait, and the watcher does not try
// again.
TEST_F(ReachabilityFixture, AFailedScheduleIsUnreachableForGood) {
    auto& w = makeWatcher(/*schedules=*/false);
    w.watchForInternetReachability();
    // Posted on the starting thread, before the watch returned.
    EXPECT_EQ(notifications(), std::vector<std::string>{kNetworkingManagerInternetUnreachableNotification});
    EXPECT_FALSE(w.internetIsReachable());  // at once: no clock moved
    EXPECT_TRUE(testing_support::logged(
        log, "NetworkingManager: scheduling the reachability watch failed; the internet is treated as unreachable."));
    // Starting again neither makes a second target nor posts a second notification.
    w.watchForInternetReachability();
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_EQ(targetsMade.load(), 1);
}

TEST_F(ReachabilityFixture, DeceptionMarkerAnswersYesWithoutStartingTheWatch) {
    // The marker counts by its presence alone: an empty file and a folder work alike.
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "marker folder" : "marker file");
        if (folder) {
            // The file from the first round has to go, since a folder cannot be created where a
            // file has the same name.
            std::filesystem::remove(root / "/.HXNetworkDeceptionDrummet");
            std::filesystem::create_directory(root / "/.HXNetworkDeceptionDrummet");
        } else {
            root.write("/.HXNetworkDeceptionDrummet", "");
        }
        auto& w = makeWatcher();
        // No flags were fired and no clock was moved, so the yes can come only from the marker.
        EXPECT_TRUE(w.internetIsReachable());
        EXPECT_EQ(targetsMade.load(), 0);
    }
}

TEST_F(ReachabilityFixture, FlippingTheStateFileFlipsTheAnswer) {
    const auto statePath = root / "/var/lib/arvenel/services/network.plist";
    std::filesystem::create_directories(statePath.parent_path());
    // Written before the watch starts, so the first answer is already a definite no.
    ASSERT_TRUE(platform::fs::writePropertyListFile(statePath, platform::Value::dictionary({{"InternetReachable", false}})));
    // Sets nothing but the centre, leaving the other options at their defaults, so the state file
    // drives the watcher in place of the scripted target.
    network::InternetReachabilityWatcher::Options options;
    options.center = &center;
    watcher = std::make_unique<network::InternetReachabilityWatcher>(options);
    watcher->watchForInternetReachability();
    ASSERT_TRUE(waitForNotifications(1));
    EXPECT_FALSE(watcher->internetIsReachable());

    ASSERT_TRUE(platform::fs::writePropertyListFile(statePath, platform::Value::dictionary({{"InternetReachable", true}})));
    // Waits for the answer to flip before the next write; two writes in quick succession could be
    // seen as one change, and the three posts expected below would not all come.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return watcher->internetIsReachable(); }));
    ASSERT_TRUE(platform::fs::writePropertyListFile(statePath, platform::Value::dictionary({{"InternetReachable", false}})));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !watcher->internetIsReachable(); }));
    // The answer is stored before its notification is posted, so wait for the post too.
    ASSERT_TRUE(waitForNotifications(3));
    // Compares the whole sequence, so an extra, missing or reordered post fails: no at the start,
    // then yes, then no.
    EXPECT_EQ(notifications(), (std::vector<std::string>{kNetworkingManagerInternetUnreachableNotification,
                                                          kNetworkingManagerInternetReachableNotification,
                                                          kNetworkingManagerInternetUnreachableNotification}));
}

}  // namespace
}  // namespace network_test
