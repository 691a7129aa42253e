// The pairing page inside the setup flow's migration pane, in a run this
// setup program started: Back and Not Now on the pairing pane reach the page,
// which stops its pairing before the setup flow leaves the migration.

#include "PairingFakes.h"

#include "migration/pairing/PairingController.h"
#include "migration/pane/MigrationPaneFixture.h"
#include "migration/progress/PaneAppearanceView.h"
#include "support/LogChecks.h"

namespace {

using namespace panetests;
using namespace pairingtests;

class PairingHostTest : public MigrationPaneTest {
public:
    PairingHostTest() {
        registry = std::make_shared<MigrationPaneRegistry>();
        for (MigrationPaneID id = MigrationPaneChooseSystem; id < MigrationPaneRestart; ++id) {
            if (id == MigrationPanePairing) continue;
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<hubtests::TestPane>(id, scripts[id], paneCalls, creation);
            });
        }
        registry->registerFactory(MigrationPanePairing, [this](const MigrationPaneCreation& creation) {
            PairingController::Environment environment;
            environment.makePairingClient = [this](auto listener) { return clients.make(std::move(listener)); };
            environment.systemWithIdentifier = [](const std::string&) { return std::nullopt; };
            return PairingController::make(creation, environment);
        });
    }
    // The pairing pane of a run this setup program started, its page shown.
    void reachPairing() {
        makePane(MigrationModeFromWindows, true);
        ASSERT_EQ(hub()->currentPaneID(), MigrationPanePairing);
        auto page = hub()->controllerForPane(MigrationPanePairing);
        ASSERT_TRUE(page);
        auto view = std::dynamic_pointer_cast<PaneAppearanceView>(page->view());
        ASSERT_TRUE(view && view->appeared);
        view->appeared();
        driver.runUntilIdle();
        ASSERT_TRUE(clients.calls.contains("client 1 start"));
    }

    PairingClients clients;
};

TEST_F(PairingHostTest, BackAndNotNowReachThePairingPage) {
    for (Button button : {Button::Back, Button::NotNow}) {
        SCOPED_TRACE(button == Button::Back ? "Back" : "Not Now");
        reachPairing();
        press(button);
        EXPECT_TRUE(testing_support::logged(log, "Calling pairing client to stop pairing"));
        EXPECT_TRUE(clients.calls.contains("client 1 stop"));
        pane.reset();
        driver.runUntilIdle();
        clients.reset();
        log.clear();
    }
}

}  // namespace
