// How a migration ends other than by its course, through the migration pane
// and its hub: crash reports from several panes (one summary, the Wi-Fi
// computer-to-computer network stopped once, nothing while updating), the
// cancel on external and internal builds, the diagnostic capture polled on
// the manual clock and bounded when it never ends, the update pane's Go Back,
// and the reset offer of a cancelled migration.

#include "MigrationPaneFixture.h"
#include "support/RunLoopPump.h"

#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "migration/pane/CapturingTracepack.h"
#include "platform/actions/ActionLog.h"
#include "platform/storage/SystemVolumes.h"
#include "platform/ui/Alert.h"
#include "platform/ui/controls/ProgressIndicator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace panetests;
using namespace std::chrono_literals;

// Counts lines equal to the given one as a whole. contains() would not tell one call from two, and
// several tests here depend on something happening exactly once.
std::size_t count(const testing_support::CallRecorder& calls, const std::string& line) {
    auto lines = calls.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class MigrationEndingTest : public MigrationPaneTest {
public:
    // Whether a log line holds the text.
    bool mentioned(const std::string& text) const {
        // The lines are kept in one local, since both iterators must come from the same container.
        auto texts = log.texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // The hub on the customise pane (through the source selection).
    void reachCustomize() {
        // Two steps lead from the source selection to the customise pane: the first call starts
        // the making of that pane, the second follows once it is ready. The checks use ASSERT_EQ,
        // which returns from the function on failure, so this helper has to stay void.
        makePane(MigrationModeFromKivo);
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneChooseSystem);
        hub()->proceedToNextPane();  // the customise pane is made and calls back when ready
        hub()->proceedToNextPane();
        driver.runUntilIdle();
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneCustomize);
    }
    // The hub on the progress pane of a transfer under way.
    void reachProgress() {
        // The values belong to the class and not to one hub, so what an earlier test left there is
        // cleared before a new hub looks at them.
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // Must be in place before makePane, which lands on the progress pane directly, without a
        // step through the panes before it.
        progress->values = {2, 0, 1, false};
        scripts[MigrationPaneProgress].progressDone = false;
        makePane(MigrationModeNotChosen);
        ASSERT_EQ(hub()->currentPaneID(), MigrationPaneProgress);
    }
    // The window handed to the cancel call. The offer and its answer are tied to it as a sheet,
    // apart from the window of the pane itself.
    std::shared_ptr<platform::ui::Window> sheetParent =
        std::make_shared<platform::ui::Window>(platform::ui::Rect{0, 0, 900, 700}, platform::ui::Titled);
};

// --- Crash reports

TEST_F(MigrationEndingTest, TwoPanesReportingACrashGiveOneSummaryAndStopTheAccessPointOnce) {
    // Both reports are made before the loop runs, so the second arrives while the first is still
    // being handled. The first pane is named as the first to report, the other is logged as a
    // later one, and the summary (pane 6) is made once.
    reachCustomize();
    hub()->reportMigrationCrashed(MigrationPaneCustomize);
    hub()->reportMigrationCrashed(MigrationPaneChooseSystem);
    driver.runUntilIdle();
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneError);
    EXPECT_EQ(count(paneCalls, "make 6"), 1u);
    EXPECT_TRUE(hub()->daemonCrashed());
    EXPECT_TRUE(logged("MigrationCustomize is first pane reporting Migration daemon crashed"));
    EXPECT_TRUE(logged("MigrationChooseSystem is not the first pane reporting Migration daemon crashed"));
    // The network is stopped in the background, so the test waits up to five seconds for the call.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return hostAccessPointStops.contains("stopHostAccessPoint"); }, std::chrono::seconds(5)));
    // A report while the summary shows is only logged.
    hub()->reportMigrationCrashed(MigrationPaneProgress);
    driver.runUntilIdle();
    EXPECT_TRUE(logged("MigrationProgress is reporting Migration daemon crashed (Ignoring)"));
    EXPECT_EQ(count(paneCalls, "make 6"), 1u);
    // Counted at the very end, so it covers the third report as well as the first two.
    EXPECT_EQ(count(hostAccessPointStops, "stopHostAccessPoint"), 1u);
}

