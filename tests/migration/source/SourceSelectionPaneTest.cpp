// The choose-source page inside the migration hub (pane 2) over an
// in-memory scanner: the hub's Continue button and body text follow the
// picker only while pane 2 is current and until the final choice; Continue
// disables the button before the checks; a Continue that changes nothing
// leaves it disabled; coming back resets the picker fully or in part.

#include "FakeSourceScanner.h"

#include "../hub/HubFixture.h"
#include "migration/source/SourceSelectionController.h"
#include "migration/source/SourceStrings.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/LogChecks.h"

#include <gtest/gtest.h>

namespace {

using namespace hubtests;
using namespace source_testing;
using platform::Value;
using testing_support::logged;

class SourceSelectionPaneTest : public WelcomeControllerTest {
public:
    SourceSelectionPaneTest() {
        // panes and sources are declared below but have default initialisers, so both exist before
        // this body runs. The factory reads sources through this when the pane is created.
        panes->registerFactory(MigrationPaneChooseSystem, [this](const MigrationPaneCreation& creation) {
            return SourceSelectionController::make(creation.parent, sources, SourceSelectionChecks{});
        });
        // The lambda is called long after the loop has ended, so id is captured by value; a
        // reference to the loop variable would dangle.
        for (MigrationPaneID id = MigrationPanePairing; id <= MigrationPaneRestart; ++id)
            panes->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<TestPane>(id, scripts[id], paneCalls, creation);
            });
        deps.panes = panes;
    }
    // The cast gives null when the pane has no controller or one of another type. The tests
    // dereference the result directly, so they reach pane 2 first.
    std::shared_ptr<SourceSelectionController> page() const {
        return std::dynamic_pointer_cast<SourceSelectionController>(hub->controllerForPane(MigrationPaneChooseSystem));
    }
    std::string body() const { return hub->currentTemplateView()->bodyText(); }
    // The pump lets the picker's change arrive at the hub, so the button and body text can be
    // checked straight after the call.
    void choose(const SourceSystemPtr& source) {
        page()->picker().selectInGrid(source);
        pump();
    }

    std::shared_ptr<MigrationPaneRegistry> panes = std::make_shared<MigrationPaneRegistry>();
    std::shared_ptr<FakeSourceScanner> sources = std::make_shared<FakeSourceScanner>();
};

TEST_F(SourceSelectionPaneTest, TheHubsContinueFollowsThePickerAndIsDisabledWhileItChecks) {
    auto unmounted = sources->add(sourceValue("disk", 0, 0));
    auto tm = sources->add(sourceValue("tm", 2, 3, {{"Children", Value::array({sourceValue("b1", 5, 3)})}}));
    reach(MigrationPaneChooseSystem);
    EXPECT_TRUE(logged(log, "SourceSelection: Scanning [All]"));
    EXPECT_EQ(body(), SourceStrings::localized("SELECT_SOURCE_GENERIC_HEADER"));
    EXPECT_FALSE(host->buttons.nextEnabled) << "two sources, none selected";
    choose(unmounted);
    EXPECT_TRUE(host->buttons.nextEnabled);
    // Continue on an unmounted disk changes nothing: the button stays disabled.
    pressNext();
    EXPECT_TRUE(logged(log, "Current system is not mounted!"));
    EXPECT_FALSE(host->buttons.nextEnabled);
    // A new selection brings it back; a container opens its list and the body follows.
    choose(tm);
    EXPECT_TRUE(host->buttons.nextEnabled);
    pressNext();
    EXPECT_EQ(page()->picker().detailViewTabIndex(), SourceTabBackups);
    EXPECT_EQ(body(), SourceStrings::localized("SELECT_SOURCE_BACKUP_HEADER"));
    // Back closes the list first; the hub stays on pane 2.
    EXPECT_FALSE(page()->pressedLeftButton());
    pump();
    EXPECT_EQ(body(), SourceStrings::localized("SELECT_SOURCE_GENERIC_HEADER"));
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
}

