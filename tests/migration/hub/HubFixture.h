/*
 * Builds the hub from fakes that the test still holds, so a test sets a fake's answers, starts the
 * hub, and reads the fakes afterwards. The constructor fills deps, makeHub() hands deps to a new
 * hub and shows its page in the host's window, and reach() prepares the inputs for one pane and
 * checks that the hub landed there. The hub's prefetched progress values outlive a single test, so
 * they are reset at both ends of the fixture's life. Answers, progress values and replaced
 * dependencies have to be in place before makeHub() runs.
 */
#pragma once
// The migration hub's test fixture: a hub over test panes, a test host with a
// real window, and fakes of the framework, on the toolkit's test driver
// (manual clock) under a fresh root. reach() takes the hub to a pane the way
// a run does.

#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/MigrationTypes.h"
#include "migration/hub/WelcomeController.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"

#include "HubTestSupport.h"

#include <gtest/gtest.h>

namespace hubtests {

inline std::string text(const char* key) { return PelwickStrings::localized(key); }

class WelcomeControllerTest : public ::testing::Test {
public:
    WelcomeControllerTest() {
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        for (MigrationPaneID id = MigrationPaneChooseSystem; id <= MigrationPaneRestart; ++id)
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                // scripts[id] makes a default script on first use, and the pane keeps a reference
                // to it, so a test can change the script after the pane exists.
                return std::make_shared<TestPane>(id, scripts[id], paneCalls, creation);
            });
        deps.panes = registry;
        deps.migrationState = state;
        deps.softwareUpdate = update;
        deps.updateRequirements = requirements;
        deps.analytics = analytics;
        deps.services.progress = progress;
        deps.services.scanner = scanner;
        deps.services.keyBag = keyBag;
        // Reads the member at each call, so a test can change power after the hub is built;
        // hasAdmins works the same way.
        deps.services.powerFacts = [this] { return power; };
        deps.proximityHandler = std::make_shared<HXMigrationProximityHandler>(advertiser);
        deps.hasAdminUsers = [this] { return hasAdmins; };
        keyBag->supported = false;
        state->config = nullptr;
    }
    ~WelcomeControllerTest() override {
        // A derived fixture may already have torn the hub down and reset the pointer, and some
        // tests never build one.
        if (hub) hub->tearDown();
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
    }

    // Reads the daemon's values as the launch does, then builds the hub.
    std::shared_ptr<WelcomeController> makeHub(std::optional<platform::ipc::SecretDictionary> credentials = {}) {
        WelcomeController::prefetchPrimaryProgressClientValues(progress);
        // Lets work queued by the prefetch finish before the hub is made.
        driver.runUntilIdle();
        hub = WelcomeController::make(host, deps, std::move(credentials));
        // Must precede the next call, because the host fetches the page through this pointer and
        // only records the call when it is empty.
        host->hub = hub;
        host->secondPartyHasNewTemplate();
        driver.runUntilIdle();
        return hub;
    }
    void setMode(std::uint64_t mode) { state->answers.set("selectedMigrationMode", mode); }
    void setStartUp(std::uint64_t mode) { state->answers.set("migrationStartupMode", mode); }
    void setPelwick() { state->answers.set("originatingApplication", std::uint64_t{OriginatingApplicationPelwick}); }
    void click(const MigrationHubHost::ButtonAction& action) {
        // A failure here returns from click() only, not from the test that called it.
        ASSERT_TRUE(action) << "the button has no action";
        action();
        driver.runUntilIdle();
    }
    // Runs the stored action directly, whether or not the hub has enabled the button.
    void pressNext() { click(host->buttons.nextAction); }
    void pressBack() { click(host->buttons.previousAction); }
    void pump() { driver.runUntilIdle(); }

    // Takes the hub to a pane the way a run does.
    void reach(MigrationPaneID pane) {
        // Panes that depend on the hub's starting state set it before makeHub(); the others first
        // reach an earlier pane and go on from there, so Done passes through Progress and Error.
        switch (pane) {
            case MigrationPaneWelcome:
                makeHub();
                break;
            case MigrationPaneChooseSystem:
                setMode(MigrationModeFromKivo);
                makeHub();
                break;
            case MigrationPanePairing:
                setMode(MigrationModeFromWindows);
                makeHub();
                break;
            case MigrationPaneToAnotherKivo:
                setMode(MigrationModeToKivo);
                makeHub();
                break;
            case MigrationPaneProgress:
                // The values are engine state, request type, request state and the combined flag;
                // only the request state, 1 here and 2 for Restart, tells the two cases apart.
                progress->values = {2, 0, 1, false};
                makeHub();
                break;
            case MigrationPaneRestart:
                progress->values = {2, 0, 2, false};
                makeHub();
                break;
            case MigrationPaneCustomize:
                reach(MigrationPaneChooseSystem);
                scripts[MigrationPaneChooseSystem].finalSystem = platform::Value::dictionary({{"Name", "Ada"}});
                pressNext();
                // The test pane only records a press and never calls the hub back, so the move is
                // made here.
                hub->proceedToNextPane();
                pump();
                break;
            case MigrationPaneError:
                reach(MigrationPaneProgress);
                hub->reportMigrationCrashed(MigrationPaneProgress);
                pump();
                break;
            case MigrationPaneDone:
                reach(MigrationPaneError);
                pressNext();
                break;
            case MigrationPaneUpdateSystem:
                reach(MigrationPaneChooseSystem);
                hub->updateSystem(UpdateKindMinor);
                pump();
                break;
        }
        ASSERT_EQ(hub->currentPaneID(), pane);
    }

    // Declared first, so it exists before the host makes its window and is destroyed after it.
    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<MigrationPaneRegistry> registry = std::make_shared<MigrationPaneRegistry>();
    // A map keeps references to its entries valid as others are added, which the panes rely on.
    std::map<MigrationPaneID, PaneScript> scripts;
    testing_support::CallRecorder paneCalls;
    std::shared_ptr<fakes::FakeMigrationStateManager> state = std::make_shared<fakes::FakeMigrationStateManager>();
    std::shared_ptr<RecordingSoftwareUpdate> update = std::make_shared<RecordingSoftwareUpdate>();
    std::shared_ptr<FakeUpdateRequirements> requirements = std::make_shared<FakeUpdateRequirements>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<FakeProgressClient> progress = std::make_shared<FakeProgressClient>();
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakeKeyBag> keyBag = std::make_shared<FakeKeyBag>();
    std::shared_ptr<platform::bluetooth::NearbyActionAdvertiser> advertiser =
        std::make_shared<platform::bluetooth::NearbyActionAdvertiser>();
    platform::power::PowerFacts power;
    bool hasAdmins = true;
    WelcomeControllerDependencies deps;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    // Declared last, so this reference is dropped before the scripts, recorders and fakes go.
    std::shared_ptr<WelcomeController> hub;
};

}  // namespace hubtests
