// The file-backed reachability stand-in: what the answers file says, and that
// rewriting the file while the watch runs reaches the callback.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/reachability/FileReachabilityTarget.h"
#include "support/RunLoopPump.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace platform::reachability {
namespace {

// Makes the folder first, as a fresh root has none. A failed ASSERT in a helper ends the helper
// but not the test that called it, so the test's own checks still run after it.
void writeState(const Value& state) {
    std::filesystem::create_directories(networkStatePath().parent_path());
    ASSERT_TRUE(fs::writePropertyListFile(networkStatePath(), state));
}

TEST(ReachabilityFlags, ReadFromTheAnswersFile) {
    testing_support::TempRoot root;
    EXPECT_EQ(readReachabilityFlags(networkStatePath()), 0u) << "missing file";
    struct Case { Value state; ReachabilityFlags flags; };
    // The two flags are read independently and combined as bits, so either may be set without the
    // other. A value of the wrong type counts as not set.
    const std::vector<Case> cases = {
        {Value::dictionary({}), 0},
        {Value::dictionary({{"InternetReachable", true}}), kReachable},
        {Value::dictionary({{"InternetReachable", false}}), 0},
        {Value::dictionary({{"ConnectionRequired", true}}), kConnectionRequired},
        {Value::dictionary({{"InternetReachable", true}, {"ConnectionRequired", true}}),
         kReachable | kConnectionRequired},
        {Value::dictionary({{"InternetReachable", "yes"}}), 0},  // not a boolean
        {Value::array({true}), 0},                                // not a dictionary
    };
    for (const Case& c : cases) {
        writeState(c.state);
        EXPECT_EQ(readReachabilityFlags(networkStatePath()), c.flags) << c.state.description();
    }
    // Written as raw text, cut off inside a key, which the property-list writer would not produce.
    // The unreadable file gives no flags, just as a missing one does.
    root.write("/var/lib/arvenel/services/network.plist", "<plist><dict><key>Intern");
    EXPECT_EQ(readReachabilityFlags(networkStatePath()), 0u) << "damaged file";
}

class Recorder {
public:
    // The callback keeps a pointer to this recorder, so the recorder has to outlive the target.
    // The tests declare it before the target, which is therefore destroyed first.
    ReachabilityTarget::Callback callback() {
        return [this](ReachabilityFlags f) {
            std::lock_guard lock(mutex_);
            flags_.push_back(f);
        };
    }
    // Returns a copy made under the lock, so a caller can compare it while the queue goes on
    // adding entries.
    std::vector<ReachabilityFlags> flags() const {
        std::lock_guard lock(mutex_);
        return flags_;
    }
    bool waitFor(std::size_t count) {
        // Waits for at least this many, so a surplus callback passes here; comparing the full list
        // at the end of the test is what catches one.
        return testing_support::pumpUntil([&] { return flags().size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<ReachabilityFlags> flags_;
};

TEST(FileReachabilityTarget, FlippingTheFileReachesTheCallback) {
    testing_support::TempRoot root;
    writeState(Value::dictionary({{"InternetReachable", false}}));
    Recorder recorder;
    FileReachabilityTarget target(networkStatePath());
    target.setCallback(recorder.callback());
    ASSERT_TRUE(target.scheduleOn(DispatchQueue::makeSerial("test.reachability")));
    // The first callback comes from scheduling itself and carries the state already in the file,
    // before any change.
    ASSERT_TRUE(recorder.waitFor(1));

    writeState(Value::dictionary({{"InternetReachable", true}}));
    // Waiting after each change keeps two quick writes from being seen as one, which would lose a
    // state from the list.
    ASSERT_TRUE(recorder.waitFor(2));
    // Removing the file is a change too and reports 0. The folder stays, so the watch also sees
    // the file come back.
    std::filesystem::remove(networkStatePath());
    ASSERT_TRUE(recorder.waitFor(3));
    writeState(Value::dictionary({{"InternetReachable", true}, {"ConnectionRequired", true}}));
    ASSERT_TRUE(recorder.waitFor(4));
    EXPECT_EQ(recorder.flags(),
              (std::vector<ReachabilityFlags>{0, kReachable, 0, kReachable | kConnectionRequired}));
}

TEST(FileReachabilityTarget, SchedulingFailsWithoutAFolderToWatch) {
    testing_support::TempRoot root;
    Recorder recorder;
    FileReachabilityTarget target(networkStatePath());
    target.setCallback(recorder.callback());
    // No state was written, so the folder does not exist. Scheduling reports this by returning
    // false and delivers no first state.
    EXPECT_FALSE(target.scheduleOn(DispatchQueue::makeSerial("test.reachability")));
    EXPECT_TRUE(recorder.flags().empty());
}

}  // namespace
}  // namespace platform::reachability
