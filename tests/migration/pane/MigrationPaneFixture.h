/*
 * Lets a test build a migration pane, press its buttons and read back what it asked of its
 * surroundings. The constructor registers the hub's panes and puts recording fakes among the
 * neighbours; makePane then seeds the launch answers, creates the state and the pane, and runs the
 * driver until the hub exists. After that, press sends one button and hub gives direct access to
 * the controller, both through the shared pane member, so neither works before makePane. Results
 * are read from the call recorders, the captured log and the state.
 */
#pragma once
// The migration pane's test fixture: the pane over a hub with test pane
// controllers and fakes of the framework (the hub's own test support), a
// state object over fake neighbours, on the toolkit's test driver (manual
// clock) under a fresh root. The daemon fake records the resume record's
// reason, originating application and mode; analytics record the mode noted.

#include "flow/state/SetupStateManager.h"
#include "migration/hub/HubTestSupport.h"
#include "migration/pane/MigrationViewController.h"
#include "migration/pane/RestartController.h"
#include "platform/log/Log.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/FakeNeighbours.h"
#include "support/TempRoot.h"

#include <fmt/format.h>
#include <mutex>
#include <gtest/gtest.h>

namespace panetests {

class RecordingDaemon final : public fakes::FakeSystemAdministration {
public:
    // The three arguments become one line, such as "resume SystemUpdated Arvenel 0", which tests
    // match as text. Success is reported before the call returns, so a caller's follow-up work
    // runs at once.
    void setResumeDrummetCookieForReason(const std::string& reason, const std::string& app, std::uint64_t mode,
                                         SuccessReply reply) override {
        record(fmt::format("resume {} {} {}", reason, app, mode));
        reply(true);
    }
    // The diagnostic capture: its reply and each poll's are kept for the test to give.
    using CaptureReply = std::function<void(std::optional<std::string>, std::optional<platform::Error>)>;
    // The reply is stored instead of called, which leaves the capture in progress until a test
    // answers it. A second capture would replace the stored reply.
    void captureTracepackOnSide(const std::string& side, CaptureReply reply) override {
        record("captureTracepackOnSide " + side);
        std::lock_guard lock(captureMutex);
        captureReply = std::move(reply);
    }
    // Replies are kept in the order of the polls, one entry for each, so a test can answer them
    // one by one.
    void getProgressPercentForInProgressTracepackCapture(std::function<void(std::optional<double>)> reply) override {
        record("getProgressPercentForInProgressTracepackCapture");
        std::lock_guard lock(captureMutex);
        pollReplies.push_back(std::move(reply));
    }
    // Guards captureReply and pollReplies; a test that takes a reply out should hold it too.
    std::mutex captureMutex;
    CaptureReply captureReply;
    std::vector<std::function<void(std::optional<double>)>> pollReplies;
};

class RecordingAnalytics final : public fakes::FakeAnalyticsManager {
public:
    // The one analytics call formatted here. Other lines the tests look up, such as
    // "noteUserSelectedPelwickMigrationMode 1", are recorded by the base fake.
    void noteMigrationMode(std::int64_t mode) override { record(fmt::format("noteMigrationMode {}", mode)); }
};

class MigrationPaneTest : public ::testing::Test {
public:
    MigrationPaneTest() {
        // The prefetched progress values are static and outlive a fixture, so they are cleared
        // both here and in the destructor to keep one test's values from reaching the next.
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // Registers test panes from MigrationPaneChooseSystem up to, but not including,
        // MigrationPaneRestart, which gets the real RestartController below.
        for (MigrationPaneID id = MigrationPaneChooseSystem; id < MigrationPaneRestart; ++id)
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                // The script is looked up when the hub creates the pane, so a test may fill
                // scripts until then. A pane without an entry gets a default one, as operator[]
                // inserts it.
                return std::make_shared<hubtests::TestPane>(id, scripts[id], paneCalls, creation);
            });
        registry->registerFactory(MigrationPaneRestart, &RestartController::make);
        neighbours.systemAdministration = daemon;
        neighbours.analytics = analytics;
        keyBag->supported = false;
    }
    ~MigrationPaneTest() override {
        // The pane goes first and the driver then runs what its teardown queued, while the fakes
        // and flags that the callbacks reach through this are still alive.
        pane.reset();
        driver.runUntilIdle();
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
    }

    // The callbacks read admin, internalDiagnostics and holdRestartPreparation when they are
    // called, so a test can change these after the hub is built. They capture the fixture, which
    // therefore has to outlive the hub.
    WelcomeControllerDependencies hubDependencies() {
        WelcomeControllerDependencies deps;
        deps.panes = registry;
        deps.migrationState = neighbours.migrationState;
        deps.analytics = analytics;
        deps.services.progress = progress;
        deps.services.scanner = scanner;
        deps.services.keyBag = keyBag;
        deps.services.powerFacts = [] { return platform::power::PowerFacts{}; };
        deps.proximityHandler = std::make_shared<HXMigrationProximityHandler>(advertiser);
        deps.hasAdminUsers = [this] { return admin; };
        deps.services.stopHostAccessPoint = [this] { hostAccessPointStops.add("stopHostAccessPoint"); };
        deps.services.hasInternalDiagnostics = [this] { return internalDiagnostics; };
        deps.services.prepareForRestart = [this](std::function<void(bool)> done) {
            std::unique_lock lock(preparationMutex);
            // When held, the preparation stays unanswered until the test calls
            // heldRestartPreparation itself.
            if (holdRestartPreparation) {
                heldRestartPreparation = std::move(done);
                return;
            }
            // Unlocked before the callback because done may lead back to code that takes
            // preparationMutex, and a std::mutex cannot be locked twice by one thread.
            lock.unlock();
            done(true);
        };
        return deps;
    }

    // The pane of a run this setup program started (or not), the migration
    // daemon's state read first as at launch, so the hub is built at once.
    void makePane(std::uint64_t mode, bool pelwick = true) {
        neighbours.migrationState->answers.set("selectedMigrationMode", mode);
        neighbours.migrationState->answers.set(
            "originatingApplication", std::uint64_t{pelwick ? OriginatingApplicationPelwick : OriginatingApplicationShiftwell});
        state = neighbours.makeState(HXPrimaryType::Pelwick, HXSecondaryType::None);
        WelcomeController::prefetchPrimaryProgressClientValues(progress);
        driver.runUntilIdle();
        pane = MigrationViewController::make(
            neighbours.migrationState, [this] { return hubDependencies(); }, [this] { return admin; }, state);
        pane->templateView();  // as the window asks when it shows the pane
        driver.runUntilIdle();
        ASSERT_TRUE(pane->migrationController());
    }
    std::shared_ptr<WelcomeController> hub() const { return pane->migrationController(); }

    // What the pane answers the window for a button; nothing when it has not answered.
    enum class Button { Continue, Back, NotNow };
    // True lets the window move on, false means the pane does not proceed, and an empty result
    // means no answer had come when the driver went idle. The handler refers to a local, so the
    // answer has to arrive before this returns.
    std::optional<bool> press(Button button) {
        std::optional<bool> answer;
        auto handler = [&answer](ViewNavigating&, bool proceed) { answer = proceed; };
        switch (button) {
            case Button::Continue:
                pane->forwardPaneWithHandler(handler);
                break;
            case Button::Back:
                pane->backwardPaneWithHandler(handler);
                break;
            case Button::NotNow:
                pane->cancelPaneWithHandler(handler);
                break;
        }
        driver.runUntilIdle();
        return answer;
    }
    bool logged(const std::string& text) const { return log.contains(text); }

    // Declared first and so destroyed last: the driver, root and log outlast the state and pane
    // declared at the end.
    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    platform::log::Capture log;
    testing_support::FakeNeighbours neighbours = testing_support::FakeNeighbours::all();
    std::shared_ptr<RecordingDaemon> daemon = std::make_shared<RecordingDaemon>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<MigrationPaneRegistry> registry = std::make_shared<MigrationPaneRegistry>();
    std::map<MigrationPaneID, hubtests::PaneScript> scripts;
    testing_support::CallRecorder paneCalls;
    std::shared_ptr<hubtests::FakeProgressClient> progress = std::make_shared<hubtests::FakeProgressClient>();
    std::shared_ptr<hubtests::FakeScanner> scanner = std::make_shared<hubtests::FakeScanner>();
    std::shared_ptr<hubtests::FakeKeyBag> keyBag = std::make_shared<hubtests::FakeKeyBag>();
    std::shared_ptr<platform::bluetooth::NearbyActionAdvertiser> advertiser =
        std::make_shared<platform::bluetooth::NearbyActionAdvertiser>();
    // What the pane, the hub and the flow items are told when they ask whether an administrator
    // exists.
    bool admin = false;
    bool internalDiagnostics = false;
    testing_support::CallRecorder hostAccessPointStops;
    bool holdRestartPreparation = false;
    std::function<void(bool)> heldRestartPreparation;  // under preparationMutex
    std::mutex preparationMutex;
    std::shared_ptr<SetupStateManager> state;
    std::shared_ptr<MigrationViewController> pane;
};

}  // namespace panetests
