// The hub's guards before a migration starts: the key-bag unlock and lock,
// the alerts, the warning about running on battery, the source disk's
// notices, and the nearby-action announcement.

#include "platform/prefs/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "support/LogChecks.h"
#include "support/RunLoopPump.h"

#include "HubFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace hubtests;
using namespace std::chrono_literals;
using testing_support::logged;
using testing_support::loggedCount;
using testing_support::loggedFault;

// Leaves out the key of an absent argument, so a test can give the uid alone, the password alone
// or neither. The uid is a 64-bit value already and needs no widening.
platform::ipc::SecretDictionary credentials(std::optional<std::int64_t> uid, std::optional<std::string> password) {
    platform::ipc::SecretDictionary result;
    if (uid) result.setValue(kSwAuthenticatedAdminUIDKey, platform::Value(*uid));
    if (password) result.setSecret(kSwAuthenticatedAdminPasswordKey, platform::Secret(*password));
    return result;
}

// Given as the credential and also searched for in the log, where it must not appear.
constexpr const char* kTestPassword = "correct horse";

// --- Key bag

TEST_F(WelcomeControllerTest, ContinueOnTheFirstPaneUnlocksTheKeyBagWithTheCredentialsGiven) {
    // One round of the table: what the key bag supports and answers, which credentials are given,
    // and what must follow. A null logLine means that the log text is not checked for that case.
    struct Case {
        const char* what;
        bool supported;
        std::optional<std::int64_t> uid;
        std::optional<std::string> password;
        std::int32_t status;
        const char* unlockCall;  // nullptr: the key bag is not asked
        MigrationPaneID pane;
        std::optional<MigrationAlertCode> alert;
        const char* logLine;
    };
    // Alert 5 follows a refusal by the key bag, alert 4 a lack of any credentials. In "neither"
    // the status is 0, so the key bag would have agreed; the hub stops before asking, records no
    // unlock and stays on pane 1. With the password alone it does ask, for uid 0.
    const std::vector<Case> cases = {
        {"no per-system keys", false, 501, kTestPassword, 0, nullptr, 2, std::nullopt,
         "Skipping unlocking as pok isn't supported."},
        {"success", true, 501, kTestPassword, 0, "unlock 501 with authentication", 2, std::nullopt,
         "Unlock status: Success."},
        {"refused", true, 501, kTestPassword, -1, "unlock 501 with authentication", 1, 5,
         "Unlock status: Failure [<Error domain: CannotUseMachineToMigrateErrorDomain, code 5>]"},
        {"only the password: uid 0", true, std::nullopt, kTestPassword, -1, "unlock 0 with authentication", 1, 5, nullptr},
        {"only the uid: no authentication", true, 501, std::nullopt, -1, "unlock 501 without authentication", 1, 5, nullptr},
        {"neither", true, std::nullopt, std::nullopt, 0, nullptr, 1, 4,
         "Unlock status: Failure [<Error domain: CannotUseMachineToMigrateErrorDomain, code 4>]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // The log and the recorded calls are shared by the rounds. Without clearing them, a line
        // or an unlock from an earlier case could satisfy, or spoil, the checks of a later one.
        log.clear();
        keyBag->calls.clear();
        keyBag->supported = c.supported;
        keyBag->unlockStatus = c.status;
        makeHub(credentials(c.uid, c.password));
        pressNext();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        if (c.unlockCall) {
            EXPECT_TRUE(keyBag->calls.contains(c.unlockCall));
        } else {
            // Counts by operation, so an unlock for whatever uid would be caught, not just one for
            // the uid of this case.
            EXPECT_EQ(keyBag->calls.countOperation("unlock"), 0u);
        }
        // Without a password the request is made "without authentication", so there is no secret
        // to compare.
        if (c.unlockCall && c.password) {
            ASSERT_TRUE(keyBag->lastAuthentication);
            EXPECT_EQ(keyBag->lastAuthentication->reveal(), kTestPassword);
        }
        // Moving on and being unlocked are separate things. "No per-system keys" reaches pane 2
        // with the system still not unlocked, because supported is false. "Neither" has support
        // and status 0 but a null unlockCall, so it gives false as well.
        EXPECT_EQ(hub->systemIsUnlocked(), c.supported && c.status == 0 && c.unlockCall);
        if (c.alert) {
            ASSERT_TRUE(hub->shownAlert());
            EXPECT_TRUE(driver.press(text("OK_BUTTON")));
        } else {
            EXPECT_FALSE(hub->shownAlert());
        }
        if (c.logLine) {
            EXPECT_TRUE(logged(log, c.logLine));
        }
        // Checked in each case, since the success and failure paths write different lines and
        // neither may carry the password.
        for (const auto& line : log.texts()) EXPECT_EQ(line.find(kTestPassword), std::string::npos) << line;
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, ASecondContinueAfterAnUnlockDoesNotUnlockAgainAndLockUndoesIt) {
    keyBag->supported = true;
    makeHub(credentials(501, kTestPassword));
    pressNext();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    // Going back does not lock the system, so the second Continue finds it unlocked, logs the
    // warning and leaves the unlock count at 1.
    pressBack();
    pressNext();
    EXPECT_EQ(keyBag->calls.countOperation("unlock"), 1u);
    EXPECT_TRUE(logged(log, "Warning: Not attempting to unlock system as it is already unlocked."));

    hub->lockSystem();
    pump();
    EXPECT_TRUE(keyBag->calls.contains("lock 501"));
    EXPECT_FALSE(hub->systemIsUnlocked());
    EXPECT_TRUE(logged(log, "Lock status: Success"));
    // The second lock finds the flag already cleared by the first and never reaches the key bag.
    // The count of 1 also shows that "lock" is matched as a whole operation, because an "unlock"
    // was recorded earlier in this test.
    hub->lockSystem();
    pump();
    EXPECT_EQ(keyBag->calls.countOperation("lock"), 1u);
    EXPECT_TRUE(logged(log, "Warning: Not attempting to lock system as it is already locked."));
}

TEST_F(WelcomeControllerTest, LockFailuresAndMissingLockCredentialsAreOnlyLogged) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> uid;
        std::int32_t status;
        const char* logLine;
    };
    // Code 6 is a refusal by the key bag, here status 3. Code 4 means there was no uid to lock
    // with, so status 0 plays no part in that case. The two lines differ, so neither round can
    // pass on the other's log.
    const std::vector<Case> cases = {
        {"refused", 501, 3, "Warning: Lock status: Failure [<Error domain: CannotUseMachineToMigrateErrorDomain, code 6>]"},
        {"no uid", std::nullopt, 0,
         "Warning: Lock status: Failure [<Error domain: CannotUseMachineToMigrateErrorDomain, code 4>]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        keyBag->supported = true;
        keyBag->lockStatus = c.status;
        makeHub(credentials(501, kTestPassword));
        pressNext();
        // A precondition for what follows: on a locked system lockSystem would only warn that
        // there is nothing to do, and the failure path would not be reached.
        ASSERT_TRUE(hub->systemIsUnlocked());
        // The credentials are swapped after the unlock, so the case without a uid shows that
        // locking reads the current credentials and does not remember the uid it unlocked with.
        hub->setSwCredentials(credentials(c.uid, kTestPassword));
        hub->lockSystem();
        pump();
        EXPECT_TRUE(logged(log, c.logLine));
        // A failed lock leaves the flag set, so the hub goes on reporting the state the key bag is
        // really in and a later lock can be tried again.
        EXPECT_TRUE(hub->systemIsUnlocked());
        EXPECT_FALSE(hub->shownAlert());
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, AnUnlockPastItsTimeOutAlertsOnceKeepsTheWindowResponsiveAndMayStillMoveOn) {
    // Each round lets the unlock time out first and only then delivers the real answer: 0 for a
    // late success, -1 for a late refusal.
    for (std::int32_t lateStatus : {0, -1}) {
        SCOPED_TRACE(lateStatus);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        keyBag->supported = true;
        // With hold set, the key bag keeps the completion in held instead of answering, which lets
        // the test choose the moment of the reply.
        keyBag->hold = true;
        keyBag->held.clear();
        log.clear();
        makeHub(credentials(501, kTestPassword));
        pressNext();
        ASSERT_EQ(keyBag->held.size(), 1u);
        EXPECT_FALSE(host->buttons.nextEnabled) << "no second Continue while the key bag answers";
        // Brackets the limit: one second short of it nothing is shown, and the next second brings
        // the alert.
        driver.advance(WelcomeController::kUnlockTimeout - 1s);
        EXPECT_FALSE(hub->shownAlert());
        driver.advance(1s);
        ASSERT_TRUE(hub->shownAlert());
        EXPECT_TRUE(logged(log, "Unlock status: Failure [<Error domain: CannotUseMachineToMigrateErrorDomain, code 5>]"));
        // The time-out gives Continue back, so the person is not stuck on this pane if the key bag
        // never answers.
        EXPECT_TRUE(host->buttons.nextEnabled);
        EXPECT_TRUE(driver.press(text("OK_BUTTON")));

        // The completion is moved out before held is cleared, so the late answer can still be
        // given once the hub has stopped waiting for it.
        auto late = std::move(keyBag->held.front());
        keyBag->held.clear();
        // The answer arrives on another thread, and join makes sure it has been given before the
        // pump. Its effects on the hub are looked for only after the main run loop has turned.
        std::thread([late, lateStatus] { late(lateStatus); }).join();
        pump();
        // shownAlert still returns the alert that was dismissed above, so the check is that it is
        // not on screen, not that it is null.
        EXPECT_EQ(hub->shownAlert()->isShown(), false) << "no second alert";
        EXPECT_EQ(loggedCount(log, "Welcome Pane: Will display alert for 5"), 1u);
        // A late success still counts: the hub moves to the next pane and is unlocked. A late
        // refusal changes nothing, as its alert has been shown already.
        EXPECT_EQ(hub->currentPaneID(), lateStatus == 0 ? MigrationPaneChooseSystem : MigrationPaneWelcome);
        EXPECT_EQ(hub->systemIsUnlocked(), lateStatus == 0);
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, AFreshRunInsideSetupTakesTheInstallerCredentialsAndUnlocksWithoutMoving) {
    // Supplies credentials without asking a person for them. Its uid is 502, not the 501 used by
    // the other tests, so the recorded calls prove where the credentials came from.
    struct StoringCreator final : CreateQNUserProtocol {
        bool shouldRequestQNUserCredentials() override { return false; }
        void createQNUserWithCompletionBlock(std::function<void(std::optional<platform::Error>)>) override {}
        void storeQNUserCredentialsToSwUserCredentialsInParentController(MigrationCredentialsHolder& parent) override {
            parent.setSwCredentials(credentials(502, kTestPassword));
        }
    };
    state->qnUser = std::make_shared<StoringCreator>();
    keyBag->supported = true;
    setPelwick();
    setMode(MigrationModeFromKivo);
    // No credentials are passed and Continue is not pressed: making the hub is enough to fetch the
    // stored ones and unlock. It opens on the choose-system pane, so the unlock has no pane to
    // leave.
    makeHub();
    EXPECT_TRUE(keyBag->calls.contains("unlock 502 with authentication"));
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    // Inside setup, skipping locks the system again with the same stored uid. The next test has
    // the opposite case.
    hub->skippingMigration();
    pump();
    EXPECT_TRUE(keyBag->calls.contains("lock 502"));
}

TEST_F(WelcomeControllerTest, SkippingOutsideSetupIsAProgrammingErrorAndLocksNothing) {
    keyBag->supported = true;
    makeHub(credentials(501, kTestPassword));
    // Unlocks first, so that there is something to lock. On a locked system the lock count would
    // be 0 whatever skipping did.
    pressNext();
    hub->skippingMigration();
    pump();
    EXPECT_EQ(keyBag->calls.countOperation("lock"), 0u);
    EXPECT_TRUE(loggedFault(
        log, "Welcome pane: Skip migration button action is being invoked when the originating app (0) is not Pelwick!"));
}

TEST_F(WelcomeControllerTest, ALockedSourceVolumeIsOfferedTheUnlockPromptAndItsOutcomeLogged) {
    std::vector<std::string> asked;
    for (bool unlocked : {true, false}) {
        SCOPED_TRACE(unlocked);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // The prompt is put in before makeHub, so the hub is built with it. It answers at once
        // with this round's outcome and notes the volume it was asked about; asked is captured by
        // reference because it outlives both rounds.
        deps.services.volumeUnlockPrompt = [&asked, unlocked](const std::string& volume, platform::ui::Window* window,
                                                              std::function<void(bool)> done) {
            asked.push_back(volume);
            EXPECT_TRUE(window);
            done(unlocked);
        };
        makeHub();
        // The scanner's notice comes from another thread, through a weak pointer that is locked
        // first so that the hub cannot go away during the call. The pump afterwards lets the main
        // thread act on it.
        std::thread([client = scanner->client] {
            if (auto c = client.lock()) c->unlockSystemWithPrimaryID("disk3s1");
        }).join();
        pump();
        EXPECT_TRUE(logged(log, "WelcomeController: Regained Current Source Disk [Pane : MigrationWelcome]"));
        EXPECT_TRUE(logged(log, unlocked ? "WelcomeController: Successfully unlocked disk: disk3s1"
                                         : "WelcomeController: Failed to unlock disk: disk3s1"));
        hub->tearDown();
    }
    // One prompt for each round: a failed unlock is logged and not asked about again.
    EXPECT_EQ(asked.size(), 2u);
}

// --- Alerts

TEST_F(WelcomeControllerTest, EachAlertCodeShowsItsAlertAndUnknownCodesShowNothing) {
    // A null title marks a code that must show nothing.
    struct Case {
        MigrationAlertCode code;
        const char* title;
        const char* message;
    };
    // Code 3 is left out because its alert has two buttons and a choice to make; the next test
    // covers it. Code 6, the one a refused lock logs, has no alert of its own, which fits with
    // lock failures only being logged.
    const std::vector<Case> cases = {
        {1, "SOURCE_HAS_ERROR_TITLE", "SOURCE_HAS_SERVER_IN_USE_ERROR_DESCRIPTION"},
        {2, "SOURCE_HAS_ERROR_TITLE", "SOURCE_HAS_INVALID_TXT_RECORD_ERROR_DESCRIPTION"},
        {4, "SOURCE_HAS_ERROR_TITLE", "SOURCE_COULD_NOT_RETRIEVE_ADMIN_CREDENTIALS_ERROR_DESCRIPTION"},
        {5, "SOURCE_HAS_ERROR_TITLE", "SYSTEM_FAILED_TO_UNLOCK_ERROR_DESCRIPTION"},
        {7, "SOURCE_HAS_ERROR_TITLE", "ERROR_WRONG_PASSWORD"},
        {8, "SOURCE_HAS_ERROR_TITLE", "ERROR_USER_CREATION_FAILED"},
        {10, "MIGRATION_STARTUP_FAIL_TITLE", "MIGRATION_STARTUP_FAIL_DESC_ENGINE_STATE_NOT_IDLE"},
        {0, nullptr, nullptr},
        {6, nullptr, nullptr},
        {9, nullptr, nullptr},
        {11, nullptr, nullptr},
    };
    makeHub();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // One hub serves the whole table, and shownAlert goes on returning the last alert after it
        // is dismissed. Comparing with the earlier value is what tells a new alert from an old
        // one: for code 0 the alert of code 10 must still be there, unchanged.
        auto before = hub->shownAlert();
        hub->displayAlertOwingTo(c.code);
        if (!c.title) {
            EXPECT_EQ(hub->shownAlert(), before);
            EXPECT_TRUE(logged(log, fmt::format("Welcome Pane: ERROR: requested to display alert for {}", c.code)));
            continue;
        }
        auto alert = hub->shownAlert();
        ASSERT_TRUE(alert);
        ASSERT_NE(alert, before);
        EXPECT_EQ(alert->alertStyle(), platform::ui::AlertStyle::Critical);
        EXPECT_EQ(alert->messageText(), text(c.title));
        EXPECT_EQ(alert->informativeText(), text(c.message));
        ASSERT_EQ(alert->buttons().size(), 1u);
        EXPECT_TRUE(alert->isShown());
        EXPECT_EQ(host->window()->attachedSheet(), &alert->window());
        // Dismisses the sheet, so the next code starts with none on the window.
        EXPECT_TRUE(driver.press(text("OK_BUTTON")));
        EXPECT_FALSE(alert->isShown());
        // Closing a one-button alert only informs; it does not leave the pane.
        EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
    }
}

TEST_F(WelcomeControllerTest, TheBusyFileProviderAlertProceedsToServingOrGoesBack) {
    for (bool proceed : {true, false}) {
        SCOPED_TRACE(proceed);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        makeHub();
        hub->displayAlertOwingTo(3);
        auto alert = hub->shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->messageText(), text("MIGRATION_STARTUP_WARNING_TITLE"));
        ASSERT_EQ(alert->buttons().size(), 2u);
        // Code 3 is a warning that can be overridden: Proceed goes on to the serving pane, while
        // Go Back closes the sheet and stays on the first one.
        EXPECT_TRUE(driver.press(text(proceed ? "MIGRATION_BUTTON_PROCEED" : "GO_BACK_BUTTON")));
        pump();
        EXPECT_EQ(hub->currentPaneID(), proceed ? MigrationPaneToAnotherKivo : MigrationPaneWelcome);
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, AnAlertAskedForOffTheMainThreadIsRefused) {
    makeHub();
    // The hub does not pass the request on to the main thread; it drops it and logs a fault. The
    // join comes before the checks, so they do not race with the call.
    std::thread([h = hub] { h->displayAlertOwingTo(1); }).join();
    EXPECT_FALSE(hub->shownAlert());
    EXPECT_TRUE(loggedFault(log, "Tried to display Alert from a non-main thread."));
}

TEST_F(WelcomeControllerTest, TheSourceDiskNoticeReachesOnlyTheCustomiseAndProgressPanes) {
    struct Case {
        MigrationPaneID pane;
        bool passed;
    };
    // Panes 4 and 5 are passed the notice, while on the others listed the hub logs that it ignores
    // it.
    for (const auto& c : {Case{4, true}, Case{5, true}, Case{2, false}, Case{3, false}, Case{6, false}, Case{8, false},
                          Case{10, false}}) {
        SCOPED_TRACE(c.pane);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // Mode, progress values, recorded calls and log start afresh for each pane, so the way one
        // pane was reached does not affect the next and old lines cannot satisfy the checks.
        setMode(0);
        progress->values = {};
        paneCalls.clear();
        log.clear();
        reach(c.pane);
        std::thread([client = scanner->client] {
            if (auto cl = client.lock()) cl->systemScannerLostCurrentSourceDisk(true);
        }).join();
        pump();
        EXPECT_EQ(paneCalls.contains(fmt::format("pane {} lostSourceDisk true", c.pane)), c.passed);
        const std::string name = PaneIdentifiersTransformer::nameForPaneID(c.pane);
        EXPECT_TRUE(logged(log, "WelcomeController: Lost Current Source Disk [Pane : " + name + "]"));
        // Exactly one of the two outcomes must hold. On pane 4 the pane's call is recorded and no
        // "Ignoring" line appears; on pane 2 it is the other way round. The "Lost" line is
        // expected in both.
        EXPECT_EQ(logged(log, "WelcomeController: Ignoring notice of scanner losing Current Source Disk [Pane : " + name + "]"),
                  !c.passed);
        hub->tearDown();
    }
}

// --- Power warning

// On battery; a power adapter is connected `after` into the watch.
platform::power::PowerFacts onBattery(std::optional<std::int64_t> adapterAfterSeconds) {
    platform::power::PowerFacts facts;
    // The second field is what separates battery from mains: false here, true in the change below
    // and in the mains test.
    facts.powerSource = {true, false, 40};
    // With 30 the facts start on battery and gain one change to mains 30 seconds into the watch.
    // Without a value no change is queued, so the battery state lasts for the whole test.
    if (adapterAfterSeconds) facts.changes.push_back({*adapterAfterSeconds, {true, true, 40}});
    return facts;
}

TEST_F(WelcomeControllerTest, OnBatteryTheWarningAsksBeforeTheFirstPaneIsLeft) {
    struct Case {
        const char* what;
        const char* press;
        MigrationPaneID pane;
        bool bypassed;
        bool watching;
    };
    // Continuing sets the bypass and ends the watch on the power source. Cancelling stays on pane
    // 1 but keeps the watch, so that an adapter connected later can still move the hub on, as the
    // next test shows.
    const std::vector<Case> cases = {
        {"continue on battery", "CONTINUE_BUTTON", 2, true, false},
        {"cancel", "CANCEL_BUTTON", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        log.clear();
        power = onBattery(std::nullopt);
        makeHub();
        pressNext();
        ASSERT_TRUE(hub->acPowerAlert());
        EXPECT_EQ(hub->acPowerAlert()->alertStyle(), platform::ui::AlertStyle::Warning);
        EXPECT_EQ(hub->acPowerAlert()->messageText(), text("POWER_WARNING_TITLE"));
        EXPECT_TRUE(logged(log, "Power Alert [shown]"));
        EXPECT_TRUE(driver.press(text(c.press)));
        pump();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        EXPECT_EQ(hub->bypassWarningAboutACPower(), c.bypassed);
        EXPECT_EQ(hub->isObservingPowerSource(), c.watching);
        // Leaves the first pane a second time. The machine is still on battery, so only the bypass
        // can keep the warning away, and the count stays at 1.
        if (c.bypassed) {
            pressBack();
            pressNext();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem) << "no second warning once bypassed";
            EXPECT_EQ(loggedCount(log, "Power Alert [shown]"), 1u);
        }
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, ConnectingAPowerAdapterWithdrawsTheWarningAndMovesOn) {
    // The adapter must have the same effect whether the warning is still up for the first time or
    // was cancelled and raised again.
    for (bool cancelledFirst : {false, true}) {
        SCOPED_TRACE(cancelledFirst);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        log.clear();
        power = onBattery(30);
        makeHub();
        pressNext();
        auto warning = hub->acPowerAlert();
        ASSERT_TRUE(warning);
        if (cancelledFirst) {
            EXPECT_TRUE(driver.press(text("CANCEL_BUTTON")));
            pressNext();  // on battery still: warned again, one watch only
            EXPECT_EQ(loggedCount(log, "Power Alert [shown]"), 2u);
            // The second Continue made a new alert. The checks below need that one, as the first
            // was already closed by Cancel.
            warning = hub->acPowerAlert();
        }
        EXPECT_TRUE(hub->isObservingPowerSource());
        // Reaches the change that onBattery(30) queued. The clock has stood still until now, so
        // both warnings above were raised while on battery.
        driver.advance(30s);
        pump();
        EXPECT_FALSE(warning->isShown());
        EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
        // Moving on because mains power arrived is not the same as choosing to ignore the warning.
        // The bypass stays false, and the "ignored and continued" line must not be logged.
        EXPECT_FALSE(hub->bypassWarningAboutACPower());
        EXPECT_FALSE(hub->isObservingPowerSource());
        EXPECT_TRUE(logged(log, "Power Alert [Power source detected, alert autodismissed]"));
        EXPECT_FALSE(logged(log, "Power Alert [ignored and continued]"));
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, OnMainsPowerTheWarningNeverShows) {
    power.powerSource = {true, true, 80};
    makeHub();
    pressNext();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    EXPECT_FALSE(hub->acPowerAlert());
    // On mains there is nothing to wait for, so no watch is started either.
    EXPECT_FALSE(hub->isObservingPowerSource());
}

// --- Nearby-action announcement

void setSuppression(const platform::Value& value) {
    platform::Preferences preferences("corvane.shiftwell", platform::PrefUser::Any, platform::PrefHost::Current);
    preferences.set("suppressProximity", value);
    // The value is written out here, before the hub is made, because the hub reads the preference
    // for itself and not through this object.
    ASSERT_TRUE(preferences.synchronize());
}

TEST_F(WelcomeControllerTest, OnlyABooleanTrueSuppressesTheAnnouncement) {
    struct Case {
        const char* what;
        platform::Value value;
        bool announced;
    };
    // The value is not converted: the string YES and the number 1 do not count as true, so the
    // announcement still goes out. Only the third case suppresses it.
    const std::vector<Case> cases = {
        {"absent", platform::Value(), true},
        {"false", platform::Value(false), true},
        {"true", platform::Value(true), false},
        {"the string YES", platform::Value("YES"), true},
        {"the number 1", platform::Value(1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        log.clear();
        setSuppression(c.value);
        reach(MigrationPaneChooseSystem);
        EXPECT_EQ(advertiser->isActive(), c.announced);
        EXPECT_EQ(hub->migrationProximityHandler().broadcasting(), c.announced);
        // The suppression line must appear exactly when nothing is announced, so a silent hub
        // always has its reason in the log.
        EXPECT_EQ(logged(log, "Migration proximity is suppressed by system preference"), !c.announced);
        if (c.announced) {
            EXPECT_EQ(advertiser->advertiseRate(), 0);
            EXPECT_EQ(advertiser->nearbyActionType(), 48);
        }
        hub->tearDown();
        // The advertiser is shared by the rounds. Ending the broadcast here keeps an announcement
        // from one case from being taken for that of the next; in the suppressed case it does
        // nothing, as none was started.
        hub->migrationProximityHandler().endBroadcastForMigration();
    }
}

TEST_F(WelcomeControllerTest, TheAnnouncementFollowsThePanes) {
    setMode(MigrationModeFromKivo);
    makeHub();
    // In this mode the announcement is running as soon as the hub is made, with no button pressed.
    EXPECT_TRUE(advertiser->isActive());
    hub->updateSystem(UpdateKindMinor);  // to pane 9
    pump();
    EXPECT_FALSE(advertiser->isActive());
    EXPECT_TRUE(logged(log, "Ending migration broadcast"));
}

TEST_F(WelcomeControllerTest, TheHandlerStartsOnceStopsOnlyWhatItStartedAndAFailedActivationStillCounts) {
    // Built directly on the advertiser with no hub, so the starts and stops are exactly those made
    // below.
    HXMigrationProximityHandler handler(advertiser);
    handler.endBroadcastForMigration();
    EXPECT_FALSE(logged(log, "Ending migration broadcast")) << "a stop without a start does nothing";
    handler.beginBroadcastingForMigration();
    // The second start finds a broadcast under way and does nothing, so the log line is counted
    // once.
    handler.beginBroadcastingForMigration();
    EXPECT_EQ(loggedCount(log, "Beginning migration broadcast"), 1u);
    // The result of the activation comes back later through the run loop, so it has to be waited
    // for.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged(log, "Bluetooth broadcasting"); }));
    handler.endBroadcastForMigration();
    EXPECT_FALSE(advertiser->isActive());

    // Makes the next activation fail with the text "radio off", which the handler must carry into
    // its log line.
    root.write("/var/lib/arvenel/services/nearby-action.plist",
               R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>ActivationError</key><string>radio off</string></dict></plist>)");
    handler.beginBroadcastingForMigration();
    EXPECT_TRUE(testing_support::pumpUntil([&] { return logged(log, "Error activating bluetooth: radio off"); }));
    EXPECT_TRUE(handler.broadcasting()) << "a failed activation still counts as broadcasting";
    handler.beginBroadcastingForMigration();
    // The log is not cleared in this test: one line comes from the first start and one from the
    // start that failed. The last call adds none, because the failed start still counts as
    // broadcasting.
    EXPECT_EQ(loggedCount(log, "Beginning migration broadcast"), 2u);
}

}  // namespace
