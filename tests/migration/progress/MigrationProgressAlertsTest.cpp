// The progress view's alerts and connection status: the source-disappeared
// alert owed while the pane is hidden, the reconnect alert replacing it
// while the request runs, the two hand-offs, the manual access point alert
// with the network's name and password (never logged), and the connection
// type keeping its last text.

#include "ProgressPaneFixture.h"

#include "migration/progress/MigrationProgressViewController.h"
#include "migration/progress/ProgressStrings.h"
#include "platform/migration/MigrationStates.h"
#include "platform/services/migration/MigrationStateStore.h"
#include "platform/ui/Alert.h"

namespace {

using namespace progresstests;
using namespace std::chrono_literals;
using platform::Value;
using S = ProgressStrings;

// A text unlikely to turn up in a log line by chance, so that finding it there can only mean the
// password was written out.
constexpr const char* kPassword = "direct-link-pass-42";

class MigrationProgressAlertsTest : public ProgressPaneTest {
public:
    // Call serve() first, as the tests here do. The handlers are set before the view is shown, and
    // viewDidAppear is left to the test on purpose: until it is called the view counts as hidden,
    // and alerts are owed and not shown.
    std::shared_ptr<MigrationProgressViewController> load() {
        auto view = MigrationProgressViewController::initAsToAnotherKivo(false, environment());
        view->setEditWifiHandler([this] { handled.push_back("edit"); });
        view->setCancelHandler([this] { handled.push_back("cancel"); });
        hub->show(view->sharedView());
        driver.runUntilIdle();
        return view;
    }
    // Reads the sheet through the window and not through the view, so a test can tell an alert
    // that merely exists from one that is attached. Without a sheet the answer is an empty string.
    std::string sheetTitle() {
        auto* sheet = hub->window->attachedSheet();
        return sheet ? sheet->accessibilityLabel.get() : std::string();
    }
    // Both handlers write here in the order they run, so comparing the whole list also shows that
    // a button did not run the other handler.
    std::vector<std::string> handled;
};

TEST_F(MigrationProgressAlertsTest, TheSourceDisappearingIsOwedWhileHiddenAndReplacedByTheReconnectAlert) {
    serve();
    auto view = load();
    // State 2 is the one that raises the alert for a vanished source. The mark read by
    // currentlyDisconnected is set at once, while the alert itself waits for the pane.
    view->engineStateChanged(2);
    driver.runUntilIdle();
    EXPECT_FALSE(view->systemDisappearanceAlert()) << "not displayed yet: owed";
    EXPECT_TRUE(view->currentlyDisconnected());
    // The owed alert is opened within this call; no run of the driver is needed before it can be
    // read.
    view->viewDidAppear();
    ASSERT_TRUE(view->systemDisappearanceAlert());
    EXPECT_EQ(view->systemDisappearanceAlert()->messageText(), S::localized("MIGRATION_PROGRESS_RECONNECT_SYSTEM_KIVO_TITLE"));
    EXPECT_EQ(view->currentConnectionType(), S::localized("RECOMMENDATION_FAMILY_NONE"));

    // A reconnect request while the request state is 0 or 1 replaces it.
    view->reconnecting(true);
    driver.runUntilIdle();
    EXPECT_FALSE(view->systemDisappearanceAlert());
    ASSERT_TRUE(view->reconnectAlert());
    EXPECT_EQ(view->reconnectAlert()->messageText(), S::localized("MIGRATION_PROGRESS_RECONNECT_GENERIC_TITLE"))
        << "no source known: the generic texts";
    // Pressing the button closes the alert and runs the cancel handler once. It does not leave the
    // view, so the next part goes on with the same one.
    EXPECT_TRUE(driver.press(S::localized("CANCEL_TRANSFER")));
    EXPECT_EQ(handled, (std::vector<std::string>{"cancel"}));
    EXPECT_FALSE(view->reconnectAlert());

    // Edit Wi-Fi closes the alert, clears the owed mark and runs the handler.
    view->engineStateChanged(2);
    // The pane has appeared by now, so the same state change opens the alert directly instead of
    // owing it.
    driver.runUntilIdle();
    ASSERT_TRUE(view->systemDisappearanceAlert());
    EXPECT_TRUE(driver.press(S::localized("EDIT_WIFI_RECONNECT")));
    EXPECT_FALSE(view->currentlyDisconnected());
    EXPECT_EQ(handled, (std::vector<std::string>{"cancel", "edit"}));

    // Any other engine state closes an open alert; a new request clears the mark.
    view->engineStateChanged(2);
    driver.runUntilIdle();
    view->engineStateChanged(1);
    driver.runUntilIdle();
    EXPECT_FALSE(view->systemDisappearanceAlert());
    // The alert and the mark are separate. State 1 closes the alert but leaves the mark set; the
    // Edit Wi-Fi button above or a new request below clears it.
    EXPECT_TRUE(view->currentlyDisconnected());
    view->engineStartedWithRequestUUID("", 2);
    driver.runUntilIdle();
    EXPECT_FALSE(view->currentlyDisconnected());
}

TEST_F(MigrationProgressAlertsTest, AReconnectToldBeforeThePaneIsShownIsOwedUntilItIs) {
    serve();
    auto view = load();
    view->reconnecting(true);
    driver.runUntilIdle();
    EXPECT_FALSE(view->reconnectAlert()) << "nowhere to show it yet";
    view->viewDidAppear();
    driver.runUntilIdle();
    ASSERT_TRUE(view->reconnectAlert());
    EXPECT_TRUE(view->reconnectAlert()->isShown());
    // Three things are told apart here: the alert exists, it says it is shown, and it is the sheet
    // attached to the hub's window.
    EXPECT_EQ(sheetTitle(), view->reconnectAlert()->messageText());

    // A source back before the pane shows owes nothing.
    view->reconnecting(false);
    // This closes the alert opened above, so the second half starts with nothing open and nothing
    // owed.
    driver.runUntilIdle();
    EXPECT_FALSE(view->reconnectAlert());
    view->viewDidDisappear();
    // Both messages are sent while the pane is hidden and before the driver runs. The second has
    // to take back what the first owed, or viewDidAppear would open an alert for a source that is
    // already back.
    view->reconnecting(true);
    view->reconnecting(false);
    driver.runUntilIdle();
    view->viewDidAppear();
    driver.runUntilIdle();
    EXPECT_FALSE(view->reconnectAlert());
}

TEST_F(MigrationProgressAlertsTest, AReconnectRequestAfterTheRequestEndedLeavesTheAlertAsItIs) {
    // The finished request is saved before serve(), so that the view finds it when it loads and
    // its request state becomes 4.
    platform::services::migration::MigrationEngineRecord record;
    record.engineState = platform::migration::MigrationEngineState::Completed;
    record.request = Value::dictionary({{"Source", kSource}});
    ASSERT_TRUE(platform::services::migration::MigrationStateStore::save(record));
    serve();
    auto view = load();
    // Waits for the state and the source together: the state decides whether a reconnect may
    // replace the alert, and the log line and the recommendation checked below need the source.
    ASSERT_TRUE(pumpUntil([&] { return view->requestState() == 4 && view->sourceSystem(); }));
    view->viewDidAppear();
    view->engineStateChanged(2);
    driver.runUntilIdle();
    ASSERT_TRUE(view->systemDisappearanceAlert());
    // The request state is 4, neither 0 nor 1, so this reconnect is logged but opens nothing and
    // leaves the first alert in place.
    view->reconnecting(true);
    driver.runUntilIdle();
    EXPECT_TRUE(view->systemDisappearanceAlert());
    EXPECT_FALSE(view->reconnectAlert());
    EXPECT_TRUE(mentioned("Progress Pane: Displaying alert for reconnecting with Source"));
    EXPECT_TRUE(view->showNetworkRecommendation()) << "a computer of this system's kind on the network";
}

TEST_F(MigrationProgressAlertsTest, TheManualAccessPointAlertShowsTheNetworkAndItsPasswordUntilTheSwitchEnds) {
    serve();
    auto view = load();
    view->viewDidAppear();
    const platform::Secret password(kPassword);
    // The same call is made again after the switch below. Here no switch has been announced, so
    // the network and password alone must not open an alert.
    view->wirelessAccessPointCreated("Ada-Direct", password);
    driver.runUntilIdle();
    EXPECT_FALSE(view->manualSoftAPAlert()) << "an automatic switch needs no one";

    // With both flags true the next access point is one the person has to join by hand, and the
    // connection text changes to switching meanwhile.
    view->attemptingWirelessNetworkSwitch(true, true);
    driver.runUntilIdle();
    EXPECT_EQ(view->currentConnectionType(), S::localized("CONNECTION_TYPE_SWITCHING"));
    EXPECT_FALSE(view->shouldShowWirelessNetworkName());
    view->wirelessAccessPointCreated("Ada-Direct", password);
    driver.runUntilIdle();
    ASSERT_TRUE(view->manualSoftAPAlert());
    // The alert has to show the password in plain text, because the person types it in; the log
    // check at the end covers the other side of that.
    EXPECT_EQ(view->manualSoftAPAlert()->informativeText(),
              S::formatted("MIGRATION_PROGRES_MANUAL_SOFT_AP_MESSAGE", {"Ada-Direct", kPassword}));
    view->attemptingWirelessNetworkSwitch(false, false);
    driver.runUntilIdle();
    EXPECT_FALSE(view->manualSoftAPAlert()) << "the switch ended";

    // The alert has three ways to close: the switch ends, the source joins, or the person
    // dismisses it. The switch is announced anew before each further round, so a round does not
    // lean on what the last one left.
    view->attemptingWirelessNetworkSwitch(true, true);
    view->wirelessAccessPointCreated("Ada-Direct", password);
    driver.runUntilIdle();
    ASSERT_TRUE(view->manualSoftAPAlert());
    view->sourceKivoInterfaceTypeChanged("Direct", 64, 4);
    driver.runUntilIdle();
    EXPECT_FALSE(view->manualSoftAPAlert()) << "the source joined the access point";

    view->attemptingWirelessNetworkSwitch(true, true);
    view->wirelessAccessPointCreated("Ada-Direct", password);
    driver.runUntilIdle();
    EXPECT_TRUE(driver.press(S::localized("NOT_NOW_BUTTON")));
    EXPECT_FALSE(view->manualSoftAPAlert());
    // The scan comes last so that it covers the lines of all the rounds above, and a failure
    // prints the line that held the password.
    for (const auto& line : log.texts()) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
}

TEST_F(MigrationProgressAlertsTest, TheConnectionTypeKeepsItsLastTextWhileNoMethodIsInUse) {
    serve();
    auto view = load();
    EXPECT_EQ(view->currentConnectionType(), S::localized("RECOMMENDATION_FAMILY_NONE"));
    // The switch sets a text that differs from the starting one. Only then can the check after the
    // switch tell a kept text from a fallback to the starting one.
    view->attemptingWirelessNetworkSwitch(true, false);
    driver.runUntilIdle();
    EXPECT_EQ(view->currentConnectionType(), S::localized("CONNECTION_TYPE_SWITCHING"));
    view->attemptingWirelessNetworkSwitch(false, false);
    driver.runUntilIdle();
    EXPECT_EQ(view->currentConnectionType(), S::localized("CONNECTION_TYPE_SWITCHING"))
        << "method 0 keeps the last text rather than falling back";
    EXPECT_EQ(view->currentWirelessNetworkNameString(), "(HomeNet)");
}

}  // namespace
