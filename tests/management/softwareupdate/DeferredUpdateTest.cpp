// The deferred mandatory update's items: when each runs (requirement,
// product, transfer source, unattended advance), how each completes, and the
// installation item's wait for the agent's password under the manual clock.

#include "SoftwareUpdateTestSupport.h"

#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/SetupStateManager.h"
#include "management/softwareupdate/deferred/DeferredMandatoryUpdateFlowItems.h"
#include "support/FakeNeighbours.h"
#include "support/fakes/FakeFrankenDrummetManager.h"
#include "support/fakes/FakeMigrationStateManager.h"
#include "support/fakes/FakeUserAgent.h"

#include <future>

namespace update_test {
namespace {

using namespace std::chrono_literals;
using Nav = PelwickWindowControllerNavigationType;
using Action = PelwickWindowControllerFlowCompletionAction;

class DeferredUpdateTest : public UpdateMachine {
protected:
    // A manager whose check found the deferred update (or, `found` false, only its requirement).
    std::shared_ptr<SoftwareUpdateManager> deferredManager(bool required, bool found) {
        Value available = Value::array({product("Deferred", {{"licenseAgreementText", "terms"}})});
        script(Value::dictionary(
            {{"UpdateFromFactoryRequired", required}, {"AvailableProducts", found ? available : Value::array({})}}));
        auto manager = makeManager();
        EXPECT_TRUE(eventually([&] { return manager->finishedCheckForUpdate(); }));
        return manager;
    }
    static std::optional<bool> runs(HXFlowItem& item) {
        std::optional<bool> answer;
        item.needsToRun([&](bool runs) { answer = runs; });
        return answer;
    }
    static Action completion(HXFlowItem& item, Nav navigation) {
        std::optional<Action> answer;
        int replies = 0;
        item.flowItemCompleted(navigation, [&](Action action) {
            ++replies;
            answer = action;
        });
        EXPECT_EQ(replies, 1);
        return answer.value_or(Action::Quit);
    }
    std::shared_ptr<fakes::FakeMigrationStateManager> migration = std::make_shared<fakes::FakeMigrationStateManager>();
};

// The information and download panes by requirement, unattended advance and transfer source.
TEST_F(DeferredUpdateTest, InformationAndDownloadRunByRequirementAdvanceAndSource) {
    struct Case {
        const char* name;
        bool required, autoAdvance;
        std::uint64_t migrationMode;
        bool information, download;
    };
    const Case cases[] = {
        {"not required", false, false, 3, false, false},
        {"required, from a Kivo", true, false, 3, true, false},
        {"required, from a Windows PC", true, false, 4, false, true},
        {"required, advancing on its own", true, true, 1, false, false},
    };
    for (const auto& c : cases) {
        auto manager = deferredManager(c.required, true);
        migration->setSelectedMigrationMode(c.migrationMode);
        DeferredMandatoryUpdateInformationFlowItem information(manager, product("Deferred"), c.autoAdvance, migration);
        DeferredMandatoryUpdateForegroundDownloadFlowItem download(nullptr, manager, migration);
        EXPECT_EQ(runs(information), c.information) << c.name;
        EXPECT_EQ(runs(download), c.download) << c.name;
    }
}

// The download pane keeps the flow until the download completed, then is
// left out of the back history; Back always goes back.
TEST_F(DeferredUpdateTest, TheDownloadHoldsTheFlowUntilItCompleted) {
    auto manager = deferredManager(true, true);
    migration->setSelectedMigrationMode(4);
    DeferredMandatoryUpdateForegroundDownloadFlowItem download(nullptr, manager, migration);
    EXPECT_EQ(completion(download, Nav::Next), Action::Stay);
    EXPECT_EQ(completion(download, Nav::Alternate), Action::Stay);
    EXPECT_EQ(completion(download, Nav::Back), Action::Back);
    EXPECT_FALSE(download.excludedFromBackHistory());
    manager->setDeferredMandatoryUpdateDownloadCompleted(true);
    EXPECT_EQ(completion(download, Nav::Next), Action::Forward);
    EXPECT_TRUE(download.excludedFromBackHistory());
    EXPECT_EQ(runs(download), false);
}

// The rescan pane runs only while the required product is missing; Continue
// searches again and stays with an alert while nothing is found.
TEST_F(DeferredUpdateTest, TheRescanRunsWhileTheProductIsMissing) {
    auto found = deferredManager(true, true);
    auto known = std::make_shared<DeferredMandatoryUpdateRescanFlowItem>(found);
    EXPECT_EQ(runs(*known), false);
    EXPECT_TRUE(logged("Already found required deferred mandatory update"));
    EXPECT_EQ(completion(*known, Nav::Next), Action::Forward);

    auto missing = deferredManager(true, false);
    auto searchingItem = std::make_shared<DeferredMandatoryUpdateRescanFlowItem>(missing);
    auto& searching = *searchingItem;
    EXPECT_EQ(runs(searching), true);
    EXPECT_FALSE(searching.allowsNavigatingBack());
    const std::pair<Nav, Action> rows[] = {
        {Nav::Next, Action::Stay}, {Nav::Alternate, Action::Stay}, {Nav::Cancel, Action::Stay}, {Nav::Back, Action::Back}};
    for (const auto& [navigation, expected] : rows) EXPECT_EQ(completion(searching, navigation), expected);

    EXPECT_EQ(runs(*std::make_shared<DeferredMandatoryUpdateRescanFlowItem>(deferredManager(false, false))), false);
}

// The installation item waits for the agent's password within the agent's
// bound: an agent that never answers leaves no password, and the item still
// answers whether the update is required; Next keeps the buttons disabled.
TEST_F(DeferredUpdateTest, TheInstallItemGoesOnWithoutAPasswordWhenTheAgentNeverAnswers) {
    auto manager = deferredManager(true, true);
    auto neighbours = testing_support::FakeNeighbours::all();
    neighbours.localAccounts = nullptr;
    neighbours.adjustFactories = [manager](SetupStateManagerFactories& f) {
        f.softwareUpdateManager = [manager](SetupStateManager&) { return manager; };
    };
    neighbours.userAgent->holdReplies(true);
    auto state = neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::DeferredMandatoryUpdate);
    auto lifecycle = std::make_shared<fakes::FakeFrankenDrummetManager>();
    state->setDrummetManager(lifecycle);
    ASSERT_TRUE(state->hxuseragent());
    DeferredMandatoryUpdateInstallFlowItem install(state);

    auto answer = std::async(std::launch::async, [&] { return runs(install); });
    ASSERT_TRUE(eventually([&] { return neighbours.userAgent->calls.contains("getLocalUserSecret"); }));
    EXPECT_NE(answer.wait_for(0s), std::future_status::ready);
    clock->advance(kHXReplyWait);
    ASSERT_TRUE(eventually([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), true);
    EXPECT_FALSE(install.hasAdminPassword());
    EXPECT_TRUE(logged("The user agent holds no password for the target user"));

    EXPECT_EQ(completion(install, Nav::Next), Action::KeepButtonsDisabledAndHideSpinner);
    EXPECT_EQ(completion(install, Nav::Alternate), Action::Forward);
    EXPECT_EQ(completion(install, Nav::Back), Action::Back);
    neighbours.userAgent->releaseReplies();
}

}  // namespace
}  // namespace update_test
