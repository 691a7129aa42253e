// The inline update: the update type a source needs (the version table, a
// version without a minor part, a deferred update), and the pane over a
// scripted update service: the search that finds nothing, the installation
// with its options, progress, records and analytics, the failures and their
// texts, and Go Back leading to the source selection.

#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/MigrationPanes.h"
#include "migration/pane/UpdateController.h"
#include "platform/log/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/CallRecorder.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeAnalyticsManager.h"

#include <fmt/format.h>
#include "support/RunLoopPump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

namespace su = platform::softwareupdate;
using namespace std::chrono_literals;

// --- The update type

struct VersionCase {
    const char* target;
    const char* source;
    // 0 means no update is needed, 1 an update within the same major version, 2 an update to a
    // higher major version.
    std::uint64_t type;
};

class UpdateTypeTest : public ::testing::TestWithParam<VersionCase> {};

// The target comes first and the source second. The message prints both, since the number alone
// would not tell which pair failed.
TEST_P(UpdateTypeTest, FromTheTwoVersions) {
    const auto& c = GetParam();
    EXPECT_EQ(UpdateController::updateTypeFor(c.target, c.source), c.type) << c.target << " <- " << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateTypeTest,
    ::testing::Values(VersionCase{"13.4.1", "14.0", 2}, VersionCase{"14.2", "14.3", 1},
                      VersionCase{"14.3", "14.3.1", 0},  // above 10 only major and minor count
                      VersionCase{"10.15.6", "10.15.7", 1}, VersionCase{"10.15.7", "10.16", 0},
                      VersionCase{"15.0", "14.6", 0}, VersionCase{"14.3", "14.3", 0},
                      // A version without a minor part counts as minor 0.
                      VersionCase{"15", "15.1", 1}, VersionCase{"15.1", "15", 0}, VersionCase{"15", "16", 2},
                      VersionCase{"15", "15", 0}, VersionCase{"10", "10.0.1", 1},
                      // A missing or unreadable version asks for nothing.
                      VersionCase{"", "15.1", 0}, VersionCase{"15.0", "", 0}, VersionCase{"15.0", "fifteen", 0},
                      VersionCase{"15.x", "16.0", 0}));

TEST(UpdateTypeCheckTest, TheSourcePaneAsksWithThisComputersVersionAndADeferredUpdateAsksForNothing) {
    platform::log::Capture log;
    bool deferred = false;
    UpdateController::Services services;
    services.thisSystemProductVersion = [] { return std::string("15.0"); };
    // Captured by reference, so changing the local below also changes what a controller made later
    // is told.
    services.deferredMandatoryUpdateScheduled = [&deferred] { return deferred; };
    // The argument is the source's version and the service supplies the target. 15.0 against 15.2
    // has equal majors and a higher minor, hence 1.
    EXPECT_EQ(UpdateController(services).getUpdateTypeAvailableFor("15.2"), 1u);
    EXPECT_TRUE(log.contains("targetProductVersion: 15.0"));
    EXPECT_TRUE(log.contains("sourceProductVersion: 15.2"));
    deferred = true;
    // 15.0 against 16.0 differs in the major version and would give 2, as 15 against 16 does in
    // the table above. The 0 therefore comes from the deferred update and not from the comparison.
    EXPECT_EQ(UpdateController(services).getUpdateTypeAvailableFor("16.0"), 0u);
    EXPECT_TRUE(log.contains("Ignoring inline update check as we have a deferred mandatory update scheduled"));
}

// --- The pane

// The update service, scripted: what the search finds, and the installation
// left for the test to drive through the delegate.
class ScriptedUpdateService final : public su::SoftwareUpdateController {
public:
    using su::SoftwareUpdateController::SoftwareUpdateController;
    // Has to be filled in before the search runs, because availableProducts returns it as it
    // stands.
    su::ProductLookup lookup;
    // Not owned. Both overrides use it without a null check, so the factory in show sets it before
    // handing the service over.
    testing_support::CallRecorder* calls = nullptr;
    su::ProductLookup availableProducts() override {
        calls->add("availableProducts");
        return lookup;
    }
    // Records the request and returns without reporting anything, so the pane stays where it is
    // until the test calls one of its installDid methods. A product without a key is recorded as
    // "install ?".
    void startInstallingProduct(const platform::Value& product, const platform::Dictionary&,
                                su::InstallCredentials) override {
        calls->add("install " + su::productText(product, su::kProductKey).value_or("?"));
    }
};

