/*
 * Checks when a missing setup-done marker is repaired and when setup is left to run. The decision
 * draws on the marker file, the resume cookie, the list of user ids, the update manager's answer
 * and a preference that counts only on internal builds. A true result leaves the marker absent; a
 * false one comes with a marker that exists, written by the call itself if need be.
 */
#include "StateTestSupport.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/HXSetupResumeCookie.h"
#include "flow/state/QVCookieHandling.h"
#include "platform/foundation/PropertyList.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <gtest/gtest.h>

namespace {

using FakeUpdates = fakes::FakeSoftwareUpdateManager;

class CookieHandlingTest : public StateTest {
protected:
    std::vector<std::uint32_t> users;
    FakeUpdates updates;
    // The list is read again on each call, so a test can change the users without making a new
    // object.
    QVCookieHandling cookies{[this] { return users; }};
};

TEST_F(CookieHandlingTest, RepairDecisionsInOrder) {
    users = {0, 248, 500};
    EXPECT_TRUE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_TRUE(logged("!allowOriginalBehavior checking if the machine has additional accounts"));
    EXPECT_TRUE(logged("No local users found"));
    EXPECT_FALSE(HXSetupDoneCookieExists());

    // Ids 0, 248 and 500 above did not count as local users; 502 does, so the marker is written
    // and setup is skipped.
    users = {0, 502};
    EXPECT_FALSE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_TRUE(logged("Found local users ignore missing setup done"));
    EXPECT_TRUE(HXSetupDoneCookieExists());
    // The marker now exists: no repair is needed.
    EXPECT_FALSE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
}

TEST_F(CookieHandlingTest, ResumeAndDeferredUpdatesKeepTheFirstBootSetup) {
    users = {502};
    // User 502 alone would get the marker written, so the true result here comes from the pending
    // update.
    updates.answers.set("requiresDeferredMandatoryUpdate", true);
    EXPECT_TRUE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_TRUE(logged("Deferred Mandatory Update: allowOriginalBehavior"));
    ASSERT_TRUE(HXWriteSetupResumeCookie("SystemUpdated", "Arvenel", 0));
    EXPECT_TRUE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_TRUE(logged("Setup Resume allowOriginalBehavior"));
    EXPECT_FALSE(HXSetupDoneCookieExists());
}

TEST_F(CookieHandlingTest, ResumeReasons) {
    EXPECT_FALSE(cookies.corvaneSetupResumeCookieHasValidReason());
    for (const char* reason : {"SystemUpdated", "SystemForceUpdated", "MigrationCompleted"}) {
        ASSERT_TRUE(HXWriteSetupResumeCookie(reason, "Arvenel", 0));
        EXPECT_TRUE(cookies.corvaneSetupResumeCookieHasValidReason()) << reason;
    }
    // This replaces the previous cookie. The reason must match a known one in full; Migrated is
    // close to MigrationCompleted but is refused.
    ASSERT_TRUE(HXWriteSetupResumeCookie("Migrated", "Arvenel", 0));
    EXPECT_FALSE(cookies.corvaneSetupResumeCookieHasValidReason());
    const auto texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.ends_with("Resume drummet cookie exists, but has invalid reason: Migrated");
    }));
}

TEST_F(CookieHandlingTest, ExistingAccountsAreAllowedOnlyOnInternalBuilds) {
    root.write("/var/lib/arvenel/preferences/host/corvane.loginwindow.plist",
               platform::plist::serialize(platform::Value::dictionary({{"AllowPelwickWithExistingAccounts", true}})));
    EXPECT_FALSE(cookies.allowPelwickWithExistingAccounts());
    EXPECT_FALSE(logged("Internal build, allowing pelwick reset: 1"));
    makeInternalBuild();
    EXPECT_TRUE(cookies.allowPelwickWithExistingAccounts());
    EXPECT_TRUE(logged("Internal build, allowing pelwick reset: 1"));
    // With this user present the repair would normally write the marker; the preference prevents
    // it.
    users = {502};
    EXPECT_TRUE(cookies.repairPelwickCookieIfNeededWithSoftwareUpdateManager(updates));
    EXPECT_FALSE(HXSetupDoneCookieExists());
}

}  // namespace
