// At launch the first-boot and migration runs prefetch the migration state
// through the migration manager, on the high-priority global queue, without
// waiting for it; the per-user run does not.

#include "LaunchTestSupport.h"

#include "support/fakes/FakeMigrationStateManager.h"
#include "platform/dispatch/DispatchQueue.h"

#include <atomic>

namespace {

class RecordingMigration : public fakes::FakeMigrationStateManager {
public:
    std::atomic<int> prefetches{0};
    std::atomic<bool> onHighPriorityGlobalQueue{false};
    void prefetchPrimaryProgressClientValues() override {
        // Stored before the count goes up, so a test that has seen the count reach 1 reads a
        // settled flag.
        onHighPriorityGlobalQueue =
            platform::DispatchQueue::current() == platform::DispatchQueue::global(platform::QoS::UserInitiated);
        ++prefetches;
    }
};

class MigrationPrefetchTest : public LaunchTest {
protected:
    void launchRun() {
        auto platform = launchPlatform();
        // Captures the recorder held at this moment, so a test that wants a new one must replace
        // it before calling launchRun().
        platform.factories.migrationStateManager = [m = migration](HXPrimaryType, HXSecondaryType, auto, auto) { return m; };
        launch(std::move(platform));
        ASSERT_NE(delegate, nullptr);
    }
    std::shared_ptr<RecordingMigration> migration = std::make_shared<RecordingMigration>();
};

TEST_F(MigrationPrefetchTest, FirstBootAndMigrationRunsPrefetchOnTheHighPriorityQueue) {
    for (std::uint64_t primary : {0u, 2u}) {
        SCOPED_TRACE(primary);
        if (delegate) startOver();
        // startOver() does not renew the recorder. With the old one the count would already be 1
        // in the second round, and the wait below would succeed without any new prefetch.
        migration = std::make_shared<RecordingMigration>();
        asSetupUser(primary, 0);
        launchRun();
        EXPECT_TRUE(logged("Initiating prefetch for migration state"));
        // The prefetch runs on another queue, so the test waits for it; a failed wait ends the
        // test before the queue flag is read.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return migration->prefetches.load() == 1; }));
        EXPECT_TRUE(migration->onHighPriorityGlobalQueue.load());
    }
}

TEST_F(MigrationPrefetchTest, ThePerUserRunDoesNotPrefetch) {
    launchRun();
    // Without asSetupUser() the fake's defaults decide the run type. It is asserted first, because
    // finding no prefetch would prove nothing about the per-user run if another type had launched.
    ASSERT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MiniDrummet);
    driver.runUntilIdle();
    EXPECT_FALSE(logged("Initiating prefetch for migration state"));
    EXPECT_EQ(migration->prefetches.load(), 0);
}

}  // namespace
