/*
 * Exercises HXQuitManager's two decisions: whether a run may exit, and what the quit alert says
 * and does once answered. makeManager turns a SetupRun into a cookie file, a setup state and a
 * software update answer, then builds a manager around recording doubles. promptForExitWith puts
 * up the alert, the UI driver reads or presses it, and the outcome shows in the confirmed flag,
 * the host's terminations and the drummet manager's calls. Texts are compared as string table
 * keys, except in the last test, which loads the real English table.
 */
#include "app/system/HXQuitManager.h"

#include "app/system/FrankenDrummetManagerProtocol.h"
#include "app/system/HXQuitManagerHost.h"
#include "flow/state/HXMarkerFiles.h"
#include "flow/state/SetupStateManager.h"
#include "platform/foundation/StringTable.h"
#include "platform/log/Log.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/TempRoot.h"
#include "support/fakes/FakeSoftwareUpdateManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using P = HXPrimaryType;
using S = HXSecondaryType;
using R = HXMiniDrummetLaunchReason;

// Records shutdown and restart in call order. The two quitting flags are public so that a test can
// set them directly; the remaining members do nothing, keep a value or return a fixed answer.
class RecordingDrummetManager : public FrankenDrummetManagerProtocol {
public:
    void preDrummetTasks(std::uint64_t, std::uint64_t) override {}
    void postDrummetTasks(std::uint64_t, std::uint64_t, uid_t) override {}
    void goBackToLanguageChooser() override {}
    void shutdown() override { calls.push_back("shutdown"); }
    void restart() override { calls.push_back("restart"); }
    bool okToQuit() const override { return okToQuit_; }
    void setOkToQuit(bool v) override { okToQuit_ = v; }
    bool isQuittingForSU() const override { return quittingForSU; }
    void setIsQuittingForSU(bool v) override { quittingForSU = v; }
    bool isQuittingPostUserAccountCreation() const override { return quittingPostUserAccountCreation; }
    void setIsQuittingPostUserAccountCreation(bool v) override { quittingPostUserAccountCreation = v; }
    bool isGoingBackToLanguageChooser() const override { return false; }
    void setIsGoingBackToLanguageChooser(bool) override {}
    std::int64_t originalKeyboardAccessMode() const override { return 0; }
    void setOriginalKeyboardAccessMode(std::int64_t) override {}

    std::vector<std::string> calls;
    bool quittingForSU = false;
    bool quittingPostUserAccountCreation = false;

private:
    bool okToQuit_ = false;
};

using fakes::FakeSoftwareUpdateManager;

class RecordingHost : public HXQuitManagerHost {
public:
    // Returns null once a test has reset the window, which sends the manager down its
    // application-modal path.
    platform::ui::Window* mainWindow() override { return window.get(); }
    void terminate(HXQuitManagerProtocol& sender) override {
        // Reads the flag at the moment of the call, so the recorded text also proves that the
        // confirmation was set before termination was asked for.
        terminations.push_back(sender.userConfirmedQuit() ? "terminate (confirmed)" : "terminate");
    }
    std::shared_ptr<platform::ui::Window> window;
    std::vector<std::string> terminations;
};

// How a run is set up, named as the cases read.
struct SetupRun {
    const char* name;
    P primary;
    S secondary;
    // Whether the setup-done cookie exists under the root when the manager is made.
    bool setupDone;
    // What the fake software update manager answers to requiresDeferredMandatoryUpdate.
    bool deferredUpdate;
    R launchReason = R::None;
};

const SetupRun kFirstBootBeforeAccount{"first boot, no account yet", P::Pelwick, S::None, false, false};
// Setup is done here, yet the secondary type makes the alerts read as they do before an account
// exists.
const SetupRun kLicenceFallback{"licence fallback", P::Pelwick, S::LicenseFallback, true, false};
const SetupRun kFirstBootDone{"first boot, account made", P::Pelwick, S::None, true, false};
const SetupRun kDeferredUpdate{"deferred mandatory update", P::Pelwick, S::None, true, true};
const SetupRun kMigration{"migration", P::MigrationDrummet, S::None, false, false};
const SetupRun kPerUserAfterSessionChange{"per-user, after session change", P::MiniDrummet, S::None, true, false,
                                     R::PostUserSessionChange};
// Reaches the same permission to exit as the run above, but by its secondary type: the launch
// reason stays None.
const SetupRun kPerUserResumed{"per-user, resumed after session change", P::MiniDrummet,
                          S::ResumePostUserSessionChange, true, false};
