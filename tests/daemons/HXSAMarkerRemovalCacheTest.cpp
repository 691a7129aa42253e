// A marker the daemon removed at this process's request is no longer reported
// present from the process's cache; a removal that failed keeps the answer.

#include "DaemonClientFixture.h"

#include "flow/state/HXMarkerFiles.h"

using namespace daemons_testing;

namespace {

class HXSAMarkerRemovalCacheTest : public DaemonClientTest {
protected:
    HXSAMarkerRemovalCacheTest() { HXResetMarkerCachesForTesting(); }
    ~HXSAMarkerRemovalCacheTest() override { HXResetMarkerCachesForTesting(); }


    void seeBothMarkers() {
        root.write("/.resolve/33/var/db/.ShowHardwareWarranty", "");
        root.write("/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport", "");
        ASSERT_TRUE(HXShowHardwareWarrantyCookieExists());
        ASSERT_TRUE(HXNeedsPostMigrationWareportCookieExists());
    }
};

TEST_F(HXSAMarkerRemovalCacheTest, RemovedThroughTheDaemonTheyAreTestedAgain) {
    startDaemon();
    seeBothMarkers();
    EXPECT_EQ(askOnce([&](ReplyRecorder& r) { client->removeHardwareWarrantyCookie(r.block<bool>()); }), "YES");
    EXPECT_FALSE(HXShowHardwareWarrantyCookieExists());
    EXPECT_TRUE(HXNeedsPostMigrationWareportCookieExists());
    EXPECT_EQ(askOnce([&](ReplyRecorder& r) { client->removeNeedsPostMigrationWareportCookie(r.block<bool>()); }), "YES");
    EXPECT_FALSE(HXNeedsPostMigrationWareportCookieExists());
}

TEST_F(HXSAMarkerRemovalCacheTest, AFailedRemovalKeepsTheAnswer) {
    // No daemon on the bus: both removals fail.
    seeBothMarkers();
    EXPECT_EQ(askOnce([&](ReplyRecorder& r) { client->removeHardwareWarrantyCookie(r.block<bool>()); }), "NO");
    EXPECT_EQ(askOnce([&](ReplyRecorder& r) { client->removeNeedsPostMigrationWareportCookie(r.block<bool>()); }), "NO");
    EXPECT_TRUE(HXShowHardwareWarrantyCookieExists());
    EXPECT_TRUE(HXNeedsPostMigrationWareportCookieExists());
}

}  // namespace
