// A cached marker that this process removes itself is tested again: the
// process never reports present a marker it has just taken away.

#include "StateTestSupport.h"
#include "flow/state/HXMarkerFiles.h"

#include <gtest/gtest.h>

namespace {

class MarkerRemovedByThisProcessTest : public StateTest {};

TEST_F(MarkerRemovedByThisProcessTest, TheLocalRemoversForgetTheCachedAnswer) {
    struct Case {
        const char* path;
        bool (*set)();
        bool (*exists)();
        bool (*remove)();
    };
    const Case cases[] = {
        {"/.resolve/33/var/db/.ShowHardwareWarranty", HXSetShowHardwareWarrantyCookie,
         HXShowHardwareWarrantyCookieExists, HXRemoveShowHardwareWarrantyCookie},
        {"/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport", HXSetNeedsPostMigrationWareportCookie,
         HXNeedsPostMigrationWareportCookieExists, HXRemoveNeedsPostMigrationWareportCookie},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.set()) << c.path;
        ASSERT_TRUE(c.exists()) << c.path;
        ASSERT_TRUE(c.remove()) << c.path;
        EXPECT_FALSE(c.exists()) << c.path;
        // Created again later, it is seen again.
        ASSERT_TRUE(c.set()) << c.path;
        EXPECT_TRUE(c.exists()) << c.path;
    }
}

TEST_F(MarkerRemovedByThisProcessTest, ARemovalThroughTheDaemonForgetsOnlyItsOwnMarker) {
    root.write("/.resolve/33/var/db/.ShowHardwareWarranty", "");
    root.write("/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport", "");
    root.write("/.resolve/33/var/db/.installedAfterDate", "");
    ASSERT_TRUE(HXShowHardwareWarrantyCookieExists());
    ASSERT_TRUE(HXNeedsPostMigrationWareportCookieExists());
    ASSERT_TRUE(HXInstalledAfterDateCookieExists());

    // The daemon took the warranty marker away at this process's request.
    std::filesystem::remove(root / "/.resolve/33/var/db/.ShowHardwareWarranty");
    HXNoteMarkerRemovedByThisProcess(kHXShowHardwareWarrantyCookiePath);
    EXPECT_FALSE(HXShowHardwareWarrantyCookieExists());

    // Markers others removed keep their cached answer; an unrelated path changes nothing.
    std::filesystem::remove(root / "/.resolve/33/var/db/.CorvaneSetupNeedsPostMigrationWareport");
    std::filesystem::remove(root / "/.resolve/33/var/db/.installedAfterDate");
    HXNoteMarkerRemovedByThisProcess(kHXSetupDoneCookiePath);
    EXPECT_TRUE(HXNeedsPostMigrationWareportCookieExists());
    EXPECT_TRUE(HXInstalledAfterDateCookieExists());
}

}  // namespace