TEST_F(SourceSelectionPaneTest, AfterTheFinalChoiceThePageStopsFollowingAndTheHubMovesOn) {
    auto disk = sources->add(sourceValue("disk", 0, 3));
    reach(MigrationPaneChooseSystem);
    EXPECT_TRUE(host->buttons.nextEnabled) << "one source: Continue takes it";
    pressNext();
    // An ASSERT, because the next check dereferences the result and a missing choice would crash
    // the test instead of failing it.
    ASSERT_TRUE(page()->finalSystemSelected());
    EXPECT_EQ(*page()->finalSystemSelected()->find("ID"), Value("disk"));
    EXPECT_EQ(sources->finalSelection, "disk");
    EXPECT_FALSE(page()->startedObserving());
    EXPECT_TRUE(hub->controllerForPane(MigrationPaneCustomize));
    const std::string before = body();
    // The same kind of picker change would normally be followed by the hub. The body text taken
    // just before must survive it, since observing has stopped.
    page()->picker().resetForNewSelection(true);
    pump();
    EXPECT_EQ(body(), before);
    (void)disk;
}

TEST_F(SourceSelectionPaneTest, ComingBackResetsANetworkSourceFullyAndKeepsAnOpenList) {
    auto tm = sources->add(sourceValue("tm", 2, 3, {{"Children", Value::array({sourceValue("b1", 5, 3)})}}));
    auto ada = sources->add(sourceValue("ada", 10, 0));
    reach(MigrationPaneChooseSystem);
    auto& picker = page()->picker();
    choose(tm);
    pressNext();
    ASSERT_EQ(picker.selectBackupsSystem(), tm);
    // Called directly to play the return to the page, without moving the hub away and back.
    page()->viewWillAppear();
    EXPECT_EQ(picker.selectBackupsSystem(), tm) << "a disk source's list stays open";

    // The return above left the list of tm open, so the picker is reset by hand before ada is
    // chosen in the grid.
    picker.resetForNewSelection(true);
    choose(ada);
    pressNext();
    ASSERT_EQ(picker.highlightedSystem(), ada);
    page()->viewWillAppear();
    EXPECT_FALSE(picker.highlightedSystem()) << "a network source starts from a clean grid";
    EXPECT_FALSE(picker.selectedSystem());
    EXPECT_EQ(sources->filter, SourceDisplayFilter::ExcludingWindows);
}

TEST_F(SourceSelectionPaneTest, AvailabilityChangesOnAnotherPaneLeaveTheHubsButtonAlone) {
    auto disk = sources->add(sourceValue("disk", 0, 3));
    // With a single source Continue is enabled at once, as the final-choice test shows. A second
    // one makes the selection of disk below a real change from unavailable to available.
    sources->add(sourceValue("other", 0, 3));
    reach(MigrationPaneChooseSystem);
    // Holding the pointer keeps the page and its picker alive after the hub has moved to another
    // pane, so the picker can still be driven from there.
    auto keep = page();
    hub->updateSystem(UpdateKindMinor);
    pump();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneUpdateSystem);
    // Set to disabled by hand because selecting a source would enable the button on pane 2. If the
    // page still passed its changes on, the last check would see true.
    host->buttons.nextEnabled = false;
    keep->picker().selectInGrid(disk);
    pump();
    EXPECT_FALSE(host->buttons.nextEnabled);
}

TEST_F(SourceSelectionPaneTest, TheFrameworksLossIsReportedAsACrashOfPane2) {
    reach(MigrationPaneChooseSystem);
    // Sent through the listener as the scanner would send it; the pump then lets the report travel
    // from the page to the hub.
    sources->tell([](SourceScannerListener& listener) { listener.scannerDaemonConnectionLost(); });
    pump();
    EXPECT_TRUE(hub->daemonCrashed());
}

}  // namespace
