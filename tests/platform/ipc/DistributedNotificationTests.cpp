// Notifications posted by one process's centre reach observers of another as
// bus signals.

#include "IpcTestFixture.h"

#include "platform/ipc/DistributedNotificationCenter.h"

#include <unistd.h>

using namespace platform;
using namespace platform::ipc;
using ipc_testing::Counter;

namespace {

using DistributedNotificationTest = ipc_testing::IpcTest;

// One observer listens for a single name and one hears both names. Removing the second must not
// disturb the first.
TEST_F(DistributedNotificationTest, ObserversHearNotificationsPostedElsewhere) {
    DistributedNotificationCenter poster(bus.address());
    DistributedNotificationCenter listener(bus.address());
    ASSERT_TRUE(poster.isConnected());
    // Both observers use one serial queue, so their handlers run one at a time and in order. The
    // mutex is for the test's thread, which reads the vectors.
    auto queue = DispatchQueue::makeSerial("test.observers");

    std::mutex mutex;
    std::vector<std::pair<std::string, std::uint64_t>> ready, all;
    Counter readyCount, allCount;
    // The count goes up after the entry is stored, so once waitFor() returns the entry is in the
    // vector.
    listener.addObserver("corvane.pelwick.ready", queue, [&](const std::string& name, std::uint64_t state) {
        std::lock_guard lock(mutex);
        ready.emplace_back(name, state);
        readyCount.add();
    });
    auto everything = listener.addObserver("", queue, [&](const std::string& name, std::uint64_t state) {
        std::lock_guard lock(mutex);
        all.emplace_back(name, state);
        allCount.add();
    });

    // A plain notification arrives with state 0; the next one carries the state it was given, 7.
    poster.postNotification("corvane.pelwick.ready");
    poster.postStateNotification("corvane.system.state", 7);
    // Both notices must have arrived before the observer is removed, or the removal could cut off
    // one still on its way.
    ASSERT_TRUE(allCount.waitFor(2));
    ASSERT_TRUE(readyCount.waitFor(1));

    listener.removeObserver(everything);
    poster.postNotification("corvane.pelwick.ready");
    // The second arrival for this name proves that the last post was delivered, so the other list
    // staying at two entries is due to the removal and not to a slow bus.
    ASSERT_TRUE(readyCount.waitFor(2));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ready, (std::vector<std::pair<std::string, std::uint64_t>>{{"corvane.pelwick.ready", 0},
                                                                         {"corvane.pelwick.ready", 0}}));
    EXPECT_EQ(all, (std::vector<std::pair<std::string, std::uint64_t>>{{"corvane.pelwick.ready", 0},
                                                                       {"corvane.system.state", 7}}));
}

// An observer that asks who posted hears the poster's user from the bus, and
// whether the notice is its own centre's echo.
TEST_F(DistributedNotificationTest, ObserversWithSenderLearnWhoPosted) {
    // Two centres in one process share a uid but not an identity on the bus, so the test can tell
    // the two answers apart.
    DistributedNotificationCenter poster(bus.address());
    DistributedNotificationCenter listener(bus.address());
    auto queue = DispatchQueue::makeSerial("test.senders");
    std::mutex mutex;
    std::vector<DistributedNotificationCenter::Sender> senders;
    Counter heard;
    listener.addObserverWithSender("corvane.minidrummet.ready", queue,
                                   [&](const std::string&, std::uint64_t, const DistributedNotificationCenter::Sender& s) {
                                       std::lock_guard lock(mutex);
                                       senders.push_back(s);
                                       heard.add();
                                   });
    poster.postNotification("corvane.minidrummet.ready");
    // Waiting between the posts fixes the order: entry 0 comes from the poster and entry 1 from
    // the listener itself.
    ASSERT_TRUE(heard.waitFor(1));
    listener.postNotification("corvane.minidrummet.ready");
    ASSERT_TRUE(heard.waitFor(2));
    std::lock_guard lock(mutex);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0].uid, std::optional<std::uint32_t>(::getuid()));
    // The poster runs in the same process and as the same user, yet does not count as self. Only
    // the centre that observes does.
    EXPECT_FALSE(senders[0].isSelf);
    EXPECT_TRUE(senders[1].isSelf);
}

// Without a bus the centre can still be made and used. Posting is silently dropped, and
// addObserver() returns 0 to say that nothing was registered.
TEST(DistributedNotificationCenterWithoutBus, PostingDoesNothing) {
    DistributedNotificationCenter center("unix:path=/nonexistent/bus");
    EXPECT_FALSE(center.isConnected());
    center.postNotification("corvane.pelwick.ready");
    EXPECT_EQ(center.addObserver("x", DispatchQueue::makeSerial("q"), [](const std::string&, std::uint64_t) {}), 0u);
}

}  // namespace