// Plays the parent the pane reports to. Requests are kept as text lines with their arguments, so a
// test can tell "setIsUpdating true" from "setIsUpdating false", and questions are answered from
// plain members the test can set.
class RecordingHub final : public MigrationPaneParent {
public:
    explicit RecordingHub(platform::ui::Window* window) : window_(window) {}
    testing_support::CallRecorder calls;
    // Empty means that no administrator is known, which is different from any number, 0 included.
    std::optional<std::int64_t> adminUID;
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();

    void updateWindowIdentifierWithPaneID(MigrationPaneID paneID) override { calls.add(fmt::format("identifier {}", paneID)); }
    void autoPressedLeftButton() override { calls.add("autoPressedLeftButton"); }
    void setIsUpdating(bool updating) override { calls.add(fmt::format("setIsUpdating {}", updating)); }
    void writeCookiesBeforeUpdating() override { calls.add("writeCookiesBeforeUpdating"); }
    void revertCookiesWrittenPreemptivelyBeforeUpdating() override {
        calls.add("revertCookiesWrittenPreemptivelyBeforeUpdating");
    }
    bool isOriginatingAppPelwick() const override { return true; }
    std::optional<std::int64_t> swAuthenticatedAdminUID() const override { return adminUID; }
    std::shared_ptr<HXAnalyticsManagerProtocol> analyticsManager() const override { return analytics; }
    platform::ui::Window* paneWindow() const override { return window_; }

private:
    // Not owned: the fixture holds the window and declares it before the hub, so the fixture's
    // window reference outlasts its hub reference.
    platform::ui::Window* window_;
};

// The title is the same for every product, so tests tell products apart by key. The major flag is
// the only other part that varies.
platform::Value product(const char* key, bool major) {
    return platform::Value(platform::Dictionary{{su::kProductKey, platform::Value(key)},
                                                {su::kProductTitle, platform::Value("Arvenel OS 15.1")},
                                                {su::kProductMajorUpdate, platform::Value(major)}});
}

class UpdatePaneTest : public ::testing::Test {
public:
    // The window is on screen before any pane exists, because a failure alert is shown as a sheet
    // on it.
    UpdatePaneTest() { window->makeKeyAndOrderFront(); }
    // The pane goes first and the run loop is drained while the driver, the hub and the recorders
    // still exist. Work left in the queue could otherwise run against members that have been
    // destroyed.
    ~UpdatePaneTest() override {
        pane.reset();
        driver.runUntilIdle();
    }

    // Makes the pane; returns once the search has started the installation or given up.
    void show(su::ProductLookup lookup, const char* waitFor) {
        UpdateController::Services services;
        // The lookup is copied because the factory may be called after show has lost its argument.
        // The fixture is captured by pointer, so the factory must not be used once the fixture is
        // gone.
        services.makeUpdateController = [this, lookup](std::weak_ptr<su::InstallProgressDelegate> delegate) {
            auto service = std::make_shared<ScriptedUpdateService>(delegate);
            service->lookup = lookup;
            service->calls = &serviceCalls;
            return service;
        };
        // The services are complete at this point, since the pane gets them as it is made and
        // starts its search without being asked again.
        pane = UpdateController::make(MigrationPaneCreation{hub, std::nullopt, false}, services);
        // Without a call to wait for, the search gives up with its alert.
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] { return waitFor ? serviceCalls.contains(waitFor) : pane->failureAlert() != nullptr; }, std::chrono::seconds(10)));
        // The wait ends as soon as its condition holds, for example when the install call is
        // recorded. Draining lets the pane finish what it does after that call.
        driver.runUntilIdle();
    }
    // Needs an alert that is on screen. It ends the sheet directly on the window, then drains the
    // run loop so that the pane's answer to the dismissal, such as going back, can be checked at
    // once.
    void dismissAlert() {
        auto alert = pane->failureAlert();
        ASSERT_TRUE(alert && alert->isShown());
        window->endSheet(alert->window(), 1000);
        driver.runUntilIdle();
    }

    platform::ui::UITestDriver driver;
    testing_support::TempRoot root;
    // Collects for the whole test and is not cleared between panes, so a test that makes several
    // needs messages that differ.
    platform::log::Capture log;
    std::shared_ptr<platform::ui::Window> window =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled);
    std::shared_ptr<RecordingHub> hub = std::make_shared<RecordingHub>(window.get());
    // Kept in the fixture and not in the service, so the calls can still be read whatever the pane
    // does with the service it was given.
    testing_support::CallRecorder serviceCalls;
    std::shared_ptr<UpdateController> pane;
};

