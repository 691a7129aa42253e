// The serving page (migration pane 8) over a fake source client: the
// pre-flight's codes, the passcode's six digits, trust and reject, leaving
// while a passcode shows, a paired report before Continue, the server that
// does not start (its alert, a second one replacing the first), the
// framework's loss, and the Wi-Fi name shown only after a change. A recording
// parent stands for the hub; one test goes through the real hub to the
// progress pane.

#include "PairingFakes.h"

#include "migration/hub/HubFixture.h"
#include "migration/pairing/PairingStrings.h"
#include "migration/pairing/ToAnotherKivoController.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"
#include "support/fakes/FakeWiFiService.h"

#include <unicode/locid.h>

namespace {

using namespace pairingtests;
using platform::Value;
using testing_support::logged;

// The hub as the page sees it: what it was asked, in order, and a window for sheets.
class RecordingParent final : public MigrationPaneParent {
public:
    // The window is a real one and is ordered in at once, because show() makes the page's view its
    // content and the driver then reads and presses the controls there.
    RecordingParent() : window_(std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled)) {
        window_->makeKeyAndOrderFront();
    }
    // Pane ids are written as numbers, so the serving page shows up here as "pane 8" and a loss of
    // the framework as "crashed 8".
    void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) override { calls.add(fmt::format("pane {}", paneID)); }
    void proceedToNextPane() override { calls.add("proceedToNextPane"); }
    void autoPressedRightButton() override { calls.add("autoPressedRightButton"); }
    void autoPressedLeftButton() override { calls.add("autoPressedLeftButton"); }
    // Keeps the latest state beside the call record. Tests need to know whether Continue is on
    // now, and a recorded call would only tell that it was switched at some time.
    void enableRightButton(bool enabled) override {
        rightEnabled = enabled;
        calls.add(fmt::format("enableRightButton {}", enabled ? 1 : 0));
    }
    void reportMigrationCrashed(MigrationPaneID paneID) override { calls.add(fmt::format("crashed {}", paneID)); }
    // Zero means the daemon has no objection. A non-zero value comes back from the pre-flight
    // unchanged, as 10 does in the table of the first test.
    std::int64_t cannotStartMigrationError() const override { return cannotStart; }
    // Hands out a plain pointer. The parent keeps the ownership, so the pointer is good for as
    // long as the parent lives.
    platform::ui::Window* paneWindow() const override { return window_.get(); }
    platform::ui::Window& window() { return *window_; }

    testing_support::CallRecorder calls;
    std::int64_t cannotStart = 0;
    bool rightEnabled = false;

private:
    std::shared_ptr<platform::ui::Window> window_;
};