TEST_F(MigrationEndingTest, ACrashWhileUpdatingChangesNothing) {
    reachCustomize();
    // An inline update restarts the machine, so losing the daemon is expected then. The flag has
    // to be set before the report comes.
    hub()->setIsUpdating(true);
    hub()->reportMigrationCrashed(MigrationPaneUpdateSystem);
    driver.runUntilIdle();
    // The text starts at a colon in the middle of the line. What stands before it is left open,
    // which is why the search is within the line.
    EXPECT_TRUE(mentioned(": Lost connection to the daemon as we are auto-restarting for an inline SU."));
    EXPECT_FALSE(hub()->daemonCrashed());
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneCustomize);
    EXPECT_FALSE(hostAccessPointStops.contains("stopHostAccessPoint"));
}

// --- Cancel

TEST_F(MigrationEndingTest, OnAnExternalBuildCancelLeadsBackFromCustomiseAndOnFromProgress) {
    // The same call ends differently by pane: from customise it returns to the source selection,
    // from progress it goes on to the done pane. There is no alert in between, since the capture
    // is offered on internal builds only.
    reachCustomize();
    hub()->cancelMigrationFromWindow(sheetParent.get());
    driver.runUntilIdle();
    EXPECT_TRUE(mentioned(": Canceling migration now (System is External)"));
    EXPECT_FALSE(hub()->shownAlert());
    EXPECT_TRUE(progress->calls.contains("cancelCurrentRequest"));
    EXPECT_TRUE(hub()->wasCanceled());
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneChooseSystem);

    // The first pane is let go and its queued work run before a second one is made in the same
    // test.
    pane.reset();
    driver.runUntilIdle();
    reachProgress();
    hub()->cancelMigrationFromWindow(sheetParent.get());
    driver.runUntilIdle();
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneDone);
}

class MigrationCaptureTest : public MigrationEndingTest {
public:
    // An internal build's cancel on the progress pane, the capture chosen.
    void capture() {
        // Set before the pane is made, as the kind of build decides whether the cancel first
        // offers a capture.
        internalDiagnostics = true;
        reachProgress();
        sheetParent->makeKeyAndOrderFront();
        hub()->cancelMigrationFromWindow(sheetParent.get());
        driver.runUntilIdle();
        auto offer = hub()->shownAlert();
        ASSERT_TRUE(offer && offer->isShown());
        EXPECT_EQ(offer->messageText(), PelwickStrings::localized("CAPTURING_TRACEPACK_ASK_TITLE"));
        ASSERT_EQ(offer->buttons().size(), 2u);
        // 1000 answers for the first button and starts the capture. Its counterpart 1001, the
        // second button, skips it, as the test of skipping shows.
        sheetParent->endSheet(offer->window(), 1000);
        driver.runUntilIdle();
        // The daemon is asked in the background, so the call is waited for before the sheet is
        // looked at.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return daemon->calls.contains("captureTracepackOnSide Target"); }, std::chrono::seconds(5)));
        sheet = hub()->captureTracepackController();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(PelwickSheetController::isShown(*sheet));
        // Choosing the capture puts the cancel off. It must not be sent until the capture has
        // ended or run out of time.
        EXPECT_FALSE(progress->calls.contains("cancelCurrentRequest"));
    }
    // Counts the polls sent, whether answered or not. A poll stays open until answerPoll() replies
    // to it.
    std::size_t polls() { return count(daemon->calls, "getProgressPercentForInProgressTracepackCapture"); }
    void answerPoll(double percent) {
        std::function<void(std::optional<double>)> reply;
        {
            std::lock_guard lock(daemon->captureMutex);
            ASSERT_FALSE(daemon->pollReplies.empty());
            // The reply is taken out under the lock and called after it is released. What it sets
            // off may come back to the fake daemon, which would then wait for a mutex held by this
            // very thread.
            reply = std::move(daemon->pollReplies.back());
            daemon->pollReplies.pop_back();
        }
        reply(percent);
        driver.runUntilIdle();
    }
    std::shared_ptr<CapturingTracepack> sheet;
};