TEST_F(UpdatePaneTest, NothingFoundSaysTheScanFailedAndGoBackLeavesThePane) {
    // An empty lookup holds neither a product nor an error. No installation will be recorded, so
    // the null tells show to wait for the alert.
    show({}, nullptr);
    EXPECT_TRUE(hub->calls.contains("identifier 9"));
    auto alert = pane->failureAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), PelwickStrings::localized("MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_TITLE"));
    EXPECT_EQ(alert->informativeText(),
              PelwickStrings::localized("MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_SCAN_FAILED_GENERIC"));
    // The hub is told about an update only once an installation has begun, so a failed search
    // leaves it nothing to undo.
    EXPECT_FALSE(hub->calls.contains("setIsUpdating true"));
    dismissAlert();
    EXPECT_TRUE(log.contains("UpdateSystem: Alert dismissed"));
    EXPECT_TRUE(hub->calls.contains("autoPressedLeftButton"));
}

TEST_F(UpdatePaneTest, TheInstallationCarriesTheOptionsAndTheAdministratorWhenKnown) {
    for (std::optional<std::int64_t> uid : {std::optional<std::int64_t>(501), std::optional<std::int64_t>()}) {
        // Set before show, because the pane reads the administrator while it starts the
        // installation, which show waits for.
        hub->adminUID = uid;
        show({{product("041-12345", false)}, std::nullopt}, "install 041-12345");
        auto options = pane->installOptions();
        ASSERT_TRUE(options);
        for (const char* key : {su::kInstallOptionForeground, su::kInstallOptionSkipRestartCountdown,
                                su::kInstallOptionInlineWithMigration}) {
            // Stops the test if the key is absent, since at would throw on the next line.
            ASSERT_TRUE(options->count(key)) << key;
            EXPECT_EQ(options->at(key), platform::Value(true)) << key;
        }
        if (uid) {
            EXPECT_EQ(options->at(su::kInstallOptionUserID), platform::Value(*uid));
            EXPECT_TRUE(log.contains("Found update: 041-12345. Kicking off install for admin [501] - Originating app [Drummet]"));
        } else {
            // Without an administrator the key is left out altogether, not stored with an empty or
            // zero value.
            EXPECT_EQ(options->count(su::kInstallOptionUserID), 0u);
            EXPECT_TRUE(log.contains("Found update: 041-12345. Kicking off install for admin [None] - Originating app [Drummet]"));
        }
        pane.reset();
        // The first round's "install 041-12345" would satisfy the wait in the second show at once,
        // before the new pane had searched.
        serviceCalls.clear();
    }
}