class ToAnotherKivoPaneTest : public ::testing::Test {
public:
    // ICU's default locale belongs to the whole process, so it is fixed here before a page formats
    // a passcode. "Cafe" is known to the fake but is not the current network, which lets a test
    // join it later as a change; "wl0" is the interface that join must name.
    ToAnotherKivoPaneTest() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
        wifi->setInterfaces({"wl0"});
        platform::wifi::WiFiNetwork cafe;
        cafe.ssidString = "Cafe";
        cafe.ssid = platform::Data(cafe.ssidString.begin(), cafe.ssidString.end());
        wifi->addNetwork(cafe);
    }
    // The page goes first and the queue is run afterwards, while the client, the parent and the
    // driver still exist: members are destroyed after this body has ended. Work that the page left
    // queued therefore still finds them.
    ~ToAnotherKivoPaneTest() override {
        page.reset();
        driver.runUntilIdle();
    }

    // The lambdas read client and configuredServer when they are called, whereas parent and wifi
    // are copied in here. A test that replaces the parent must therefore do so before this call. A
    // page made earlier is let go by the assignment.
    std::shared_ptr<ToAnotherKivoController> makePage() {
        ToAnotherKivoController::Environment environment;
        environment.makeSourceClient = [this] { return client; };
        environment.wifi = wifi;
        environment.computerName = [] { return std::string("Ada's Kivo"); };
        environment.startupVolumeIsConfiguredServer = [this] { return configuredServer; };
        page = ToAnotherKivoController::make(MigrationPaneCreation{parent, std::nullopt, false}, environment);
        return page;
    }
    // The page in the parent's window, as the hub shows it.
    void show() {
        // Uses the page that is already there, if any. A test that swaps the parent or the client
        // after a first show() has to reset the page, or it would show the old one again.
        if (!page) makePage();
        parent->window().setContentView(page->view());
        // Runs what showing the page has queued, so a test can check the results straight after
        // show().
        driver.runUntilIdle();
    }
    // Turns the callback into a return value. The mutex lets the code arrive on another thread
    // while the pump looks for it. Without an answer the result stays empty, which equals none of
    // the expected codes, so the comparison in the test fails.
    std::optional<std::uint64_t> preflight() {
        std::optional<std::uint64_t> answer;
        std::mutex mutex;
        page->getErrorForCanThisKivoBeAValidSource([&](std::uint64_t code) {
            std::lock_guard lock(mutex);
            answer = code;
        });
        testing_support::pumpUntil([&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        });
        return answer;
    }
    void pump() { driver.runUntilIdle(); }

    // Declared first and so destroyed last: the run loop behind it outlives the log, the fakes and
    // the page.
    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    platform::log::Capture log;
    std::shared_ptr<RecordingParent> parent = std::make_shared<RecordingParent>();
    std::shared_ptr<FakeSourceClient> client = std::make_shared<FakeSourceClient>();
    std::shared_ptr<fakes::FakeWiFiService> wifi = std::make_shared<fakes::FakeWiFiService>();
    bool configuredServer = false;
    std::shared_ptr<ToAnotherKivoController> page;
};

// The table also fixes the order of the checks. The second case has both a busy daemon and a
// configured server and must answer 10, not 1. Both of these answers come before the framework is
// asked. Once it is asked, reason 3 passes through as 3, while 5 and 0 both become 2.
TEST_F(ToAnotherKivoPaneTest, ThePreflightAnswersWhetherThisComputerCanServe) {
    struct Case {
        const char* label;
        std::int64_t cannotStart;
        bool configuredServer;
        bool validRecord;
        std::uint64_t reason;
        std::uint64_t expected;
        // Whether serviceRecord is expected among the client's calls, which shows how far the
        // pre-flight got before it answered.
        bool asksTheFramework;
    };
    const Case cases[] = {
        {"can serve", 0, false, true, 0, 0, true},
        {"the daemon is busy with an update", 10, true, true, 0, 10, false},
        {"a configured server", 0, true, true, 0, 1, false},
        {"a busy file provider", 0, false, false, 3, 3, true},
        {"no record for another reason", 0, false, false, 5, 2, true},
        {"no record without a reason", 0, false, false, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new client starts with an empty call record. With a shared one, the serviceRecord call
        // of the first case would still be found in the second, which expects none.
        client = std::make_shared<FakeSourceClient>();
        parent->cannotStart = c.cannotStart;
        configuredServer = c.configuredServer;
        client->validRecord = c.validRecord;
        client->reason = c.reason;
        makePage();
        EXPECT_EQ(preflight(), c.expected);
        EXPECT_EQ(client->calls.contains("serviceRecord"), c.asksTheFramework);
        // The line is expected exactly when the answer is 2. With reason 5 it ends in "reason: 5";
        // with reason 3, which has a code of its own, it must be absent.
        EXPECT_EQ(logged(log, fmt::format("Received unhandled unable to start reason: {}", c.reason)),
                  c.expected == 2);
        // Keeps the log check of a case to its own lines, whatever the order of the table.
        log.clear();
    }
}

// Trusting and moving on are two steps. Accepting alone leaves the page where it is; the paired
// report then makes it ask the hub to press Continue, and that press moves on. The recording
// parent does not pass the press back, so the test presses a second time itself.
TEST_F(ToAnotherKivoPaneTest, ThePasscodeIsTrustedAndThePairedReportMovesTheHubOn) {
    show();
    EXPECT_TRUE(client->calls.contains("startServing"));
    // [N] is logged when the client has no passcode yet as the page appears, and the server is
    // then started. The counterpart with [Y] is in the test of a passcode already known.
    EXPECT_TRUE(logged(log, "ToAnotherKivo: Passcode [N]"));
    EXPECT_TRUE(parent->calls.contains("pane 8"));
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceInstructions);
    EXPECT_FALSE(parent->rightEnabled);
    EXPECT_TRUE(page->showStatus());
    EXPECT_TRUE(page->gearShouldAnimate());
    EXPECT_EQ(driver.text(ToAnotherKivoController::kStatusIdentifier),
              PairingStrings::formatted("MIGRATION_PAIR_ADVERTISING", {"Ada's Kivo"}));
    EXPECT_EQ(driver.text(ToAnotherKivoController::kDescriptionIdentifier),
              PairingStrings::localized("SOURCE_AWAITING_SELECTION_DESCRIPTION"));

    // 42 needs four leading zeros to fill six digits, so the check of the text covers the padding
    // as well.
    client->setPasscode(42);
    pump();
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceTrust);
    EXPECT_EQ(driver.text(ToAnotherKivoController::kPasscodeIdentifier), "000042");
    EXPECT_TRUE(driver.isShown(ToAnotherKivoController::kPasscodeIdentifier));
    EXPECT_TRUE(parent->rightEnabled) << "Continue trusts the passcode";
    EXPECT_FALSE(page->showStatus());

    page->pressedRightButton();
    // One press gives one accept. The count is taken again after the second press, which must not
    // add another.
    EXPECT_EQ(client->calls.count("accept"), 1u);
    EXPECT_FALSE(parent->calls.contains("proceedToNextPane"));
    client->setPaired(true);
    pump();
    EXPECT_TRUE(logged(log, "ToAnotherKivo: Accepted"));
    EXPECT_TRUE(parent->calls.contains("autoPressedRightButton"));
    // The hub's Continue then reaches the page, which is paired: it moves on, without accepting again.
    page->pressedRightButton();
    EXPECT_TRUE(parent->calls.contains("proceedToNextPane"));
    EXPECT_EQ(client->calls.count("accept"), 1u);
    // Looking for "42" finds the padded form "000042" too, so neither way of writing the passcode
    // may get into the log.
    for (const auto& line : log.texts()) EXPECT_EQ(line.find("42"), std::string::npos) << line;
}

