// The pairing page (migration pane 3) inside the hub's test host, over a
// fake pairing client: the code split in two halves, the failures that end
// in an alert whose button takes the hub back, a paired source the scanner
// does not know, the instructions naming the running system, a second
// appearance that stops and drops the first pairing, and the code never in
// a log line.

#include "PairingFakes.h"

#include "migration/hub/HubFixture.h"
#include "migration/pairing/PairingController.h"
#include "migration/pairing/PairingStrings.h"
#include "platform/migration/MigrationPairingBusNames.h"
#include "platform/build/BuildInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "support/LogChecks.h"

#include <filesystem>

namespace {

using namespace hubtests;
using namespace pairingtests;
using platform::Value;
using testing_support::logged;

// One space between the halves, so the page shows "482" and "913"; the log check and the
// accessibility test look for those same digits.
constexpr const char* kCode = "482 913";
// The lookup in the fixture returns this value for its ID, and its description is the text
// expected in the customise pane's "make 4" call.
const Value kMargaretsPC = Value::dictionary({{"ID", "Margaret's PC"}, {"Name", "Margaret's PC"}, {"Kind", 11}});

class PairingPaneTest : public WelcomeControllerTest {
public:
    // Builds a registry in which the pairing pane is the real controller and the other panes are
    // TestPanes that record into paneCalls. The factories capture this fixture and read its
    // members when a pane is made, not now, so a test may still change its scripts before it
    // reaches a pane.
    PairingPaneTest() {
        // The hub's registry again, with the real pairing page.
        registry = std::make_shared<MigrationPaneRegistry>();
        // The restart pane is included, as the bound is <=. Pairing is skipped because it gets its
        // own factory below.
        for (MigrationPaneID id = MigrationPaneChooseSystem; id <= MigrationPaneRestart; ++id) {
            if (id == MigrationPanePairing) continue;
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<TestPane>(id, scripts[id], paneCalls, creation);
            });
        }
        registry->registerFactory(MigrationPanePairing, [this](const MigrationPaneCreation& creation) {
            PairingController::Environment environment;
            // PairingClients numbers its clients from 1 in the order they are made, which is where
            // "client 1 start" in the tests comes from.
            environment.makePairingClient = [this](auto listener) { return clients.make(std::move(listener)); };
            // Knows a single identifier. Any other gives nullopt, which the page treats as a
            // failed pairing.
            environment.systemWithIdentifier = [this](const std::string& id) -> std::optional<Value> {
                if (id == "Margaret's PC") return kMargaretsPC;
                return std::nullopt;
            };
            return PairingController::make(creation, environment);
        });
        deps.panes = registry;
    }

    // Expects exactly one client, so a test that comes here again must call clients.reset() first.
    // The page member is replaced on each call and then points at the new hub's controller.
    void reachPairing() {
        reach(MigrationPanePairing);
        page = std::dynamic_pointer_cast<PairingController>(hub->controllerForPane(MigrationPanePairing));
        ASSERT_TRUE(page);
        ASSERT_EQ(clients.made.size(), 1u) << "the page starts pairing when it appears";
    }
    // The framework's events, as the client's queue delivers them.
    void started(const std::string& code) {
        // last() locks a weak pointer and gives null once the page's listener is gone, so these
        // helpers need a page that is still pairing. The pump lets the page act on the event
        // before the test looks at it.
        clients.last()->pairingStartedWithCode(code);
        pump();
    }
    void failed(std::int64_t code) {
        clients.last()->pairingFailedWithError(platform::Error(platform::migration::kPairingErrorDomain, code));
        pump();
    }
    void completed(const std::string& identifier) {
        clients.last()->pairingCompletedWithSystem(identifier);
        pump();
    }
    // Before any failure there is no alert object, and that too reads as not shown.
    bool alertShown() const { return page->shownAlert() && page->shownAlert()->isShown(); }
    void dismissAlert() {
        ASSERT_TRUE(alertShown());
        page->shownAlert()->buttons().at(0)->performClick();
        pump();
    }

    PairingClients clients;
    std::shared_ptr<PairingController> page;
};

// Follows the busy state through the pairing: busy while waiting for a code, idle while the code
// is on show, and busy again once the other computer has begun.
TEST_F(PairingPaneTest, TheCodeShowsInTwoHalvesWhileThePCConfirms) {
    reachPairing();
    EXPECT_TRUE(clients.calls.contains("client 1 start"));
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(driver.isShown(PairingController::kFirstHalfIdentifier));
    EXPECT_FALSE(host->buttons.nextEnabled) << "Continue waits for the pairing";

    started(kCode);
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(driver.text(PairingController::kFirstHalfIdentifier), "482");
    EXPECT_EQ(driver.text(PairingController::kSecondHalfIdentifier), "913");
    EXPECT_TRUE(driver.isShown(PairingController::kSecondHalfIdentifier));
    EXPECT_TRUE(logged(log, "Pairing: Code displayed"));

    clients.last()->pairingInProgressWithSystem();
    pump();
    EXPECT_TRUE(page->isBusy());
    // Each half is searched for by itself, so a line with the code joined, spaced or cut in two
    // would fail alike.
    for (const auto& line : log.texts()) {
        EXPECT_EQ(line.find("482"), std::string::npos) << line;
        EXPECT_EQ(line.find("913"), std::string::npos) << line;
    }
}

