// Setting the relaunch flag with a launch reason: the user's record takes the
// reason at once, and the handler's queue works from a copy of it, so a
// record released before the queue gets to it does no harm.

#include "app/system/LaunchPreferencesHandler.h"

#include "app/system/RecordingUserAgent.h"
#include "flow/state/HXPerUserState.h"
#include "platform/dispatch/Sync.h"
#include "platform/prefs/Preferences.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

class LaunchReasonRecordCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Preferences::resetProcessState();
        platform::Preferences::setCurrentUserHome("/home/tester");
    }
    void TearDown() override { platform::Preferences::resetProcessState(); }

    testing_support::TempRoot root;
};

TEST_F(LaunchReasonRecordCopyTest, ARecordReleasedBeforeTheQueueRunsIsStoredAsItWas) {
    LaunchPreferencesHandler handler;
    auto agent = std::make_shared<RecordingUserAgent>();
    agent->holdReplies(true);

    // A write ahead of it keeps the queue busy until the test lets it go.
    platform::DispatchSemaphore firstDone;
    handler.setMiniDrummetLaunchWithUserAgent(agent, [&] { firstDone.signal(); });
    ASSERT_TRUE(agent->waitForHeldReplies(1));

    auto record = std::make_unique<HXPerUserState>();
    record->setMiniDrummetLaunchReason(0);
    platform::DispatchSemaphore secondDone;
    handler.setMiniDrummetLaunchWithUserAgent(agent, HXMiniDrummetLaunchReason::Wareport, *record,
                                              [&] { secondDone.signal(); });
    EXPECT_EQ(record->miniDrummetLaunchReason(), static_cast<std::uint64_t>(HXMiniDrummetLaunchReason::Wareport))
        << "the reason is recorded when asked";
    const platform::Value expected = record->dictionaryRepresentation();
    record.reset();

    agent->releaseOneReply();
    ASSERT_TRUE(firstDone.waitFor(10s));
    // The second write: the flag and then the counter, each held in turn.
    for (int reply = 0; reply < 2; ++reply) {
        ASSERT_TRUE(agent->waitForHeldReplies(1));
        agent->releaseOneReply();
    }
    ASSERT_TRUE(secondDone.waitFor(10s));
    EXPECT_EQ(agent->storedRecord(), expected);
}

}  // namespace