// Rejecting drops the passcode from the page but leaves the server running, so the other computer
// can ask again without a restart of the page.
TEST_F(ToAnotherKivoPaneTest, RejectGoesBackToTheInstructionsAndALaterPasscodeAsksAgain) {
    show();
    client->setPasscode(123456);
    pump();
    // Goes through the button on the page rather than a method of the controller, so the wiring of
    // the button is tested with it.
    ASSERT_TRUE(driver.press(ToAnotherKivoController::kRejectIdentifier));
    pump();
    EXPECT_TRUE(client->calls.contains("reject"));
    EXPECT_TRUE(logged(log, "The user rejected the passcode"));
    EXPECT_FALSE(page->passcode());
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceInstructions);
    EXPECT_FALSE(parent->rightEnabled);
    EXPECT_FALSE(client->calls.contains("stopServing")) << "the server keeps serving";

    client->setPasscode(std::nullopt);  // the framework clears it too: nothing changes
    pump();
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceInstructions);
    // The same page takes the new passcode after the rejection: 7 becomes "000007" and the trust
    // face returns.
    client->setPasscode(7);
    pump();
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceTrust);
    EXPECT_EQ(driver.text(ToAnotherKivoController::kPasscodeIdentifier), "000007");
    ASSERT_TRUE(driver.press(ToAnotherKivoController::kTrustIdentifier));
    EXPECT_TRUE(client->calls.contains("accept"));
}

TEST_F(ToAnotherKivoPaneTest, LeavingWhileAPasscodeShowsRejectsItBeforeTheServerStops) {
    show();
    client->setPasscode(654321);
    pump();
    // Called directly, as the hub would on leaving. No button has been pressed, so the reject that
    // follows is the page's own doing.
    page->exitingThisPane();
    EXPECT_TRUE(logged(log, "ToAnotherKivo: Aurorejecting and exiting"));
    // Compares the whole record, not single calls. The reject has to reach the client before the
    // server stops, and the equality also rules out an accept or a second stop.
    EXPECT_EQ(client->calls.lines(), (std::vector<std::string>{"startServing", "reject", "stopServing"}));
    EXPECT_FALSE(page->hasSourceClient());
    EXPECT_FALSE(page->gearShouldAnimate());
    // The fixture still holds the client after the page has let it go, so the paired report below
    // is really sent. With the observer gone it must not reach the parent.
    EXPECT_FALSE(client->observed());
    client->setPaired(true);
    pump();
    EXPECT_FALSE(parent->calls.contains("autoPressedRightButton")) << "nothing is followed after leaving";
}