TEST_F(PairingPaneTest, ACodeThatDoesNotSplitInTwoIsAFailureWithTheAlert) {
    struct Case {
        const char* code;
        std::size_t parts;
    };
    // The code is split at each single space. "482913" stays one part, and the double space in
    // "482  913" leaves an empty middle part, which counts and makes three.
    for (const Case& c : {Case{"482913", 1}, Case{"48 29 13", 3}, Case{"482  913", 3}}) {
        SCOPED_TRACE(c.code);
        reachPairing();
        started(c.code);
        EXPECT_TRUE(logged(log, fmt::format("Pairing: Error [Code parts: {} != 2]", c.parts)));
        EXPECT_TRUE(alertShown());
        EXPECT_EQ(page->shownAlert()->messageText(), PairingStrings::localized("PAIRING_ERROR_ALERT_TITLE"));
        // No part of a malformed code may show, even when its first part looks like a proper half,
        // as in "482  913".
        EXPECT_FALSE(driver.isShown(PairingController::kFirstHalfIdentifier));
        dismissAlert();
        EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome) << "the alert's button takes the hub back";
        EXPECT_TRUE(clients.calls.contains("client 1 stop"));
        // Each pass needs a new hub. The clients are cleared after the teardown, so calls it
        // records do not leak into the next pass and numbering starts at 1 again; the log is
        // cleared so an old message cannot satisfy the next check.
        hub->tearDown();
        hub.reset();
        clients.reset();
        log.clear();
    }
}

TEST_F(PairingPaneTest, FailuresZeroHundredAndThreeHundredShowTheAlertOthersOnlyLog) {
    struct Case {
        std::int64_t code;
        bool alert;
    };
    // Codes 0, 100 and 300 raise the alert, while 200 and 7 stand for the rest, which are logged
    // and leave the page where it is.
    for (const Case& c : {Case{0, true}, Case{100, true}, Case{300, true}, Case{200, false}, Case{7, false}}) {
        SCOPED_TRACE(c.code);
        reachPairing();
        started(kCode);
        failed(c.code);
        // The page stops being busy after a failure of either kind, with or without the alert.
        EXPECT_FALSE(page->isBusy());
        EXPECT_EQ(alertShown(), c.alert);
        EXPECT_TRUE(logged(log, fmt::format("Pairing failed: <Error domain: {}, code {}>",
                                            platform::migration::kPairingErrorDomain, c.code)));
        if (c.alert) {
            dismissAlert();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
        } else {
            EXPECT_EQ(hub->currentPaneID(), MigrationPanePairing) << "the page stays until Back";
        }
        hub->tearDown();
        hub.reset();
        clients.reset();
        log.clear();
    }
}

TEST_F(PairingPaneTest, APairedSourceMovesTheHubOnAndAnUnknownOneFails) {
    reachPairing();
    started(kCode);
    completed("Margaret's PC");
    EXPECT_TRUE(logged(log, "Pairing completed with system Margaret's PC"));
    // The page keeps the whole value the lookup returned, not just the identifier the client sent.
    EXPECT_EQ(page->pairedSystem(), kMargaretsPC);
    EXPECT_TRUE(paneCalls.contains("make 4 " + kMargaretsPC.description()))
        << "the customise pane is made for the paired source";
    EXPECT_FALSE(alertShown());

    hub->tearDown();
    hub.reset();
    // The second half starts from a new hub, and reachPairing would fail if the first client were
    // still listed.
    clients.reset();
    reachPairing();
    started(kCode);
    completed("Someone else's PC");
    EXPECT_FALSE(page->pairedSystem());
    EXPECT_FALSE(paneCalls.contains("make 4")) << "no customise pane without a source";
    ASSERT_TRUE(alertShown()) << "a source the scanner does not know is a failure of code 0";
    dismissAlert();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
}

// Leaving by Back needs no alert: the client is stopped, the hub returns to the welcome pane and
// the host is asked to release its power assertions.
TEST_F(PairingPaneTest, BackStopsThePairingBeforeTheHubLeaves) {
    reachPairing();
    started(kCode);
    pressBack();
    EXPECT_TRUE(logged(log, "Calling pairing client to stop pairing"));
    EXPECT_TRUE(clients.calls.contains("client 1 stop"));
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
    EXPECT_TRUE(host->calls.contains("releasePowerAssertions"));
}