// The one run in this list that is refused an exit when no quitting flag is set.
const SetupRun kPerUserOther{"per-user, other reason", P::MiniDrummet, S::None, true, false, R::Wareport};
const SetupRun kPerUserDeferredUpdate{"per-user, session change, deferred update", P::MiniDrummet, S::None, true, true,
                                 R::PostUserSessionChange};

class HXQuitManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty resource folder: every text is its key, so the cases read as keys.
        previousResources_ = platform::StringTable::resourceRoot();
        // The resource root belongs to the whole process, so the old value is kept for TearDown.
        // The cache is cleared along with it, because tables read from the former folder could
        // otherwise still supply texts.
        platform::StringTable::setResourceRoot(root.path() / "no-resources");
        platform::StringTable::clearCache();
        // The alert needs a window to attach to as a sheet; the test for the other path resets
        // this one.
        host->window = std::make_shared<platform::ui::Window>(platform::ui::Rect{100, 100, 800, 600},
                                                              platform::ui::Titled);
        host->window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        platform::StringTable::setResourceRoot(previousResources_);
        platform::StringTable::clearCache();
    }

    // May be called many times in one test. The cookie is written or removed each time, so a row
    // does not inherit it from the row before. State and drummet manager are replaced, which means
    // flags on drummet must be set after this call. The host is reused and keeps its terminations,
    // so a test that compares them over several cases clears them itself.
    std::shared_ptr<HXQuitManager> makeManager(const SetupRun& run) {
        if (run.setupDone) root.write(kHXSetupDoneCookiePath, "");
        else std::filesystem::remove(root / kHXSetupDoneCookiePath);
        state = SetupStateManager::create(run.primary, run.secondary, 501, SetupStateManagerFactories{}, nullptr);
        state->setMiniDrummetLaunchReason(run.launchReason);
        // The fake is shared by all calls within a test, so the answer is set even when it is
        // false.
        softwareUpdate->answers.set("requiresDeferredMandatoryUpdate", run.deferredUpdate);
        state->setSoftwareUpdateManager(softwareUpdate);
        drummet = std::make_shared<RecordingDrummetManager>();
        // Drops whatever the preparation logged, so that a test can compare the captured lines
        // exactly.
        log.clear();
        return std::make_shared<HXQuitManager>(host, state, drummet);
    }

    // Null when no sheet is attached. Needs host->window to be set, so the test without a main
    // window does not call it.
    platform::ui::Window* sheet() const { return host->window->attachedSheet(); }

    // The four texts of an alert as one value. The defaulted comparison covers all four, and the
    // stream operator lets GoogleTest print them readably when a comparison fails.
    struct Shown {
        std::string title;
        std::string body;
        std::string cancelButton;
        std::string confirmButton;
        friend bool operator==(const Shown&, const Shown&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
            return os << "{" << s.title << ", " << s.body << ", " << s.cancelButton << ", " << s.confirmButton << "}";
        }
    };
    // Button 1 is the one that continues setup, button 2 the one that confirms.
    Shown shown() {
        return {driver.text("Alert Message"), driver.text("Alert Informative Text"), driver.text("Alert Button 1"),
                driver.text("Alert Button 2")};
    }

    testing_support::TempRoot root;
    platform::ui::UITestDriver driver;
    platform::log::Capture log;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<FakeSoftwareUpdateManager> softwareUpdate = std::make_shared<FakeSoftwareUpdateManager>();
    std::shared_ptr<RecordingDrummetManager> drummet;
    std::shared_ptr<SetupStateManager> state;

private:
    // Holds the process-wide resource root found in SetUp, for TearDown to put back.
    std::filesystem::path previousResources_;
};