TEST_F(UpdatePaneTest, AnInstallationThatBeginsIsFollowedEverySecondAndMarksTheHub) {
    show({{product("041-12345", true)}, std::nullopt}, "install 041-12345");
    // The installation has been requested but has not begun, so there is no progress object to
    // take a fraction from yet.
    EXPECT_TRUE(pane->progressIsIndeterminate());
    EXPECT_EQ(pane->progressTitle(), PelwickStrings::localized("MIGRATION_UPDATE_FINDING"));
    // The test keeps its own reference to the object it gives the pane, and can move the progress
    // on without another delegate call.
    auto progress = std::make_shared<su::InstallProgress>(4, "Preparing");
    pane->installDidBeginForUpdates({product("041-12345", true)}, progress);
    driver.runUntilIdle();
    EXPECT_FALSE(pane->progressIsIndeterminate());
    EXPECT_EQ(pane->progressTitle(), PelwickStrings::localized("MIGRATION_UPDATE_DOWNLOADING_AND_INSTALLING"));
    EXPECT_TRUE(hub->calls.contains("setIsUpdating true"));
    EXPECT_TRUE(hub->calls.contains("writeCookiesBeforeUpdating"));
    progress->advance(2, "Installing (2 of 4)");
    EXPECT_DOUBLE_EQ(pane->progressValue(), 0.0);  // shown at the next tick, not before
    // The pane reads the progress object on its one-second tick: 2 of 4 units gives 0.5, and the
    // message changes at the same tick.
    driver.advance(1s);
    EXPECT_DOUBLE_EQ(pane->progressValue(), 0.5);
    EXPECT_EQ(pane->progressMessage(), "Installing (2 of 4)");
    progress->advance(4, "Installing (4 of 4)");
    // No tick follows the last step, so the restarting title comes from the delegate call and not
    // from the progress reaching 4 of 4.
    pane->installDidFinishSuccessfullyForUpdates({product("041-12345", true)});
    driver.runUntilIdle();
    EXPECT_EQ(pane->progressTitle(), PelwickStrings::localized("MIGRATION_UPDATE_RESTARTING"));
    EXPECT_TRUE(hub->analytics->calls.contains("noteUserPerformedDrummetUpdate 6"));
    EXPECT_FALSE(pane->failureAlert());
}

struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    platform::Error error;
    // The key of the expected text, which the test looks up before comparing.
    const char* text;
};

// UpdatePaneTest already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UpdateFailureTest : public UpdatePaneTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailureTest, AFailedInstallationIsUndoneAndExplained) {
    const auto& c = GetParam();
    show({{product("041-12345", false)}, std::nullopt}, "install 041-12345");
    // The installation has to begin before it fails: that is when the hub is marked as updating
    // and the cookies are written, the two things the failure must take back.
    pane->installDidBeginForUpdates({product("041-12345", false)}, std::make_shared<su::InstallProgress>(4, "Preparing"));
    driver.runUntilIdle();
    pane->installDidFinishWithErrorForUpdates(c.error, {product("041-12345", false)});
    driver.runUntilIdle();
    auto lines = hub->calls.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "setIsUpdating false"), lines.end()) << c.name;
    EXPECT_TRUE(hub->calls.contains("revertCookiesWrittenPreemptivelyBeforeUpdating")) << c.name;
    ASSERT_TRUE(pane->failureAlert()) << c.name;
    EXPECT_EQ(pane->failureAlert()->informativeText(), PelwickStrings::localized(c.text)) << c.name;
    // Going back waits for the user: the hub's left button is expected after the alert has been
    // dismissed.
    dismissAlert();
    EXPECT_TRUE(hub->calls.contains("autoPressedLeftButton")) << c.name;
}

// Both errors share the update service's domain, so the code alone decides. 101 has a text of its
// own about power, and 300 stands for the codes that fall through to the general update failure.
INSTANTIATE_TEST_SUITE_P(
    Errors, UpdateFailureTest,
    ::testing::Values(FailureCase{"NotEnoughPower", platform::Error(su::kErrorDomain, 101),
                                  "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_INSUFFICIENT_POWER"},
                      FailureCase{"AnyOtherError", platform::Error(su::kErrorDomain, 300),
                                  "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_UPDATE_FAILED_GENERIC"}),
    [](const auto& info) { return std::string(info.param.name); });

// The domain counts as well: an error from elsewhere gets a key different from the one code 300
// gets inside the update domain. The keys are C strings, so STREQ compares their characters and
// not their addresses.
TEST(UpdateFailureTextTest, AnErrorOfAnotherKindGetsTheGenericText) {
    EXPECT_STREQ(UpdateController::informativeTextKeyFor(platform::Error("Elsewhere", 7)),
                 "MIGRATION_UPDATE_SYSTEM_FAILURE_DIALOG_DESCRIPTION_GENERIC");
}

}  // namespace