TEST_F(PairingPaneTest, ShowingThePageAgainEndsTheFirstPairingAndDropsItsEvents) {
    reachPairing();
    started(kCode);
    // The page leaves its window and comes back (the hub's page rebuilt).
    host->window()->setContentView(std::make_shared<platform::ui::View>());
    host->secondPartyHasNewTemplate();
    pump();
    ASSERT_EQ(clients.made.size(), 2u);
    // The full list is compared, so the order is fixed: the old client is stopped and torn down
    // before the new one starts, and no other call is made in between.
    EXPECT_EQ(clients.calls.lines(),
              (std::vector<std::string>{"client 1 start", "client 1 stop", "client 1 tearDown", "client 2 start"}));
    // The code shown for client 1 does not carry over to the second pairing.
    EXPECT_TRUE(page->isBusy()) << "the new pairing waits for its own code";

    // The old client holds the page's listener weakly: its late events, if any, change nothing.
    if (auto stale = clients.made.front()->listener()) {
        // Both events are chosen to have an effect if they got through: the lookup knows this
        // identifier, and code 100 raises the alert. If the listener is already gone there is
        // nothing to send, and the checks below must hold just the same.
        stale->pairingCompletedWithSystem("Margaret's PC");
        stale->pairingFailedWithError(platform::Error(platform::migration::kPairingErrorDomain, 100));
    }
    pump();
    EXPECT_FALSE(page->pairedSystem()) << "the old pairing's events go nowhere";
    EXPECT_FALSE(alertShown());
    EXPECT_EQ(hub->currentPaneID(), MigrationPanePairing);
}

TEST_F(PairingPaneTest, TheInstructionsNameTheRunningSystem) {
    struct Case {
        const char* label;
        std::optional<Value> versionFile;
        std::string expected;
    };
    const std::string defaultName = PairingStrings::localized("DEFAULT_PRODUCT_VERSION_DESCRIPTION");
    // An empty version selects the text without a version, just as a missing file does. A missing
    // name is replaced by the default one and keeps its version, here 15.1.
    const std::vector<Case> cases{
        {"name and version", Value::dictionary({{"ProductName", "Arvenel OS"}, {"ProductVersion", "15.0"}}),
         PairingStrings::formatted("PAIRING_INSTRUCTIONS_WITH_VERSION", {"Arvenel OS", "15.0"})},
        {"an empty version", Value::dictionary({{"ProductName", "Arvenel OS"}, {"ProductVersion", ""}}),
         PairingStrings::formatted("PAIRING_INSTRUCTIONS_NO_VERSION", {"Arvenel OS"})},
        {"no name", Value::dictionary({{"ProductVersion", "15.1"}}),
         PairingStrings::formatted("PAIRING_INSTRUCTIONS_WITH_VERSION", {defaultName, "15.1"})},
        {"no file", std::nullopt, PairingStrings::formatted("PAIRING_INSTRUCTIONS_NO_VERSION", {defaultName})},
    };
    // The page is reached once for all cases, so instructionsText() has to read the version file
    // anew on each call.
    reachPairing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the file of the case before, without which "no file" would still find version
        // 15.1. Removing a path that does not exist is no error.
        std::filesystem::remove(platform::BuildInfo::systemVersionFilePath());
        if (c.versionFile) root.write("/etc/arvenel/system-version.plist", platform::plist::serialize(*c.versionFile));
        EXPECT_EQ(page->instructionsText(), c.expected);
    }
    // "%@" marks a place to fill in, so none may be left once both arguments are given.
    EXPECT_EQ(PairingStrings::formatted("PAIRING_INSTRUCTIONS_WITH_VERSION", {"A", "1"}).find("%@"), std::string::npos);
}

TEST_F(PairingPaneTest, TheFirstHalfStaysAtTheLeftInARightToLeftLanguage) {
    // Set before the page is made, so the page is built under the right-to-left direction from the
    // start.
    driver.app().layoutDirection.set(platform::ui::LayoutDirection::RightToLeft);
    reachPairing();
    started(kCode);
    // The test compares frames, so the layout is brought up to date before they are read.
    host->window()->contentView()->layoutSubtreeIfNeeded();
    auto* first = driver.find(PairingController::kFirstHalfIdentifier);
    auto* second = driver.find(PairingController::kSecondHalfIdentifier);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->frame().origin.x, second->frame().origin.x);
    // Put back so that the direction does not stay changed on the application object.
    driver.app().layoutDirection.set(platform::ui::LayoutDirection::LeftToRight);
}

TEST_F(PairingPaneTest, EveryControlOfThePageHasAnAccessibleName) {
    reachPairing();
    started(kCode);
    for (const char* identifier : {PairingController::kCodeIdentifier, PairingController::kBusyIdentifier}) {
        // findOrNull lets a missing control fail with its identifier in the message.
        auto* view = driver.findOrNull(identifier);
        ASSERT_TRUE(view) << identifier;
        EXPECT_FALSE(view->accessibilityLabel.get().empty()) << identifier;
    }
    EXPECT_TRUE(driver.exists("482")) << "each half is read as its digits";
    EXPECT_TRUE(driver.exists("913"));
}

}  // namespace
