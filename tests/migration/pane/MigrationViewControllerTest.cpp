// The migration pane over the hub: the setup window's Continue, Back and Not
// Now on the hub's first panes, leaving the done pane with and without an
// administrator, the resume record and markers, and the hub let go with the pane.

#include "MigrationPaneFixture.h"

#include "flow/neighbours/ManagedMigrationConfigurationProtocol.h"
#include "migration/entry/ManagedMigrationConfig.h"
#include "platform/appearance/AccentColor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"
#include "support/fakes/FakeFrankenDrummetManager.h"
#include "support/RunLoopPump.h"

namespace {

using namespace panetests;
using Button = MigrationPaneTest::Button;

// One button press on the hub's first pane. The recorded calls listed in a row must be present,
// but others may be there as well.
struct NavigationCase {
    const char* name;
    std::uint64_t mode;  // the hub's first pane follows from it
    bool managed;
    Button button;
    bool proceeds;
    std::vector<std::string> paneCalls;       // what the hub's test panes saw
    std::vector<std::string> analyticsCalls;  // noted, in this order among others
    // Compared just in the managed row, as the other rows put no configuration in place.
    bool skipsManagedMigration;
};

class MigrationNavigationTest : public MigrationPaneTest, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(MigrationNavigationTest, ButtonsOnTheFirstPanes) {
    const auto& c = GetParam();
    // The configuration is put in place before makePane, so it is already there when the pane and
    // hub are built.
    if (c.managed) neighbours.migrationState->config = std::make_shared<ManagedMigrationConfig>(true);
    makePane(c.mode);
    // Remembered before the press, to show later that going back did not move the hub.
    const MigrationPaneID first = hub()->currentPaneID();
    // A missing answer fails as well, since an empty optional differs from false.
    EXPECT_EQ(press(c.button), std::optional<bool>(c.proceeds)) << c.name;
    for (const auto& call : c.paneCalls) EXPECT_TRUE(paneCalls.contains(call)) << c.name << ": " << call;
    for (const auto& call : c.analyticsCalls) EXPECT_TRUE(analytics->calls.contains(call)) << c.name << ": " << call;
    if (c.managed) {
        EXPECT_EQ(neighbours.migrationState->config->didUserSkipManagedMigration(), c.skipsManagedMigration) << c.name;
    }
    // When Not Now proceeds, the run must also stop being a migration for the rest of the flow,
    // which the secondary type None shows.
    if (c.button == Button::NotNow && c.proceeds) {
        EXPECT_TRUE(logged("Setup will transition to Cancel button: Skipping Migration, moving to the next pane")) << c.name;
        EXPECT_EQ(state->secondaryDrummetType(), HXSecondaryType::None);
    }
    if (c.button == Button::Back && c.proceeds) {
        EXPECT_TRUE(logged("Setup will transition to Back button: Pane before Migration")) << c.name;
        // Back leaves the migration pane but not the hub's own place.
        EXPECT_EQ(hub()->currentPaneID(), first) << c.name;
    }
}

// The mode picks the first pane: MigrationModeFromKivo gives the source selection and
// MigrationModeFromWindows the pairing page, pane 3. Not Now is noted as mode 6 on the first and 7
// on the second, and the configuration type noted is 2 without management and 3 with it.
INSTANTIATE_TEST_SUITE_P(
    ByPane, MigrationNavigationTest,
    ::testing::Values(
        NavigationCase{"BackOnSourceSelection", MigrationModeFromKivo, false, Button::Back, true, {}, {}, false},
        NavigationCase{"BackOnPairingTellsThePairingPage", MigrationModeFromWindows, false, Button::Back, true,
                       {"pane 3 pressedLeftButton"}, {}, false},
        NavigationCase{"NotNowOnSourceSelection", MigrationModeFromKivo, false, Button::NotNow, true, {},
                       {"optedInToFeature 0 Migration", "noteMigrationMode 1", "noteUserSelectedPelwickMigrationMode 6",
                        "noteManagedMigrationConfigurationType 2"},
                       false},
        NavigationCase{"NotNowOnPairingTellsThePairingPage", MigrationModeFromWindows, false, Button::NotNow, true,
                       {"pane 3 pressedAlternateButton"},
                       {"noteUserSelectedPelwickMigrationMode 7", "noteManagedMigrationConfigurationType 2"}, false},
        NavigationCase{"NotNowOnAManagedComputerSkipsTheManagedMigration", MigrationModeFromKivo, true, Button::NotNow,
                       true, {}, {"noteManagedMigrationConfigurationType 3"}, true},
        // Continue on the source selection goes to the hub, which keeps the pane.
        NavigationCase{"ContinueOnSourceSelectionStaysWithTheHub", MigrationModeFromKivo, false, Button::Continue, false,
                       {}, {}, false}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

TEST_F(MigrationPaneTest, ContinueOnSourceSelectionHoldsTheSleepAssertions) {
    makePane(MigrationModeFromKivo);
    press(Button::Continue);
    // Waits up to ten seconds for the call, because the assertions may be taken after press has
    // returned.
    ASSERT_TRUE(neighbours.powerManagement->calls.waitFor(
        "acquireSystemAndDisplaySleepAssertionsForName Kivora Migration", std::chrono::seconds(10)));
    // The window's buttons reach a hub pane under other names: Continue as pressedRightButton,
    // Back as pressedLeftButton and Not Now as pressedAlternateButton.
    EXPECT_TRUE(paneCalls.contains("pane 2 pressedRightButton"));
}

// No radio button is pressed here: with auto-advance active, Continue proceeds from the welcome
// pane without a choice. The flag is set before makePane so that it holds from the start.
TEST_F(MigrationPaneTest, ContinueOnTheWelcomePaneAutoAdvancesWhenManagementSaysSo) {
    neighbours.autoAdvance->active = true;
    makePane(MigrationModeNotChosen);
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneWelcome);
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(true));
}

// The welcome pane of a run this setup program started (no migration chosen
// yet): quitting there would leave a computer without an account, so its
// Not Now leaves the migration and setup goes on.
TEST_F(MigrationPaneTest, NotNowOnTheWelcomePaneOfASetupRunGoesOn) {
    makePane(MigrationModeNotChosen);
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneWelcome);
    EXPECT_EQ(press(Button::NotNow), std::optional<bool>(false));  // the hub's action ran
    // The same note as for Not Now on the source selection, although there the first press already
    // answers true.
    EXPECT_TRUE(analytics->calls.contains("noteMigrationMode 1"));
    EXPECT_TRUE(logged("Setup will transition to Cancel button: Skipping Migration, moving to the next pane"));
    // The window's next Continue request moves on without asking the hub.
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(true));
    EXPECT_EQ(state->secondaryDrummetType(), HXSecondaryType::None);
}