// Reasons 1 and 2 have descriptions of their own; 9 is a reason without one and gets the generic
// text. Title and button are the same for the three.
TEST_F(ToAnotherKivoPaneTest, AServerThatDoesNotStartShowsItsAlertWhoseButtonGoesBack) {
    struct Case {
        std::uint64_t reason;
        const char* description;
    };
    for (const Case& c : {Case{1, "MIGRATION_STARTUP_FAIL_DESC_ENGINE_STATE_NOT_IDLE"},
                          Case{2, "MIGRATION_STARTUP_FAIL_DESC_AUTOLOADER_SERVER_NOT_NIL"},
                          Case{9, "MIGRATION_STARTUP_FAIL_DESC_GENERIC"}}) {
        SCOPED_TRACE(c.reason);
        // The page has to go before the parent and the client are replaced, since show() would
        // otherwise reuse the one built on the old pair.
        page.reset();
        parent = std::make_shared<RecordingParent>();
        client = std::make_shared<FakeSourceClient>();
        // Set before show(), because the attempt to start is made when the page appears.
        client->startServes = false;
        client->reason = c.reason;
        show();
        EXPECT_TRUE(logged(log, fmt::format("Alert: Cannot start source server: error [{}]", c.reason)));
        // Holding the alert here keeps it alive while its own button is clicked and the page
        // reacts to the end of it.
        auto alert = page->serverFailureAlert();
        ASSERT_TRUE(alert && alert->isShown());
        EXPECT_EQ(alert->messageText(), PairingStrings::localized("MIGRATION_STARTUP_FAIL_TITLE"));
        EXPECT_EQ(alert->informativeText(), PairingStrings::localized(c.description));
        EXPECT_EQ(alert->buttons().at(0)->title.get(), PairingStrings::localized("GO_BACK_BUTTON"));
        alert->buttons().at(0)->performClick();
        pump();
        EXPECT_TRUE(logged(log, "ToAnotherKivo: Left Button pressed [Auto]"));
        EXPECT_EQ(parent->calls.count("autoPressedLeftButton"), 1u);
        // The line about the left button reads the same for each reason, so one left from an
        // earlier case would satisfy the next check.
        log.clear();
    }
}

// An alert can end by its button or because another takes its place. The first way goes back; the
// second is only logged as dismissed and must leave the parent alone.
TEST_F(ToAnotherKivoPaneTest, ASecondServerAlertReplacesTheFirstWithoutGoingBack) {
    client->startServes = false;
    show();
    // Keeping the first alert alive makes the comparison below sound: a new alert cannot be given
    // the address of one that still exists.
    auto first = page->serverFailureAlert();
    ASSERT_TRUE(first && first->isShown());
    page->showServerAlert();
    pump();
    EXPECT_TRUE(logged(log, "ToAnotherKivo: Alert dismissed [Server]"));
    EXPECT_FALSE(first->isShown());
    ASSERT_TRUE(page->serverFailureAlert() && page->serverFailureAlert()->isShown());
    EXPECT_NE(page->serverFailureAlert(), first);
    EXPECT_FALSE(parent->calls.contains("autoPressedLeftButton"));
}

TEST_F(ToAnotherKivoPaneTest, TheFrameworksLossIsTheHubsCrashHandlingNotTheAlert) {
    show();
    client->crash();
    pump();
    EXPECT_EQ(parent->calls.count("crashed 8"), 1u);

    // A framework gone before the start answered: no alert on top of the crash handling.
    page.reset();
    parent = std::make_shared<RecordingParent>();
    client = std::make_shared<FakeSourceClient>();
    client->startServes = false;
    // The client is lost before the page exists and its start fails too. The loss takes
    // precedence, so no alert may appear.
    client->crash();
    show();
    EXPECT_FALSE(page->serverFailureAlert());
}

