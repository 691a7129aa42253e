/*
 * Tests the clean-up that logs out a cloud account signed in only for the duration of setup. A
 * fake Cirrant manager holds the account name and a fake sign-in controller records log-outs;
 * makeState() hands both to the state object through its factories. The clean-up is then judged by
 * its answer, by the name left in the manager and by the captured log.
 */
#include "flow/eligibility/HXCleanupEphemerallyLoggedInUser.h"

#include "app/panes/HXLogManager.h"
#include "flow/neighbours/CorvaneIDSignInControllerProtocol.h"
#include "flow/state/SetupStateManager.h"
#include "platform/log/Log.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeCirrantManager.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeCirrantManager;

class CleanupEphemeralUserTest : public ::testing::Test {
protected:
    // The log manager is shared by the process, so it is reset on both sides of a test: nothing
    // from an earlier test leaks in and nothing from this one leaks out.
    CleanupEphemeralUserTest() { HXLogManager::resetSharedManagerForTesting(); }
    ~CleanupEphemeralUserTest() override { HXLogManager::resetSharedManagerForTesting(); }

    std::shared_ptr<SetupStateManager> makeState(std::shared_ptr<FakeCirrantManager> cirrant,
                                                 std::shared_ptr<CorvaneIDSignInControllerProtocol> controller = nullptr) {
        SetupStateManagerFactories factories;
        // A factory is set only for a collaborator that was passed in, so null means a state
        // object built without it. The lambda captures the shared pointer by value, so the fake
        // stays alive and the test inspects the same object the rule used.
        if (cirrant) factories.cirrantManager = [cirrant] { return cirrant; };
        if (controller) factories.corvaneIDSignInController = [controller] { return controller; };
        return SetupStateManager::create(HXPrimaryType::Pelwick, HXSecondaryType::None, 0, std::move(factories));
    }

    testing_support::TempRoot root;
    platform::log::Capture capture;
};

TEST_F(CleanupEphemeralUserTest, NothingToLogOutAnswersYesSilently) {
    auto withoutManager = makeState(nullptr);
    auto cirrant = std::make_shared<FakeCirrantManager>();
    auto withoutName = makeState(cirrant);
    // Cleared after both state objects are built, so the check for silence covers the clean-up
    // calls alone.
    capture.clear();

    EXPECT_TRUE(HXCleanupEphemerallyLoggedInUser(*withoutManager));
    EXPECT_TRUE(HXCleanupEphemerallyLoggedInUser(*withoutName));
    EXPECT_TRUE(capture.texts().empty());
    EXPECT_FALSE(cirrant->ephermeralUsername());
}

class FakeSignInController final : public CorvaneIDSignInControllerProtocol {
public:
    explicit FakeSignInController(bool answer) : answer_(answer) {}
    bool logoutUser(const std::string& identifier) override {
        // Recorded before answering, so a log-out that is set to fail still leaves its trace for
        // the test.
        loggedOut.push_back(identifier);
        return answer_;
    }
    std::vector<std::string> loggedOut;

private:
    bool answer_;
};

// The ephemeral account is logged out through the sign-in controller; the
// answer is the log-out's, the name is cleared either way, and the account
// name never reaches the log.
TEST_F(CleanupEphemeralUserTest, TheEphemeralAccountIsLoggedOutThroughTheSignInController) {
    struct Case {
        const char* name;
        std::optional<bool> controllerAnswers;  // none: no controller
        bool expected;
        const char* line;
    } cases[] = {
        {"succeeded", true, true, "logout ephemeral user succeeded"},
        {"failed", false, false, "logout of ephemeral user failed"},
        {"no controller", std::nullopt, false, "Cannot log out a cloud account: no cloud sign-in service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cirrant = std::make_shared<FakeCirrantManager>();
        std::shared_ptr<FakeSignInController> controller;
        if (c.controllerAnswers) controller = std::make_shared<FakeSignInController>(*c.controllerAnswers);
        auto state = makeState(cirrant, controller);
        // The name has to be set before the clean-up runs; without one the rule answers YES and
        // does nothing, as the test above shows.
        cirrant->setEphermeralUsername(std::string("person@example.net"));
        capture.clear();

        EXPECT_EQ(HXCleanupEphemerallyLoggedInUser(*state), c.expected);
        EXPECT_FALSE(cirrant->ephermeralUsername());
        EXPECT_TRUE(capture.contains(c.line));
        if (controller) {
            EXPECT_EQ(controller->loggedOut, std::vector<std::string>{"person@example.net"});
        } else {
            // Without a controller two lines are expected: the row's own line giving the cause,
            // and the general failure line.
            EXPECT_TRUE(capture.contains("logout of ephemeral user failed"));
        }
        for (const auto& line : capture.texts()) EXPECT_EQ(line.find("person@example.net"), std::string::npos) << line;
    }
}

}  // namespace