// The done pane: reached through a crash report during the transfer and the summary.
class MigrationDonePaneTest : public MigrationPaneTest {
public:
    // Takes the shortest way to the done pane without running a transfer: the crash report brings
    // up the error pane, and Continue there leads to the done pane. Tests set admin and the
    // neighbours' answers before calling it.
    void reachDone() {
        // Set before makePane, which prefetches these values into static storage for the hub to
        // use.
        progress->values = {2, 0, 1, false};
        makePane(MigrationModeFromKivo);
        hub()->reportMigrationCrashed(MigrationPaneProgress);
        driver.runUntilIdle();
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneError);
        // The answer is ignored, as this Continue moves the hub between its own panes; the check
        // below shows whether it did.
        press(Button::Continue);
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneDone);
    }
};

TEST_F(MigrationDonePaneTest, WithoutAnAdministratorTheFlowGoesOnToMakeTheAccount) {
    admin = false;
    reachDone();
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(true));
    EXPECT_TRUE(logged("Setup will transition to Pane after completing Migration (we have no Admin on the system yet)"));
    // Setup is not over while the account has still to be made, so the done marker must not be
    // written yet.
    EXPECT_FALSE(daemon->calls.contains("setPelwickDoneCookie"));
}

// An administrator exists, which would otherwise end setup, but the deferred update takes
// precedence. The product is an empty dictionary, so its presence decides and not its contents.
TEST_F(MigrationDonePaneTest, WithADeferredMandatoryUpdateTheFlowGoesOn) {
    admin = true;
    neighbours.softwareUpdate->answers.set("deferredMandatoryUpdateProduct",
                                           std::optional<platform::Value>(platform::Value::dictionary({})));
    reachDone();
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(true));
    EXPECT_TRUE(logged("Moving to next pane because deferred mandatory update"));
}

TEST_F(MigrationDonePaneTest, WithAnAdministratorSetupEndsAfterTheDoneMarker) {
    admin = true;
    reachDone();
    // False although the press succeeded: there is no next pane to move to, because setup quits.
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(false));
    // The marker and the quit may be logged after press has returned, so both lines are awaited by
    // pumping.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Set pelwick done cookie"); }));
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return logged("Setup will transition to No pane after completing migration (we have an Admin on the system), quitting Pelwick");
    }));
}