TEST_F(ToAnotherKivoPaneTest, TheWiFiNameShowsOnlyAfterTheNetworkChangesWhileThePageObserves) {
    // Set before the page appears, so "Home" is the network it starts from and not a change.
    wifi->setCurrentNetwork("Home");
    show();
    EXPECT_FALSE(driver.isShown(ToAnotherKivoController::kWiFiIdentifier)) << "the network this computer is already on";
    platform::wifi::JoinRequest request;
    request.network.ssidString = "Cafe";
    // join returns an error or nothing, so a false value means that it succeeded.
    ASSERT_FALSE(wifi->join("wl0", request));
    // Waits for the name itself, because the change may be reported some time after join has
    // returned.
    testing_support::pumpUntil([&] { return page->currentWirelessNetworkName() == "Cafe"; });
    EXPECT_TRUE(driver.isShown(ToAnotherKivoController::kWiFiIdentifier));
    EXPECT_EQ(driver.text(ToAnotherKivoController::kWiFiIdentifier),
              PairingStrings::formatted("SOURCE_WIFI_NETWORK", {"Cafe"}));
    EXPECT_TRUE(logged(log, "ToAnotherKivo: WiFi [1]"));

    page->exitingThisPane();
    wifi->setCurrentNetwork("Home");
    ASSERT_FALSE(wifi->join("wl0", request));
    pump();
    EXPECT_EQ(page->currentWirelessNetworkName(), "Cafe") << "no longer followed after leaving";
}

TEST_F(ToAnotherKivoPaneTest, MonitoringThatCannotStartIsLoggedAndThePageGoesOn) {
    wifi->setMonitoringFails(true);
    show();
    bool found = false;
    // rfind with position 0 can match only at the start of the line. What follows the colon is
    // left open, so the wording of the error is free to change.
    for (const auto& line : log.texts()) found = found || line.rfind("Unable to monitor for Wi-Fi SSID changes: ", 0) == 0;
    EXPECT_TRUE(found);
    EXPECT_TRUE(client->calls.contains("startServing"));
}

TEST_F(ToAnotherKivoPaneTest, AContinuityServerShowsItsOwnInstructionsAndStatus) {
    // Set before the page is made, which then picks both the other instructions face and the other
    // status text.
    client->sharedSecret = true;
    show();
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceInstructionsRelayon);
    EXPECT_EQ(page->statusText(), PairingStrings::formatted("MIGRATION_PAIR_RELAYONWAIT",
                                                            {PairingStrings::localized("SOURCE_RELAYON_PEER")}));
}

TEST_F(ToAnotherKivoPaneTest, APasscodeAlreadyKnownShowsTheTrustFaceAtOnce) {
    // The passcode is there before the page is. The page takes it over from the client and does
    // not start the server, where the other tests see startServing on showing.
    client->setPasscode(99);
    show();
    EXPECT_TRUE(logged(log, "ToAnotherKivo: Passcode [Y]"));
    EXPECT_FALSE(client->calls.contains("startServing"));
    EXPECT_EQ(page->selectedTabIdentifier(), ToAnotherKivoController::kFaceTrust);
    EXPECT_EQ(driver.text(ToAnotherKivoController::kPasscodeIdentifier), "000099");
}

