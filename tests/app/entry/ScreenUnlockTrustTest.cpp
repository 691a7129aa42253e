// The screen-unlock notice can be posted by anyone on the bus. The one-time
// setup item of the user is taken only when the login service confirms the
// screen is open; a forged notice while it is locked takes nothing, and the
// real unlock later still works.

#include "app/entry/DelegateTestSupport.h"

#include "support/fakes/FakeCirrantManager.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Application.h"

#include <atomic>

namespace {

class ScreenUnlockTrustTest : public DelegateTest {
protected:
    ScreenUnlockTrustTest() {
        fake->shortName = "tester";
        fake->screenLockEnabled = true;
        fake->oneTimeSetupItems.emplace("tester", platform::Secret("s3cret-login-item"));
    }

    // A per-user run that goes on after its first-login transition, with the
    // login service's lock state answered by `locked`.
    void startTransition() {
        auto platform = fake->platform();
        platform.factories.cirrantManagerWithUserAgent = [c = cirrant](std::shared_ptr<HXUAProtocol>) { return c; };
        platform.screenIsLocked = [this] { return locked.load(); };
        delegate = PelwickAppDelegate::create(std::move(platform));
        ASSERT_TRUE(delegate);
        auto state = SetupStateManager::create(HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501,
                                               delegate->platform().factories, delegate.get());
        delegate->setSetupStateManager(state);
        driver.app().setDelegate(delegate);
        delegate->doFirstLoginTransition(true);
        ASSERT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 1u);
    }

    void unlockNotice() {
        fake->deliverDistributedNotification("corvane.screenIsUnlocked");
        driver.runUntilIdle();
    }

    std::atomic<bool> locked{true};
    std::shared_ptr<fakes::FakeCirrantManager> cirrant = std::make_shared<fakes::FakeCirrantManager>();
    std::shared_ptr<PelwickAppDelegate> delegate;
};

TEST_F(ScreenUnlockTrustTest, AForgedNoticeWhileLockedTakesNothing) {
    startTransition();
    unlockNotice();
    EXPECT_TRUE(logged("Ignoring a screen-unlock notice: the screen is still locked"));
    EXPECT_FALSE(logged("Screen has unlocked"));
    EXPECT_FALSE(fake->calls.contains("takeOneTimeSetupItem tester"));
    EXPECT_FALSE(cirrant->localUserSecret());
    EXPECT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 1u) << "still waiting for the real unlock";

    // The person unlocks the screen: the item is taken then, once.
    locked = false;
    unlockNotice();
    EXPECT_TRUE(logged("Screen has unlocked"));
    EXPECT_EQ(fake->calls.count("takeOneTimeSetupItem tester"), 1u);
    ASSERT_TRUE(cirrant->localUserSecret());
    EXPECT_EQ(cirrant->localUserSecret()->reveal(), "s3cret-login-item");
    EXPECT_EQ(fake->observerCount("corvane.screenIsUnlocked"), 0u);
}

}  // namespace
