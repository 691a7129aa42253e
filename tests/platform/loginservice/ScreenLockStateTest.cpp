// The login service knows whether the screen is locked: from the lock until
// the person unlocks it. A screen-unlock notice is only an announcement; the
// state is what a listener believes.

#include "platform/loginservice/LoginService.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::loginservice {
namespace {

TEST(ScreenLockStateTest, LockedFromTheLockUntilThePersonUnlocks) {
    testing_support::TempRoot root;
    std::vector<std::string> posted;
    LoginService service([&](const std::string& name) { posted.push_back(name); });
    EXPECT_FALSE(service.screenIsLocked()) << "never locked";

    service.lockScreen(501);
    EXPECT_TRUE(service.screenIsLocked());
    // A second service object (another reader in the process) sees the same state.
    EXPECT_TRUE(LoginService().screenIsLocked());

    service.unlockScreen(501);
    EXPECT_FALSE(service.screenIsLocked());
    EXPECT_EQ(posted, (std::vector<std::string>{"corvane.screenIsLocked", "corvane.screenIsUnlocked"}));
    const std::string actions = root.read("/var/log/arvenel/actions.jsonl");
    EXPECT_NE(actions.find("\"unlockScreen\""), std::string::npos) << actions;

    // Unlocking an open screen changes nothing and fails nothing.
    service.unlockScreen(501);
    EXPECT_FALSE(service.screenIsLocked());
}

}  // namespace
}  // namespace platform::loginservice