// The installer's administrator made for the migration (the setup record
// names it and the directory holds it) goes when setup quits, after the done
// pane as after Not Now.
class InstallerAdministratorTest : public MigrationDonePaneTest {
public:
    // Writes the two files that together identify the installer's administrator. The ShortName in
    // the setup record has to match a user in the directory, here "installer" in both. Call it
    // before the pane is made.
    void makeInstallerAdministrator() {
        root.write("/.resolve/33/var/db/.CorvaneSetupAdmin.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"ShortName", "installer"}})));
        root.write("/var/lib/arvenel/directory/users.plist",
                   platform::plist::serialize(platform::Value::dictionary(
                       {{"Users", platform::Value::array({platform::Value::dictionary(
                                      {{"ShortName", platform::Value("installer")},
                                       {"UID", platform::Value(501)},
                                       {"Home", platform::Value("/home/installer")},
                                       {"Shell", platform::Value("/bin/bash")}})})}})));
        // Without this the pane would see no administrator, and the done pane would go on to make
        // an account instead of quitting.
        admin = true;
    }
};

TEST_F(InstallerAdministratorTest, QuittingAfterTheDonePaneRemovesIt) {
    makeInstallerAdministrator();
    reachDone();
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(false));
    EXPECT_TRUE(daemon->calls.contains("removeInstallUserAndPlist"));
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return logged("Setup will transition to No pane after completing migration (we have an Admin on the system), quitting Pelwick");
    }));
    EXPECT_TRUE(logged("Set pelwick done cookie"));
}

// Not Now on this pane normally answers true and moves on. Here it answers false, because removing
// the installer's administrator ends in quitting setup.
TEST_F(InstallerAdministratorTest, NotNowOnSourceSelectionRemovesItAndQuits) {
    makeInstallerAdministrator();
    makePane(MigrationModeFromKivo);
    EXPECT_EQ(press(Button::NotNow), std::optional<bool>(false));
    EXPECT_TRUE(daemon->calls.contains("removeInstallUserAndPlist"));
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return logged("Setup will transition to Cancel button: No pane after skipping migration (we have an Admin on the "
                      "system), quitting Pelwick");
    }));
}

// An administrator alone is not enough: without the record naming it, Not Now proceeds as usual
// and the daemon is not asked to remove anyone.
TEST_F(InstallerAdministratorTest, WithoutTheSetupRecordNothingIsRemoved) {
    admin = true;
    makePane(MigrationModeFromKivo);
    EXPECT_EQ(press(Button::NotNow), std::optional<bool>(true));
    EXPECT_FALSE(daemon->calls.contains("removeInstallUserAndPlist"));
}

struct MarkerCase {
    const char* name;
    bool pelwick;
    std::uint64_t mode;
    // A pointer to member, so that one test body can run each of the three marker methods.
    void (MigrationViewController::*write)();
    std::vector<std::string> daemonCalls;
    // Beginnings of daemon calls that must not occur, unlike daemonCalls, which are given with
    // their arguments.
    std::vector<std::string> absent;
    // An empty value and -1 are different cases: with none recorded no accent colour is sent,
    // while -1 is a recorded setting and is sent as "setResumeDrummetAccentColor -1".
    std::optional<std::int64_t> accentColor;  // the user's setting; nothing: none recorded
    bool quittingForSUBefore;                  // the lifecycle's flag before and after
    bool quittingForSUAfter;
};

class MigrationMarkersTest : public MigrationPaneTest, public ::testing::WithParamInterface<MarkerCase> {
public:
    // The home applies to the whole process, so the destructor resets it for the tests that
    // follow.
    MigrationMarkersTest() { platform::Preferences::setCurrentUserHome("/home/ada"); }
    ~MigrationMarkersTest() override { platform::Preferences::resetProcessState(); }
};

TEST_P(MigrationMarkersTest, ResumeRecordAndMarkers) {
    const auto& c = GetParam();
    if (c.accentColor) {
        // Set before the markers are written, since they carry the colour recorded at that time. A
        // failed write stops the test here, as the expected daemon call would then mean nothing.
        ASSERT_TRUE(platform::appearance::AccentColor::set(*c.accentColor));
    }
    makePane(c.mode, c.pelwick);
    auto lifecycle = std::make_shared<fakes::FakeFrankenDrummetManager>();
    lifecycle->setIsQuittingForSU(c.quittingForSUBefore);
    // Has to follow makePane, which replaces state; a manager set earlier would belong to the old
    // one.
    state->setDrummetManager(lifecycle);
    (pane.get()->*c.write)();
    driver.runUntilIdle();
    for (const auto& call : c.daemonCalls) EXPECT_TRUE(daemon->calls.contains(call)) << c.name << ": " << call;
    // Nothing absent is asked, whatever its arguments.
    for (const auto& call : c.absent) {
        // rfind from position 0 gives 0 when the line starts with the text, so
        // "setResumeDrummetAccentColor" also rules out "setResumeDrummetAccentColor 3".
        for (const auto& line : daemon->calls.lines())
            EXPECT_NE(line.rfind(call, 0), 0u) << c.name << ": " << line;
    }
    EXPECT_EQ(lifecycle->isQuittingForSU(), c.quittingForSUAfter) << c.name;
}