TEST_F(HXQuitManagerTest, AllowedToExitByRunAndQuitFlagsWithItsLogLine) {
    struct Case {
        SetupRun run;
        bool quittingForSU;
        bool quittingPostAccount;
        bool allowed;
        std::string line;
    };
    // The rows also fix the order of the checks. Either quitting flag outweighs the kind of run: a
    // finished first boot with the account flag logs the account line, not "Allowing exit from 0".
    // With both flags set, the software update line wins.
    const Case cases[] = {
        {kFirstBootBeforeAccount, false, false, true, "Allowing exit from 0"},
        {kMigration, false, false, true, "Allowing exit from 2"},
        {kPerUserAfterSessionChange, false, false, true, "Allowing user exit"},
        {kPerUserResumed, false, false, true, "Allowing user exit"},
        {kPerUserOther, false, false, false, "Users are not allowed to command-Q to exit minidrummet"},
        {kPerUserOther, true, false, true, "Quitting for SU, allowing exit"},
        {kPerUserOther, false, true, true, "Quitting post user account creation, allowing exit"},
        {kPerUserOther, true, true, true, "Quitting for SU, allowing exit"},
        {kFirstBootDone, false, true, true, "Quitting post user account creation, allowing exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.name);
        auto manager = makeManager(c.run);
        // Set after makeManager, which has just replaced the drummet manager.
        drummet->quittingForSU = c.quittingForSU;
        drummet->quittingPostUserAccountCreation = c.quittingPostAccount;
        EXPECT_EQ(manager->allowedToExit(), c.allowed);
        // Compares the whole log, so a second line from the same check would fail the case too.
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
}

TEST_F(HXQuitManagerTest, TheAlertTextsBySetupStateAndQuitReason) {
    const std::string cont = "CONTINUE_SETUP_BUTTON";
    const Shown quitShutsDown{"MESSAGE_QUIT_TITLE_SHUT_DOWN", "MESSAGE_SHUT_DOWN_REQUIREMENTS_INCOMPLETE", cont,
                              "SHUTDOWN_BUTTON"};
    const Shown restartIncomplete{"MESSAGE_QUIT_TITLE_RESTART", "MESSAGE_RESTART_REQUIREMENTS_INCOMPLETE", cont,
                                  "RESTART_CONFIRM_BUTTON"};
    // The same texts on purpose: while requirements are incomplete, a quit is offered as a
    // shut-down.
    const Shown shutdownIncomplete = quitShutsDown;
    const Shown quitNotAllDone{"QUIT_RECONFIRMATION_TITLE", "MESSAGE_QUIT_NOT_ALL_DONE", cont, "QUIT_BUTTON"};
    const Shown restartNotAllDone{"MESSAGE_QUIT_TITLE_RESTART", "MESSAGE_RESTART_NOT_ALL_DONE", cont,
                                  "RESTART_CONFIRM_BUTTON"};
    const Shown shutdownNotAllDone{"MESSAGE_QUIT_TITLE_SHUT_DOWN", "MESSAGE_SHUT_DOWN_NOT_ALL_DONE", cont,
                                   "SHUTDOWN_BUTTON"};
    struct Case {
        SetupRun run;
        Shown shutdown, restart, quit;  // reasons 0, 1, 2
    };
    // Two things make the texts say "incomplete": an unfinished setup, or a finished one with a
    // deferred mandatory update or the licence fallback. So kDeferredUpdate has its cookie and
    // still gets SHUTDOWN_BUTTON for reason 2, where kFirstBootDone gets QUIT_BUTTON. Migration
    // has one body for all three reasons; only title and confirm button change.
    const Case cases[] = {
        {kFirstBootBeforeAccount, shutdownIncomplete, restartIncomplete, quitShutsDown},
        {kLicenceFallback, shutdownIncomplete, restartIncomplete, quitShutsDown},
        {kFirstBootDone, shutdownNotAllDone, restartNotAllDone, quitNotAllDone},
        {kDeferredUpdate, shutdownIncomplete, restartIncomplete, quitShutsDown},
        {kMigration,
         {"MESSAGE_QUIT_TITLE_SHUT_DOWN", "MESSAGE_QUIT_MIGRATION", cont, "SHUTDOWN_BUTTON"},
         {"MESSAGE_QUIT_TITLE_RESTART", "MESSAGE_QUIT_MIGRATION", cont, "RESTART_CONFIRM_BUTTON"},
         {"QUIT_RECONFIRMATION_TITLE", "MESSAGE_QUIT_MIGRATION", cont, "QUIT_BUTTON"}},
        {kPerUserAfterSessionChange, shutdownNotAllDone, restartNotAllDone, quitNotAllDone},
        // Not allowed to exit: the menu's shut-down and restart say setup is
        // incomplete, whatever the state; the quit's texts follow the state.
        {kPerUserOther, shutdownIncomplete, restartIncomplete, quitNotAllDone},
        {kPerUserDeferredUpdate, shutdownIncomplete, restartIncomplete, quitShutsDown},
    };
    for (const Case& c : cases) {
        // Indexed by the reason itself: 0 shutdown, 1 restart, 2 quit.
        const Shown* byReason[] = {&c.shutdown, &c.restart, &c.quit};
        for (std::int64_t reason = 0; reason <= 2; ++reason) {
            SCOPED_TRACE(testing::Message() << c.run.name << ", reason " << reason);
            auto manager = makeManager(c.run);
            manager->promptForExitWith(reason);
            ASSERT_NE(sheet(), nullptr);
            EXPECT_EQ(shown(), *byReason[reason]);
            // Closes the sheet before the next round, since the window is shared by all the cases
            // and would otherwise still carry this one.
            EXPECT_TRUE(driver.press("Alert Button 1"));
            EXPECT_EQ(sheet(), nullptr);
        }
    }
}

TEST_F(HXQuitManagerTest, TheAlertIsACriticalSheetWithADestructiveConfirmButton) {
    auto manager = makeManager(kFirstBootDone);
    manager->promptForExitWith(2);  // returns at once, with the sheet up
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->sheetParent(), host->window.get());
    // The alert can be needed before there is an account, so its sheet must be able to appear with
    // nobody logged in.
    EXPECT_TRUE(sheet()->canBecomeVisibleWithoutLogin());
    // The destructive mark belongs to the confirming button alone.
    EXPECT_FALSE(driver.find<platform::ui::Button>("Alert Button 1")->hasDestructiveAction());
    EXPECT_TRUE(driver.find<platform::ui::Button>("Alert Button 2")->hasDestructiveAction());
    // Return answers the first button: setup goes on.
    EXPECT_TRUE(driver.sendKey(platform::ui::Key::Return));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(manager->userConfirmedQuit());
    EXPECT_EQ(host->terminations, std::vector<std::string>{});
}

TEST_F(HXQuitManagerTest, TheSheetsAnswerDecidesWhatHappens) {
    struct Case {
        SetupRun run;
        std::int64_t reason;
        // The title of the button to press, which is its key because no string table is loaded.
        const char* press;
        bool confirmed;
        std::vector<std::string> terminations;
        std::vector<std::string> drummetCalls;
    };
    // Only a confirmed plain quit goes to the host; shut-down and restart go to the drummet
    // manager. For example, kFirstBootDone with reason 2 terminates and leaves the calls empty,
    // while the same run with reason 0 records "shutdown" and no termination. kPerUserOther can
    // still restart, although allowedToExit refuses it: the alert does not depend on that
    // permission to act.
    const Case cases[] = {
        {kFirstBootDone, 2, "QUIT_BUTTON", true, {"terminate (confirmed)"}, {}},
        {kMigration, 2, "QUIT_BUTTON", true, {"terminate (confirmed)"}, {}},
        // Before the account exists a quit is a shut-down.
        {kFirstBootBeforeAccount, 2, "SHUTDOWN_BUTTON", true, {}, {"shutdown"}},
        {kDeferredUpdate, 2, "SHUTDOWN_BUTTON", true, {}, {"shutdown"}},
        {kFirstBootDone, 0, "SHUTDOWN_BUTTON", true, {}, {"shutdown"}},
        {kPerUserOther, 1, "RESTART_CONFIRM_BUTTON", true, {}, {"restart"}},
        {kFirstBootDone, 2, "CONTINUE_SETUP_BUTTON", false, {}, {}},
        {kFirstBootBeforeAccount, 0, "CONTINUE_SETUP_BUTTON", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.run.name << ", reason " << c.reason << ", " << c.press);
        auto manager = makeManager(c.run);
        // The host outlives the cases, so its record is emptied here; the drummet manager is new
        // and starts empty.
        host->terminations.clear();
        manager->setUserConfirmedQuit(!c.confirmed);  // the answer sets it either way
        manager->promptForExitWith(c.reason);
        EXPECT_TRUE(driver.press(c.press));
        EXPECT_EQ(manager->userConfirmedQuit(), c.confirmed);
        EXPECT_EQ(host->terminations, c.terminations);
        EXPECT_EQ(drummet->calls, c.drummetCalls);
    }
}

TEST_F(HXQuitManagerTest, ASheetEndedWithAnotherCodeChangesNothing) {
    auto manager = makeManager(kFirstBootDone);
    // Starts from true, so that treating the unknown code as a cancel would show up as a false
    // flag.
    manager->setUserConfirmedQuit(true);
    manager->promptForExitWith(0);
    ASSERT_NE(sheet(), nullptr);
    // Abort is neither button's answer. A confirmation with reason 0 would have recorded a
    // shutdown, so the empty calls below show that none was assumed.
    host->window->endSheet(*sheet(), platform::ui::ModalResponse::Abort);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(manager->userConfirmedQuit());
    EXPECT_EQ(drummet->calls, std::vector<std::string>{});
}

TEST_F(HXQuitManagerTest, AManagerGoneBeforeTheAnswerDoesNothing) {
    auto manager = makeManager(kFirstBootDone);
    manager->promptForExitWith(1);
    // Drops the test's reference while the sheet is still up. The pending answer must neither keep
    // the manager working nor touch it after its end. The fixture holds the drummet manager
    // itself, so its calls can still be read afterwards.
    manager.reset();
    EXPECT_TRUE(driver.press("RESTART_CONFIRM_BUTTON"));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(drummet->calls, std::vector<std::string>{});
}

TEST_F(HXQuitManagerTest, WithoutAMainWindowTheAlertIsModalForTheApplication) {
    // Must happen before the prompt, because the manager asks the host for its window.
    host->window.reset();
    auto manager = makeManager(kFirstBootBeforeAccount);
    // Queued ahead of time: a modal alert holds up its caller until answered, so there is no later
    // point at which the test could press the button.
    driver.answerNextModal("SHUTDOWN_BUTTON");
    manager->promptForExitWith(2);
    EXPECT_EQ(drummet->calls, std::vector<std::string>{});  // returned before the alert ran
    // Runs the waiting alert, which takes the queued answer; the flag and the call exist only
    // after this.
    driver.runUntilIdle();
    EXPECT_TRUE(manager->userConfirmedQuit());
    EXPECT_EQ(drummet->calls, std::vector<std::string>{"shutdown"});
}

TEST_F(HXQuitManagerTest, AnUnknownReasonShowsNothing) {
    auto manager = makeManager(kFirstBootDone);
    // The values just outside the valid range of 0 to 2, and one far from it.
    for (std::int64_t reason : {-1, 3, 100}) {
        // Emptied for each reason, so that the count of one below applies to this prompt alone.
        log.clear();
        manager->promptForExitWith(reason);
        EXPECT_EQ(sheet(), nullptr);
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_NE(log.texts()[0].find("Unknown quit reason " + std::to_string(reason)), std::string::npos);
    }
}

TEST_F(HXQuitManagerTest, TheEnglishTableHasEveryTextTheAlertsShow) {
    // Replaces the empty folder from SetUp with the real resources; TearDown restores the root
    // from before the test.
    platform::StringTable::setResourceRoot(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources");
    platform::StringTable::clearCache();
    const platform::StringTable english(HXQuitManager::kStringTable, {"en"});
    for (const char* key :
         {"CONTINUE_SETUP_BUTTON", "QUIT_BUTTON", "SHUTDOWN_BUTTON", "RESTART_CONFIRM_BUTTON",
          "QUIT_RECONFIRMATION_TITLE", "MESSAGE_QUIT_TITLE_SHUT_DOWN", "MESSAGE_QUIT_TITLE_RESTART",
          "MESSAGE_SHUT_DOWN_REQUIREMENTS_INCOMPLETE", "MESSAGE_RESTART_REQUIREMENTS_INCOMPLETE",
          "MESSAGE_SHUT_DOWN_NOT_ALL_DONE", "MESSAGE_RESTART_NOT_ALL_DONE", "MESSAGE_QUIT_NOT_ALL_DONE",
          "MESSAGE_QUIT_MIGRATION"}) {
        const auto text = english.find(key);
        // Stops the test at the first missing key, before the text is dereferenced below.
        ASSERT_TRUE(text.has_value()) << key;
        EXPECT_FALSE(text->empty()) << key;
    }

    // Set only after the table has been checked, so a missing key ends the test with the preferred
    // languages untouched.
    platform::StringTable::setPreferredLanguages({"en"});
    auto manager = makeManager(kFirstBootBeforeAccount);
    EXPECT_EQ(manager->cancelButtonString(), "Continue Setup");
    // No account exists in this run, so a quit is offered as "Shut Down", now in the table's words
    // instead of its key.
    manager->promptForExitWith(2);
    EXPECT_EQ(driver.text("Alert Button 2"), "Shut Down");
    EXPECT_TRUE(driver.press("Continue Setup"));
    // TearDown restores the resource root but not the languages, so they are reset here for the
    // tests that follow.
    platform::StringTable::setPreferredLanguages({});
}

}  // namespace