TEST_F(ToAnotherKivoPaneTest, PasscodesAreSixDigitsInTheLocalesDigits) {
    EXPECT_EQ(ToAnotherKivoController::localizedPasscode(42), "000042");
    EXPECT_EQ(ToAnotherKivoController::localizedPasscode(123456), "123456");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ar_EG"), status);
    // U+0660, U+0664 and U+0662 are the Arabic-Indic zero, four and two, so this reads 000042. The
    // zeros of the padding are in the locale's digits as well, and the width is six digits, not
    // six bytes: each takes two in UTF-8.
    EXPECT_EQ(ToAnotherKivoController::localizedPasscode(42), "\u0660\u0660\u0660\u0660\u0664\u0662");
    // The default locale is process-wide and would stay Arabic for later tests. The check above is
    // an EXPECT, so this line is reached even when it fails.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

TEST_F(ToAnotherKivoPaneTest, EveryControlOfThePageHasAnAccessibleName) {
    show();
    // A passcode brings up the face with Trust and Reject, two of the controls looked at below.
    client->setPasscode(5);
    pump();
    EXPECT_TRUE(driver.exists("000005")) << "the passcode is read as its digits";
    for (const char* identifier : {ToAnotherKivoController::kGearIdentifier,
                                   ToAnotherKivoController::kTrustIdentifier, ToAnotherKivoController::kRejectIdentifier}) {
        auto* view = driver.findOrNull(identifier);
        ASSERT_TRUE(view) << identifier;
        // A label of its own is enough, and so is the visible title of a button. A view that is
        // not a button needs the label.
        const bool named = !view->accessibilityLabel.get().empty() ||
                           (dynamic_cast<platform::ui::Button*>(view) &&
                            !dynamic_cast<platform::ui::Button*>(view)->title.get().empty());
        EXPECT_TRUE(named) << identifier;
    }
}

// Through the hub: pane 8 entered after the pre-flight, trusted, then the progress pane.
class ServingThroughTheHubTest : public hubtests::WelcomeControllerTest {
public:
    ServingThroughTheHubTest() {
        registry = std::make_shared<MigrationPaneRegistry>();
        for (MigrationPaneID id = MigrationPaneChooseSystem; id <= MigrationPaneRestart; ++id) {
            if (id == MigrationPaneToAnotherKivo) continue;
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<hubtests::TestPane>(id, scripts[id], paneCalls, creation);
            });
        }
        registry->registerFactory(MigrationPaneToAnotherKivo, [this](const MigrationPaneCreation& creation) {
            ToAnotherKivoController::Environment environment;
            // The pre-flight and the page get the same client, so one call record shows both what
            // was asked before the pane was entered and what was done on it.
            environment.makeSourceClient = [this] { return client; };
            environment.computerName = [] { return std::string("Ada's Kivo"); };
            return ToAnotherKivoController::make(creation, environment);
        });
        // Set in the constructor, so the registry is in place before the body of a test makes the
        // hub take its first step.
        deps.panes = registry;
    }
    std::shared_ptr<FakeSourceClient> client = std::make_shared<FakeSourceClient>();
};

TEST_F(ServingThroughTheHubTest, TheChoiceOnTheFirstPaneLeadsThroughTrustToTheProgressPane) {
    reach(MigrationPaneWelcome);
    hub->pressedSomeRadioButton(WelcomeChoice::ToAnotherKivo);
    pressNext();
    // The hub enters the pane only after the pre-flight has answered, so the test pumps until it
    // is there instead of checking right after the press.
    testing_support::pumpUntil([&] { return hub->currentPaneID() == MigrationPaneToAnotherKivo; });
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneToAnotherKivo);
    EXPECT_TRUE(client->calls.contains("serviceRecord"));
    EXPECT_TRUE(client->calls.contains("startServing"));
    EXPECT_FALSE(host->buttons.nextEnabled);

    client->setPasscode(314159);
    pump();
    EXPECT_TRUE(host->buttons.nextEnabled);
    pressNext();
    EXPECT_TRUE(client->calls.contains("accept"));
    // No further press of Next follows. The paired report alone takes the real hub on, through the
    // automatic press that the recording parent above only notes.
    client->setPaired(true);
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneProgress);
    // The progress pane is a scripted one, and its making is recorded under its number.
    EXPECT_TRUE(paneCalls.contains("make 5"));
}

TEST_F(ServingThroughTheHubTest, BackFromTheServingPaneStopsTheServer) {
    reach(MigrationPaneWelcome);
    hub->pressedSomeRadioButton(WelcomeChoice::ToAnotherKivo);
    pressNext();
    testing_support::pumpUntil([&] { return hub->currentPaneID() == MigrationPaneToAnotherKivo; });
    // No passcode has arrived here, so going back has nothing to reject and only has to stop the
    // server.
    pressBack();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
    EXPECT_TRUE(client->calls.contains("stopServing"));
}

}  // namespace