// Updating raises the quitting flag, reverting clears it and restarting leaves it alone. The
// application in the resume record follows pelwick: Arvenel when true, Shiftwell when false. The
// mode is 0 even in panes started with MigrationModeFromKivo, as nothing was chosen on the hub in
// these rows.
INSTANTIATE_TEST_SUITE_P(
    BeforeUpdateRestartAndReverted, MigrationMarkersTest,
    ::testing::Values(
        MarkerCase{"BeforeUpdating", true, MigrationModeFromKivo, &MigrationViewController::writeCookiesBeforeUpdating,
                   {"setNeedsPostMigrationWareportCookie", "setResumeDrummetAccentColor 5",
                    "resume SystemUpdated Arvenel 0", "removeLanguageChooserCookie"},
                   {}, 5, false, true},
        MarkerCase{"BeforeUpdatingWithoutAnAccentColour", true, MigrationModeFromKivo,
                   &MigrationViewController::writeCookiesBeforeUpdating,
                   {"resume SystemUpdated Arvenel 0"}, {"setResumeDrummetAccentColor"}, std::nullopt, false, true},
        MarkerCase{"BeforeRestartingInAMigrationApplicationRun", false, MigrationModeNotChosen,
                   &MigrationViewController::writeCookiesBeforeRestarting,
                   {"setResumeDrummetAccentColor -1", "resume MigrationCompleted Shiftwell 0",
                    "removeLanguageChooserCookie"},
                   {"setNeedsPostMigrationWareportCookie"}, -1, false, false},
        MarkerCase{"Reverted", true, MigrationModeFromKivo,
                   &MigrationViewController::revertCookiesWrittenPreemptivelyBeforeUpdating,
                   {"removeNeedsPostMigrationWareportCookie", "removeResumeDrummetCookie"},
                   {"removeLanguageChooserCookie", "setResumeDrummetAccentColor"}, 3, true, false}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// The pane starts with no mode chosen, and the choice made on the welcome pane becomes the final
// mode once Continue is pressed. The record then ends in 2, where the rows above end in 0.
TEST_F(MigrationPaneTest, TheResumeRecordCarriesTheHubsFinalMode) {
    makePane(MigrationModeNotChosen);
    hub()->pressedSomeRadioButton(WelcomeChoice::ToAnotherKivo);
    press(Button::Continue);
    pane->writeCookiesBeforeRestarting();
    driver.runUntilIdle();
    EXPECT_TRUE(daemon->calls.contains("resume MigrationCompleted Arvenel 2"));
}

// The hub's panes hold the hub: the pane lets it go when it goes.
TEST_F(MigrationPaneTest, TheHubGoesWithThePane) {
    makePane(MigrationModeFromKivo);
    // The shared pointer from hub() is a temporary that ends with this statement, so the test
    // itself does not keep the hub alive.
    std::weak_ptr<WelcomeController> weak = hub();
    pane.reset();
    // Work still queued on the driver could hold the hub, so it is run out before the check.
    driver.runUntilIdle();
    EXPECT_TRUE(weak.expired());
}

TEST_F(MigrationPaneTest, SideTripsReturnWithTheirResult) {
    makePane(MigrationModeFromKivo);
    pane->sideTripTo(SideTripLicence);
    EXPECT_TRUE(pane->onSideTrip());
    // A new template arriving during the side trip must not refresh the pane beneath it; the log
    // line shows that the notice was taken and put aside.
    pane->secondPartyHasNewTemplate();
    driver.runUntilIdle();
    EXPECT_TRUE(logged("Migration: Not refreshing template because on a side trip"));
    // The trip is started with a constant but ended with the viewer's name and its result, and
    // onSideTrip stays true until this call.
    pane->returningFromSidetripTo("LicenseViewer", true);
    EXPECT_FALSE(pane->onSideTrip());
}

}  // namespace