TEST_F(MigrationCaptureTest, TheCaptureIsPolledEverySecondOneAtATimeAndItsEndCancels) {
    capture();
    // Starting the capture does not poll at once; the first poll comes when a second has passed on
    // the manual clock.
    EXPECT_EQ(polls(), 0u);
    driver.advance(1s);
    EXPECT_EQ(polls(), 1u);
    driver.advance(3s);  // the poll under way is not repeated
    EXPECT_EQ(polls(), 1u);
    ASSERT_TRUE(sheet->progressBar());
    // Until a first percentage has come there is nothing to measure, so the bar is indeterminate.
    // The answer of 40 turns it into a measured one that stands at 40.
    EXPECT_TRUE(sheet->progressBar()->indeterminate.get());
    answerPoll(40);
    EXPECT_FALSE(sheet->progressBar()->indeterminate.get());
    EXPECT_DOUBLE_EQ(sheet->progressBar()->doubleValue.get(), 40);
    // The answer has freed the way, so the next second sends the second poll. Without it the count
    // would have stayed at one, as it did over the three seconds above.
    driver.advance(1s);
    EXPECT_EQ(polls(), 2u);
    {
        std::lock_guard lock(daemon->captureMutex);
        ASSERT_TRUE(daemon->captureReply);
        // A path and no error: the capture has succeeded. The second poll is still open at this
        // moment, and the end of the capture does not wait for it.
        daemon->captureReply(std::string("/var/tmp/migration.tracepack"), std::nullopt);
    }
    driver.runUntilIdle();
    EXPECT_TRUE(logged("Success: Captured tracepack at /var/tmp/migration.tracepack"));
    EXPECT_TRUE(logged("Completed attempt to capture tracepack"));
    EXPECT_FALSE(PelwickSheetController::isShown(*sheet));
    // The end of the capture sends the cancel that was put off, once, and the hub goes on to the
    // done pane.
    EXPECT_EQ(count(progress->calls, "cancelCurrentRequest"), 1u);
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneDone);
    driver.advance(5s);  // no poll after the end
    EXPECT_EQ(polls(), 2u);
}

TEST_F(MigrationCaptureTest, ACaptureThatNeverEndsTimesOutOnceAndTheMigrationIsCancelled) {
    capture();
    // Stops one second short of the bound, where nothing may have happened yet; the next second
    // then reaches it. No poll is answered in between, so the time limit does not depend on the
    // daemon's replies.
    driver.advance(MigrationViewController::kTracepackCaptureBound - 1s);
    EXPECT_FALSE(logged("Unsuccessful in capturing a tracepack - Timed out"));
    EXPECT_FALSE(progress->calls.contains("cancelCurrentRequest"));
    driver.advance(1s);
    EXPECT_TRUE(logged("Unsuccessful in capturing a tracepack - Timed out"));
    // The capture counts as complete after a timeout too. That is what the late answer below
    // meets, and why the count of cancels stays at one.
    EXPECT_TRUE(pane->tracepackCaptureComplete());
    EXPECT_EQ(count(progress->calls, "cancelCurrentRequest"), 1u);
    // The daemon's late answer changes nothing.
    {
        std::lock_guard lock(daemon->captureMutex);
        daemon->captureReply(std::nullopt, platform::Error("HXSAErrorDomain", 1));
    }
    driver.runUntilIdle();
    EXPECT_EQ(count(progress->calls, "cancelCurrentRequest"), 1u);
}

TEST_F(MigrationEndingTest, SkippingTheCaptureCancelsAtOnce) {
    internalDiagnostics = true;
    reachProgress();
    sheetParent->makeKeyAndOrderFront();
    hub()->cancelMigrationFromWindow(sheetParent.get());
    driver.runUntilIdle();
    auto offer = hub()->shownAlert();
    ASSERT_TRUE(offer && offer->isShown());
    // With the second button the cancel is sent right away: the daemon is not asked for a capture
    // and no capture sheet is made.
    sheetParent->endSheet(offer->window(), 1001);
    driver.runUntilIdle();
    EXPECT_TRUE(progress->calls.contains("cancelCurrentRequest"));
    EXPECT_FALSE(daemon->calls.contains("captureTracepackOnSide Target"));
    EXPECT_FALSE(hub()->captureTracepackController());
}

// --- The inline update's Go Back

TEST_F(MigrationEndingTest, BackOnTheUpdatePaneReturnsToTheSourceSelection) {
    makePane(MigrationModeFromKivo);
    // Leads straight from the source selection to the update pane, without the customise pane in
    // between.
    hub()->updateSystem(UpdateKindMinor);
    driver.runUntilIdle();
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneUpdateSystem);
    hub()->autoPressedLeftButton();
    driver.runUntilIdle();
    EXPECT_EQ(hub()->currentPaneID(), MigrationPaneChooseSystem);
    EXPECT_TRUE(paneCalls.contains("pane 9 exitingThisPane"));
    // The hub lets go of the pane's controller on the way back instead of keeping it hidden.
    EXPECT_FALSE(hub()->controllerForPane(MigrationPaneUpdateSystem));
}

// --- The reset offer

struct EligibilityCase {
    // Used as the name of the test case as well, so it must be unique and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    const char* volumes;  // the volumes file's dictionary body; nullptr: no file
    bool eligible;
};

