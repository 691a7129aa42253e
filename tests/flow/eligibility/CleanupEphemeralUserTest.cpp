#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/state/SetupStateManager.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeCirrantManager.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeCirrantManager;

class CleanupEphemeralUserTest : public ::testing::Test {
protected:
    CleanupEphemeralUserTest() { HXLogManager::resetSharedManagerForTesting(); }
    ~CleanupEphemeralUserTest() override { HXLogManager::resetSharedManagerForTesting(); }

    std::shared_ptr<SetupStateManager> makeState(std::shared_ptr<FakeCirrantManager> cirrant) {
        SetupStateManagerFactories factories;
        if (cirrant) factories.cirrantManager = [cirrant] { return cirrant; };
        return SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 0, std::move(factories));
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(CleanupEphemeralUserTest, NothingToLogOutAnswersYesSilently) {
    auto withoutManager = makeState(nullptr);
    auto cirrant = std::make_shared<FakeCirrantManager>();
    auto withoutName = makeState(cirrant);
    capture.clear();

    EXPECT_TRUE(HXCleanupEphemerallyLoggedInUser(*withoutManager));
    EXPECT_TRUE(HXCleanupEphemerallyLoggedInUser(*withoutName));
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_FALSE(cirrant->ephermeralUsername());
}

// Without a sign-in service the account cannot be logged out: the clean-up
// must neither claim success nor forget that the account is still signed in.
TEST_F(CleanupEphemeralUserTest, EphemeralAccountWithoutSignInServiceIsKeptAndReported) {
    auto cirrant = std::make_shared<FakeCirrantManager>();
    auto state = makeState(cirrant);
    cirrant->setEphermeralUsername(std::string("person@example.net"));
    capture.clear();

    EXPECT_FALSE(HXCleanupEphemerallyLoggedInUser(*state));
    EXPECT_EQ(cirrant->ephermeralUsername(), std::optional<std::string>("person@example.net"));
    EXPECT_TRUE(capture.contains("Cannot log out ephemeral user: no cloud sign-in service"));
    EXPECT_FALSE(capture.contains("logout ephemeral user succeeded"));
    for (const auto& line : capture.texts()) EXPECT_EQ(line.find("person@example.net"), std::string::npos) << line;
}

}  // namespace
