#pragma once
// A per-user run with a signed-in cloud account, for the data-protection
// panes and items: the real cloud-account state over the fake agent (the
// account name and password of a sign-in, the account object the agent
// finds), online, shown in the real setup window through PaneHarness.

#include "cloudaccount/CirrantManager.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManagerFactories.h"
#include "platform/ui/Alert.h"
#include "platform/ui/controls/Button.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vexa_testing {

inline constexpr const char* kAccount = "ada@cloud.example";
inline constexpr const char* kCloudPassword = "analytical engine";

class VexaFixture : public ::testing::Test {
protected:
    VexaFixture() {
        HXPerUserState::resetCurrentPerUserStateForTesting();
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Cirrant.plist",
                                   harness.root.path() / "resources/strings/en/Cirrant.plist");
        harness.neighbours.networking->answers.set("internetIsReachable", true);
        agent().answers.set("fetchACAccountForUsername",
                            std::optional<platform::Value>(platform::Value::dictionary({{"firstName", "Ada"}})));
        harness.neighbours.adjustFactories = [this](SetupStateManagerFactories& factories) {
            factories.cirrantManagerWithUserAgent = [this](std::shared_ptr<HXUAProtocol>) { return record(); };
            factories.cirrantManager = [this] { return record(); };
        };
    }
    // The one cloud-account state of the run, signed in.
    std::shared_ptr<CirrantManagerProtocol> record() {
        if (!manager) {
            manager = CirrantManager::initWithUserAgent(CirrantManagerServices{}, harness.neighbours.userAgent);
            manager->updatedWithAuthResultsDict(platform::Value::dictionary(
                {{CirrantAuthResultKey::kUsername, kAccount}, {CirrantAuthResultKey::kPassword, kCloudPassword}}));
        }
        return manager;
    }
    ~VexaFixture() override { HXPerUserState::resetCurrentPerUserStateForTesting(); }

    fakes::FakeUserAgent& agent() { return *harness.neighbours.userAgent; }
    static testing_support::PaneRun perUserRun() { return {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}; }

    // Presses the button of the alert sheet `alert` titled `title`.
    bool answer(const std::shared_ptr<platform::ui::Alert>& alert, std::size_t button = 0) {
        if (!alert || alert->buttons().size() <= button) return false;
        return harness.press(alert->buttons()[button]->title());
    }

    testing_support::PaneHarness harness;
    std::shared_ptr<CirrantManager> manager;
};

}  // namespace vexa_testing