// GoogleTest builds a new fixture for each case, so a pane and its flags do not carry over from
// one row to the next.
class ResetEligibilityTest : public MigrationPaneTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(ResetEligibilityTest, LeavingCustomiseTestsTheVolumes) {
    const auto& c = GetParam();
    // The file is written before the pane is made. A null body leaves it out altogether, which
    // must count as not eligible and not as an error that stops the test.
    if (c.volumes)
        root.write("/var/lib/arvenel/services/volumes.plist",
                   std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") + c.volumes +
                       "</dict></plist>\n");
    makePane(MigrationModeFromKivo);
    hub()->proceedToNextPane();
    hub()->proceedToNextPane();
    driver.runUntilIdle();
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneCustomize);
    // Leaving the customise pane starts the check of the volumes.
    press(Button::Continue);
    // Waits for either result, so a wrong answer shows up as a failed comparison below and not as
    // a timeout.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Can reset: YES") || logged("Can reset: NO"); }, std::chrono::seconds(5))) << c.name;
    // The log line can come before the result has reached the pane, so the queue is run once more
    // before the flag is read.
    driver.runUntilIdle();
    EXPECT_EQ(pane->canReset(), c.eligible) << c.name;
}

// One Data and one System volume, without the key that opened the dictionary. As a macro of string
// literals it joins with the literals written next to it, which a variable could not do. Neither
// entry has a FileSystem key, so its absence alone does not rule out a reset.
#define ONE_DATA_VOLUME "<key>Volumes</key><array><dict><key>Role</key><string>Data</string></dict>" \
                        "<dict><key>Role</key><string>System</string></dict></array>"
// The first case is the eligible one: a sealed root and exactly one Data volume. The others depart
// from it by a broken seal, a second Data volume, a Data entry whose FileSystem is false, a
// recorded check error, and a file that is not there.
INSTANTIATE_TEST_SUITE_P(
    Volumes, ResetEligibilityTest,
    ::testing::Values(
        EligibilityCase{"SealedWithOneDataVolume", "<key>RootVolumeSealed</key><true/>" ONE_DATA_VOLUME, true},
        EligibilityCase{"SealBroken", "<key>RootVolumeSealed</key><false/>" ONE_DATA_VOLUME, false},
        EligibilityCase{"TwoDataVolumes",
                        "<key>RootVolumeSealed</key><true/><key>Volumes</key><array>"
                        "<dict><key>Role</key><string>Data</string></dict>"
                        "<dict><key>Role</key><string>Data</string></dict></array>",
                        false},
        EligibilityCase{"DataRoleWithoutFileSystem",
                        "<key>RootVolumeSealed</key><true/><key>Volumes</key><array>"
                        "<dict><key>Role</key><string>Data</string><key>FileSystem</key><false/></dict></array>",
                        false},
        EligibilityCase{"OtherVolumesCheckFails",
                        "<key>RootVolumeSealed</key><true/>" ONE_DATA_VOLUME
                        "<key>OtherVolumesCheckError</key><integer>5</integer>",
                        false},
        EligibilityCase{"NoVolumesFile", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ResetTest : public MigrationEndingTest {
public:
    // Returns an empty text when the file does not exist. A check that something is absent from it
    // therefore means something only beside a check that something else is present, which is how
    // the tests below pair them.
    std::string actions() {
        std::ifstream in(platform::actions::ActionLog::path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ResetTest, WithAnAdministratorTheSetupUsersPasswordAuthorisesItAndIsNeverShown) {
    // Set before the reset is asked for, because the password is fetched from the daemon during
    // it.
    daemon->answers.set("getDrummetPassword", std::optional<platform::Secret>(platform::Secret("setup-pass-8812")));
    makePane(MigrationModeFromKivo);
    pane->performResetWithAdmin(true);
    // This line marks the end of the attempt in these tests. By then the action has been recorded,
    // which makes the file ready to be read.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Initiating a reset: Failed"); }, std::chrono::seconds(5)));
    const std::string recorded = actions();
    EXPECT_NE(recorded.find("eraseAllContentAndSettings"), std::string::npos);
    // The mask must be in the file and the password must not. Together they show that the password
    // was passed on as an option but written hidden.
    EXPECT_NE(recorded.find("****"), std::string::npos);
    EXPECT_NE(recorded.find("248"), std::string::npos);
    EXPECT_EQ(recorded.find("setup-pass-8812"), std::string::npos);
    EXPECT_FALSE(logged("setup-pass-8812"));
    // The printed options in the log are checked apart from the action file, since they are two
    // places where the password could turn up.
    EXPECT_TRUE(mentioned("Password = ****"));
    EXPECT_TRUE(mentioned("Initiating a reset with options:"));
    EXPECT_FALSE(mentioned("setup-pass-8812"));
    EXPECT_FALSE(pane->mustReset());
    EXPECT_FALSE(pane->canReset());
}

TEST_F(ResetTest, WithoutAnAdministratorTheResetIsTheFactorysAndAMissingPasswordAbandonsIt) {
    makePane(MigrationModeFromKivo);
    pane->performResetWithAdmin(false);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Initiating a reset: Failed"); }, std::chrono::seconds(5)));
    // The reset without an administrator is marked as the factory's and names no user, so no
    // password is needed for it.
    EXPECT_NE(actions().find("FactoryInitiated"), std::string::npos);
    EXPECT_EQ(actions().find("UserID"), std::string::npos);

    // Both traces of the first attempt have to go. The old file would hide that the second attempt
    // recorded nothing, and the old "Failed" line would end the next wait at once.
    std::filesystem::remove(platform::actions::ActionLog::path());
    log.clear();
    pane->performResetWithAdmin(true);  // the daemon knows no password
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Initiating a reset: Failed"); }, std::chrono::seconds(5)));
    // Without a password the attempt fails before an action is recorded, so the file is not made
    // again.
    EXPECT_FALSE(std::filesystem::exists(platform::actions::ActionLog::path()));
}

TEST(ResetOptionsTest, ThePrintedOptionsHideThePassword) {
    platform::ipc::SecretDictionary options;
    options.setValue("UserID", platform::Value(248));
    // The password goes in as a secret and the user id as a plain value; the printed text treats
    // them differently, "****" for one and 248 for the other.
    options.setSecret("Password", platform::Secret("hunter2-secret"));
    const std::string text = MigrationViewController::prettyPrintResetOptions(options);
    // The text opens with a line break, so the options start on a line of their own below whatever
    // the log writes before them.
    EXPECT_EQ(text.front(), '\n');
    EXPECT_NE(text.find("Password = ****\n"), std::string::npos);
    EXPECT_NE(text.find("UserID = 248\n"), std::string::npos);
    // Looks for a part of the password, so a shortened form would be caught as well.
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(ResetTest, ACancelledMigrationOffersTheResetOnTheDonePane) {
    auto controller = std::make_shared<PelwickWindowController>();
    reachProgress();
    // The offer is shown on the pane's window, so the pane needs a window controller and its
    // window has to be ordered in.
    pane->setWindowController(controller);
    ASSERT_TRUE(pane->window());
    pane->window()->makeKeyAndOrderFront();
    // No window is needed here: on an external build the cancel shows no sheet.
    hub()->cancelMigrationFromWindow(nullptr);
    driver.runUntilIdle();
    ASSERT_EQ(hub()->currentPaneID(), MigrationPaneDone);
    ASSERT_TRUE(hub()->wasCanceled());
    // Not eligible: Continue goes on without an offer.
    EXPECT_EQ(press(Button::Continue), std::optional<bool>(true));
    EXPECT_FALSE(pane->resetAlert());

    root.write("/var/lib/arvenel/services/volumes.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>RootVolumeSealed</key><true/>" ONE_DATA_VOLUME "</dict></plist>\n");
    // Repeats the check now that the file describes a sealed root with one Data volume. The result
    // comes later, hence the wait for the flag.
    pane->updateResetState();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pane->canReset(); }, std::chrono::seconds(5)));
    std::optional<bool> answer;
    // The handler is called with the decision, not with the showing of the offer, so the answer is
    // still empty while the alert is up.
    pane->forwardPaneWithHandler([&answer](ViewNavigating&, bool proceed) { answer = proceed; });
    driver.runUntilIdle();
    auto offer = pane->resetAlert();
    ASSERT_TRUE(offer && offer->isShown());
    EXPECT_EQ(offer->messageText(), PelwickStrings::localized("MIGRATION_RESET_THIS_KIVO_TITLE"));
    EXPECT_FALSE(answer);
    pane->window()->endSheet(offer->window(), 1000);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return logged("Initiating a reset: Failed"); }, std::chrono::seconds(5)));
    EXPECT_TRUE(logged("User chose to reset this Kivo."));
    // Choosing the reset answers false: the hub must not go on from the done pane, even though the
    // reset itself fails here.
    EXPECT_EQ(answer, std::optional<bool>(false));
    // The offer on the done pane uses the form without an administrator, which is recognised by
    // this option.
    EXPECT_NE(actions().find("FactoryInitiated"), std::string::npos);
}

}  // namespace
