#include "app/panes/PelwickStrings.h"
#include "flow/neighbours/MigrationTypes.h"
#include "migration/hub/WelcomeController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Alert.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/RadioGroup.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "platform/ui/testing/UITestDriver.h"
#include "support/LogChecks.h"
#include "support/TempRoot.h"

#include "HubFixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace hubtests;
using namespace std::chrono_literals;
using testing_support::logged;
using testing_support::loggedFault;

// --- Construction and the start decision

TEST_F(WelcomeControllerTest, TheStartDecisionFollowsTheStartUpModeAndTheDaemonsState) {
    // A null-free table: every row states all three results. The four progress values are written
    // in the order engine, type, state, combined, so {2, 2, 1, false} is a busy engine with a type
    // 2 request in state 1.
    struct Case {
        const char* what;
        std::uint64_t startUp;
        std::uint64_t mode;
        MigrationProgressValues values;  // engine, type, state, combined
        MigrationPaneID pane;
        bool postReboot;
        std::int64_t cannotStart;
    };
    // Rows differ in as little as one value. With start-up 0, {2, 2, 1, false} opens pane 5 and
    // {2, 2, 3, false} opens pane 10. After the migration's restart (start-up 2), all zeros lead
    // to pane 5, but a request state of 1 falls back to pane 1. A lone update request, {0, 4, 0,
    // false}, also starts at pane 1 and is the one row that leaves an error code, 10.
    const std::vector<Case> cases = {
        {"resuming after an inline update wins over a busy daemon", 1, 0, {2, 4, 2, true}, 2, false, 0},
        {"launched for the migration application starts fresh", 3, 0, {2, 0, 2, false}, 1, false, 0},
        {"combined update request needing a restart", 0, 0, {0, 4, 2, true}, 10, false, 0},
        {"combined upgrade request still running", 0, 0, {0, 1, 1, true}, 5, true, 0},
        {"update request alone: busy, fresh start", 0, 0, {0, 4, 0, false}, 1, false, 10},
        {"engine busy, request running", 0, 0, {2, 2, 1, false}, 5, true, 0},
        {"engine busy, request state 3 taken like a restart", 0, 0, {2, 2, 3, false}, 10, false, 0},
        {"after the migration's restart with nothing left", 2, 0, {0, 0, 0, false}, 5, true, 0},
        {"after the migration's restart with a request state", 2, 0, {0, 0, 1, false}, 1, false, 0},
        {"fresh, from a Windows computer", 0, MigrationModeFromWindows, {}, 3, false, 0},
        {"fresh, from another Kivo", 0, MigrationModeFromKivo, {}, 2, false, 0},
        {"fresh, to another Kivo", 0, MigrationModeToKivo, {}, 8, false, 0},
        {"fresh, no mode", 0, MigrationModeNone, {}, 1, false, 0},
        {"fresh, nearby device", 0, MigrationModeFromFonira, {}, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a row would be judged on the progress values read by the first row's hub,
        // and its own values below would go unseen.
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        setStartUp(c.startUp);
        setMode(c.mode);
        progress->values = c.values;
        // The start decision is made while the hub is built, so start-up mode, migration mode and
        // progress values must be in place before this call.
        auto made = makeHub();
        EXPECT_EQ(made->currentPaneID(), c.pane);
        EXPECT_EQ(made->isProceedingToProgressPanePostReboot(), c.postReboot);
        EXPECT_EQ(made->cannotStartMigrationError(), c.cannotStart);
        // The welcome page shows the hub's own controls, so a pane controller is required just for
        // the other start panes.
        if (c.pane != MigrationPaneWelcome) {
            EXPECT_TRUE(made->controllerForPane(c.pane));
        }
        // Start-up 1 skips the welcome choice, so the hub has to fill in the mode itself: it
        // reports from-Kivo although mode 0 was set.
        if (c.startUp == 1) {
            EXPECT_TRUE(made->doneUpdating());
            EXPECT_EQ(made->finalModeSelected(), MigrationModeFromKivo);
        }
        made->tearDown();
    }
    // Waits for the call instead of looking once, so the check holds even if the clean-up is
    // requested a little after the hub is built. It is placed after the loop and does not say
    // which row caused it.
    EXPECT_TRUE(progress->calls.waitFor("removeAbandonedBackups"));
}

// Values changed between two hubs must not change the second hub's start pane. The scanner count
// of 2 shows that the other set-up work is still done per hub; it is just the daemon reading that
// is shared.
TEST_F(WelcomeControllerTest, TheDaemonsStateIsReadOncePerProcessAndSeenByEveryHub) {
    progress->values = {2, 0, 2, false};
    makeHub();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneRestart);
    hub->tearDown();
    // All-zero values would open the welcome pane if they were read again, as the fresh row
    // without a mode shows in the start decision table.
    progress->values = {};
    makeHub();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneRestart) << "a second hub sees the first read";
    EXPECT_EQ(progress->calls.count("currentValues"), 1u);
    EXPECT_EQ(scanner->added, 2);
}

// The pane ID and the page can part ways here: the ID already says choose system, while the page
// on show is still the earlier one because there is no controller to supply a view.
TEST_F(WelcomeControllerTest, APaneWithoutAFactoryIsLoggedAndTheHubStays) {
    // The empty registry has to reach deps before the hub is built, and the from-Kivo mode then
    // makes the hub ask for pane 2 at once.
    registry = std::make_shared<MigrationPaneRegistry>();
    deps.panes = registry;
    setMode(MigrationModeFromKivo);
    makeHub();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    EXPECT_FALSE(hub->controllerForPane(MigrationPaneChooseSystem));
    EXPECT_TRUE(logged(log, "Welcome Pane: ERROR: no controller can be made for MigrationChooseSystem yet"));
    auto page = hub->currentTemplateView();
    EXPECT_EQ(hub->templateView(), page) << "without a controller the previous page stays";
}

// --- Pages

TEST_F(WelcomeControllerTest, EachPaneGetsItsPageWithTheControllersViewAndPaneOneHasNamedControls) {
    // A null body means that the page must have an empty body text, not that the body goes
    // unchecked. Pane 7 is left out because its texts come from its controller; the next test
    // covers it.
    struct Case {
        MigrationPaneID pane;
        const char* title;
        const char* body;
        int style;
    };
    const std::vector<Case> cases = {
        {1, "WELCOME_TITLE", "WELCOME_DESCRIPTION", 1},
        {2, "SOURCE_SELECTION_TITLE", "SOURCE_SELECTION_DESCRIPTION", 2},
        {3, "PAIRING_TITLE", "PAIRING_DESCRIPTION", 2},
        {4, "CUSTOMIZATION_TITLE", "CUSTOMIZATION_DESCRIPTION", 2},
        {5, "PROGRESS_TITLE", nullptr, 2},
        {6, "SUMMARY_TITLE", "SUMMARY_BODY_TEXT", 2},
        {8, "SOURCE_AWAITING_SELECTION_TITLE", nullptr, 2},
        {9, "UPDATE_INSTALLING_TITLE", nullptr, 2},
        {10, "MIGRATION_RESTART_TITLE", "MIGRATION_RESTART_HEADER", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // Mode and progress values go back to neutral in each row, so that the start decision does
        // not send the hub to another pane before reach() begins.
        setMode(0);
        progress->values = {};
        reach(c.pane);
        auto page = hub->currentTemplateView();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->title.get(), text(c.title));
        EXPECT_EQ(page->bodyText.get(), c.body ? text(c.body) : std::string());
        EXPECT_EQ(page->contentLayoutStyle.get(), c.style);
        EXPECT_FALSE(page->extraWideContent.get());
        if (c.pane == MigrationPaneWelcome) {
            EXPECT_TRUE(driver.isShown(WelcomeController::kIntentionLabel));
            auto* choices = driver.find<platform::ui::RadioGroup>(WelcomeController::kChoices);
            ASSERT_TRUE(choices);
            EXPECT_FALSE(choices->accessibilityLabel.get().empty());
            for (std::size_t i = 0; i < choices->count(); ++i) EXPECT_FALSE(choices->button(i)->title.get().empty());
        } else {
            EXPECT_TRUE(driver.isShown(fmt::format("TestPane{}", c.pane)));
        }
        hub->tearDown();
    }
}

// The page pointer is fetched once and read after each update, so the test also shows that the
// body text is changed on the page in place. An absent text clears the body to an empty string.
TEST_F(WelcomeControllerTest, TheDonePageTakesItsTextsFromTheDoneControllerAndBodyTextsCanBeEmptied) {
    reach(MigrationPaneDone);
    auto page = hub->currentTemplateView();
    EXPECT_EQ(page->title.get(), "Your data has moved");
    EXPECT_EQ(page->bodyText.get(), "Everything came over.");
    EXPECT_EQ(page->contentLayoutStyle.get(), 1);
    hub->updateBodyText(std::nullopt);
    EXPECT_EQ(page->bodyText.get(), "");
    hub->updateBodyText("Copying");
    EXPECT_EQ(page->bodyText.get(), "Copying");
}

// Appearing names the window after the current pane, while the direct call uses the ID it is
// given, here one that differs from the pane that was reached.
TEST_F(WelcomeControllerTest, TheWindowIsNamedAfterThePaneOnShow) {
    reach(MigrationPaneChooseSystem);
    hub->viewDidAppear();
    EXPECT_EQ(host->window()->accessibilityIdentifier.get(), "MigrationChooseSystem");
    hub->updateWindowIdentifierWithPaneID(MigrationPaneToAnotherKivo);
    EXPECT_EQ(host->window()->accessibilityIdentifier.get(), "MigrationToAnotherKivo");
}

// Two hubs are needed: the first runs inside setup, where the choice is hidden, and the second
// runs outside it with a starting pane named in the credentials.
TEST_F(WelcomeControllerTest, InsideSetupTheSourceServingChoiceIsHiddenAndACallerCanAskForIt) {
    setPelwick();
    makeHub();
    auto* choices = driver.find<platform::ui::RadioGroup>(WelcomeController::kChoices);
    ASSERT_TRUE(choices);
    // Indexes count from zero, so this is the third choice. It is hidden but still in the group,
    // which keeps the indexes of the choices stable.
    EXPECT_TRUE(choices->button(2)->hidden.get());
    hub->tearDown();

    platform::ipc::SecretDictionary credentials;
    credentials.setValue(kIntendedDrummetStartingPaneKey, platform::Value("MigrationToAnotherKivo"));
    // Puts the second hub outside setup again, so the choice that the credentials ask for can be
    // offered.
    state->answers.set("originatingApplication", std::uint64_t{0});
    makeHub(credentials);
    EXPECT_EQ(hub->finalOptionSelected(), WelcomeChoice::ToAnotherKivo);
    // Building the hub just selects the choice; the move to the other pane waits for the page to
    // appear. pump() then lets the queued press and its outcome through.
    hub->viewDidAppear();
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneToAnotherKivo) << "the first appearance presses Continue";
    hub->pressedLeftButton();
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome);
    EXPECT_EQ(hub->finalOptionSelected(), WelcomeChoice::ToAnotherKivo) << "pre-selected on every load";
    // A second automatic press would throw the person off the welcome page each time they came
    // back to it, and Back would have no lasting effect.
    hub->viewDidAppear();
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome) << "but pressed only once per process";
}

// --- Buttons

TEST_F(WelcomeControllerTest, TheButtonsFollowThePaneTable) {
    // A null cancel title is not compared, because the button is hidden in those rows. Being
    // enabled and having an action are separate columns: choose system inside setup has an enabled
    // Back button to which the hub attaches no action.
    struct Case {
        const char* what;
        MigrationPaneID pane;
        bool pelwick;
        bool resumed;
        bool cancelShown;
        const char* cancelTitle;
        bool previousEnabled;
        bool previousAction;
        bool nextEnabled;
        const char* nextTitle;
    };
    const std::vector<Case> cases = {
        {"welcome", 1, false, false, true, "QUIT_BUTTON", false, false, true, "CONTINUE_BUTTON"},
        {"welcome inside setup", 1, true, false, true, "NOT_NOW_BUTTON", false, false, true, "CONTINUE_BUTTON"},
        {"choose system", 2, false, false, false, nullptr, true, true, true, "CONTINUE_BUTTON"},
        {"choose system after an update", 2, false, true, true, "QUIT_BUTTON", false, false, true, "CONTINUE_BUTTON"},
        {"choose system inside setup", 2, true, false, true, "NOT_NOW_BUTTON", true, false, true, "CONTINUE_BUTTON"},
        {"pairing", 3, false, false, false, nullptr, true, true, false, "CONTINUE_BUTTON"},
        {"pairing inside setup", 3, true, false, true, "NOT_NOW_BUTTON", true, true, false, "CONTINUE_BUTTON"},
        {"customise", 4, false, false, false, nullptr, true, true, true, "CONTINUE_BUTTON"},
        {"progress", 5, false, false, false, nullptr, false, false, true, "CANCEL_BUTTON"},
        {"summary", 6, false, false, false, nullptr, false, false, true, "CONTINUE_BUTTON"},
        {"done", 7, false, false, false, nullptr, false, false, true, "BUTTON_DONE"},
        {"serving as source", 8, false, false, false, nullptr, true, true, false, "CONTINUE_BUTTON"},
        {"update", 9, false, false, false, nullptr, false, false, false, "CONTINUE_BUTTON"},
        {"restart", 10, false, false, false, nullptr, false, false, true, "RESTART_BUTTON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        setMode(0);
        progress->values = {};
        // Inside or outside setup is decided by the originating application, which is written in
        // every row so that a setup row does not carry over into the next one.
        state->answers.set("originatingApplication", std::uint64_t{c.pelwick ? std::uint64_t{OriginatingApplicationPelwick} : 0u});
        setStartUp(c.resumed ? StartUpModeResumeAfterUpdate : StartUpModeFresh);
        // Clears the recorded buttons, otherwise a value left by the previous row could satisfy a
        // check that the new pane never set.
        host->buttons = {};
        reach(c.pane);
        const Buttons& b = host->buttons;
        EXPECT_EQ(!b.cancelHidden, c.cancelShown);
        if (c.cancelTitle) {
            EXPECT_EQ(b.cancelTitle, text(c.cancelTitle));
        }
        EXPECT_EQ(b.previousEnabled, c.previousEnabled);
        // The action is a callable, so the conversion tells whether one was attached without
        // running it.
        EXPECT_EQ(static_cast<bool>(b.previousAction), c.previousAction);
        EXPECT_EQ(b.nextEnabled, c.nextEnabled);
        EXPECT_EQ(b.nextTitle, text(c.nextTitle));
        // Holds for the progress row too, as reach() picks no network source; the connection
        // details test covers the case where the button is offered.
        EXPECT_TRUE(b.alternateHidden);
        hub->tearDown();
    }
}

// The same pane is titled BUTTON_DONE in the button table. Here, inside setup with no
// administrator, the person still has steps ahead and the title becomes Continue.
TEST_F(WelcomeControllerTest, DoneSaysContinueInsideSetupWhileNoAdministratorExists) {
    setPelwick();
    hasAdmins = false;
    // Scripted before reach(), since the title is read straight after arriving and a later change
    // would come too late to influence it.
    scripts[MigrationPaneProgress].progressDone = true;
    reach(MigrationPaneDone);
    EXPECT_EQ(host->buttons.nextTitle, text("CONTINUE_BUTTON"));
}

// The path is walked by hand instead of with reach(), because the result depends on the source
// chosen on pane 2: its Network entry decides whether the button is offered.
TEST_F(WelcomeControllerTest, ConnectionDetailsAreOfferedOnProgressForANetworkSourceOnly) {
    for (bool network : {true, false}) {
        SCOPED_TRACE(network);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        host->buttons = {};
        makeHub();
        pressNext();  // the from-Kivo-sources choice is the first one
        ASSERT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
        scripts[MigrationPaneChooseSystem].finalSystem = platform::Value::dictionary({{"Network", network}});
        pressNext();
        // Stands for the customise pane reporting that it is ready. The press before it hands over
        // the source, and the press after it leaves customise for progress.
        hub->proceedToNextPane();
        pump();
        pressNext();
        ASSERT_EQ(hub->currentPaneID(), MigrationPaneProgress);
        EXPECT_EQ(host->buttons.alternateHidden, !network);
        EXPECT_EQ(hub->shouldSetupForAlternateButton(), network);
        if (network) {
            EXPECT_EQ(host->buttons.alternateTitle, text("CONN_DETS_BUTTON_TITLE"));
            EXPECT_FALSE(host->buttons.alternateEnabled) << "offered disabled until the pane's sheet exists";
            hub->enableAlternateButton(true);
            EXPECT_TRUE(host->buttons.alternateEnabled);
            // The hub does not show the sheet itself; it passes the click on to the progress
            // pane's controller, which records the call.
            click(host->buttons.alternateAction);
            EXPECT_TRUE(paneCalls.contains("pane 5 displayConnectionDetailsSheet"));
            EXPECT_FALSE(host->buttons.previousEnabled);
        } else {
            // Sets a known false first, so that a wrong enabling by the next call would show up as
            // a change.
            host->buttons.alternateEnabled = false;
            hub->enableAlternateButton(true);
            EXPECT_FALSE(host->buttons.alternateEnabled) << "no button offered: nothing to enable";
        }
        hub->tearDown();
    }
}

// Both notes are made on the press itself and do not depend on leaving the pane, since without a
// source Continue is handled inside pane 2.
TEST_F(WelcomeControllerTest, AnalyticsNoteTheModeAndTheManagedConfigurationOnContinue) {
    reach(MigrationPaneChooseSystem);
    pressNext();  // no source yet: the pane advances within itself
    EXPECT_TRUE(analytics->calls.contains("noteUserSelectedPelwickMigrationMode 3"));
    EXPECT_TRUE(analytics->calls.contains("noteManagedMigrationConfigurationType 2"));
}

// --- The pane state machine

TEST_F(WelcomeControllerTest, FromKivoSourcesTheRoadRunsThroughCustomiseAndProgressToDone) {
    // Walks the whole standalone path with presses, so each step also proves that the previous one
    // left the hub in a usable state.
    makeHub();
    EXPECT_TRUE(driver.choose(WelcomeController::kChoices, text("WELCOME_MIGRATE_FROM_KIVO_SOURCES_BUTTON_TITLE")));
    pressNext();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    EXPECT_TRUE(advertiser->isActive()) << "source selection announces";

    // Without a final system the hub has nothing to hand on, so it passes the press to the pane
    // and stays.
    pressNext();
    EXPECT_TRUE(paneCalls.contains("pane 2 pressedRightButton")) << "no source yet";
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);

    // With a source, Continue stops the announcing and builds the customise controller from the
    // chosen system's dictionary at once. The change of pane comes later, so for a while the
    // controller for pane 4 exists while pane 2 is still current.
    scripts[MigrationPaneChooseSystem].finalSystem = platform::Value::dictionary({{"Name", "Ada"}});
    pressNext();
    EXPECT_FALSE(advertiser->isActive());
    EXPECT_TRUE(paneCalls.contains("make 4 " + platform::Value::dictionary({{"Name", "Ada"}}).description()));
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem) << "the customise pane calls back when ready";
    hub->proceedToNextPane();
    pump();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneCustomize);
    EXPECT_TRUE(paneCalls.contains("pane 2 exitingThisPane"));

    // The customise pane can veto Continue. The same press goes through as soon as its answer
    // turns true, without any other call in between.
    scripts[MigrationPaneCustomize].canProceed = false;
    pressNext();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneCustomize) << "still resolving";
    scripts[MigrationPaneCustomize].canProceed = true;
    pressNext();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneProgress);
    EXPECT_FALSE(paneCalls.contains("pane 4 submitRequest")) << "terms are for runs inside setup";

    pressNext();  // progress done, no restart, nothing wrong
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneDone);
    // The list of incompatible applications is fetched on leaving progress, because it decides
    // between the summary and the done pane; an empty list leads straight to done.
    EXPECT_TRUE(progress->calls.contains("incompatibleApplications"));
    pressNext();
    EXPECT_TRUE(host->calls.contains("quitMigration"));
}

TEST_F(WelcomeControllerTest, LeavingTheProgressPaneDependsOnTheOutcome) {
    // The two call columns are optional: null means that nothing is checked there. Request state 2
    // normally means the restart pane, 10, but with a deferred update waiting the same state gives
    // pane 7 and hands control to the host.
    struct Case {
        const char* what;
        bool done;
        bool canceled;
        std::uint32_t requestState;
        bool incompatible;
        bool deferredUpdate;
        MigrationPaneID pane;
        const char* hostCall;
        const char* paneCall;
    };
    // An unfinished transfer does not leave pane 5 at all: the press turns into a question shown
    // by the pane.
    const std::vector<Case> cases = {
        {"clean", true, false, 0, false, false, 7, nullptr, nullptr},
        {"only incompatible applications", true, false, 0, true, false, 6, nullptr, nullptr},
        {"restart required", true, false, 2, false, false, 10, nullptr, nullptr},
        {"restart skipped for a deferred update", true, false, 2, false, true, 7, "goToNextPane", nullptr},
        {"not done: asks whether to stop", false, false, 0, false, false, 5, nullptr, "pane 5 displayReconfirmQuitAlert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        host->calls.clear();
        paneCalls.clear();
        scripts[MigrationPaneProgress].progressDone = c.done;
        progress->requestState = c.requestState;
        progress->incompatible = c.incompatible ? platform::Array{platform::Value::dictionary({{"Application Name", "Old"}})}
                                                : platform::Array{};
        // An empty optional is written when no update is waiting, so the product set by one row is
        // gone in the next.
        update->answers.set("deferredMandatoryUpdateProduct",
                            c.deferredUpdate ? std::optional<platform::Value>(platform::Value("13.1")) : std::nullopt);
        reach(MigrationPaneProgress);
        // Reaching the pane makes host calls of its own. They are dropped here because the
        // comparison below expects an exact list.
        host->calls.clear();
        pressNext();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        if (c.hostCall) {
            // Compares the order as well as the content: preparation and cookies have to be
            // complete before the host moves on.
            EXPECT_EQ(host->calls.lines(), (std::vector<std::string>{"prepareForPostMigrationDeferredMandatoryUpdate",
                                                                      "writeCookiesBeforeRestarting", c.hostCall}));
        }
        if (c.paneCall) {
            EXPECT_TRUE(paneCalls.contains(c.paneCall));
        }
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, FromWindowsTheHubPairsUpdatesFirstOrChoosesASource) {
    // A required update that is not yet downloaded wins over a new pairing: the third row has
    // both, stays on pane 1 and starts side trip 2. Once it is downloaded, the requirement no
    // longer holds the hub back and the last row goes on to pane 2.
    struct Case {
        const char* what;
        bool newPairing;
        bool deferredRequired;
        bool downloaded;
        MigrationPaneID pane;
        const char* hostCall;
    };
    const std::vector<Case> cases = {
        {"new pairing", true, false, false, 3, "acquirePowerAssertions"},
        {"no new pairing", false, false, false, 2, nullptr},
        {"deferred update not downloaded", true, true, false, 1, "sideTripTo 2"},
        {"deferred update downloaded", false, true, true, 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        host->calls.clear();
        progress->newPairing = c.newPairing;
        requirements->required = c.deferredRequired;
        // The flag is copied into the callable, which therefore does not depend on the loop's row
        // still existing when the hub or the fixture uses it.
        deps.deferredMandatoryUpdateDownloadCompleted = [downloaded = c.downloaded] { return downloaded; };
        makeHub();
        EXPECT_TRUE(driver.choose(WelcomeController::kChoices, text("WELCOME_MIGRATE_FROM_WINDOWS_BUTTON_TITLE")));
        pressNext();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        // The mode is recorded in every row, even in the one where the hub stays on the welcome
        // pane for the side trip.
        EXPECT_EQ(hub->finalModeSelected(), MigrationModeFromWindows);
        if (c.hostCall) {
            EXPECT_TRUE(host->calls.contains(c.hostCall));
        }
        // Pane 2 is shared by two paths, and the body text is what differs: coming from Windows
        // replaces the general source description.
        if (c.pane == MigrationPaneChooseSystem) {
            EXPECT_EQ(hub->currentTemplateView()->bodyText.get(), text("SELECT_SOURCE_WINDOWS_HEADER"));
        }
        hub->tearDown();
    }
}

// Code 0 opens pane 8; the other two codes tried, 1 and 10, leave the hub on the welcome pane with
// an alert.
TEST_F(WelcomeControllerTest, TheSourceServingChoiceAsksTheSourceCheckAndAlertsOnItsCode) {
    struct Case {
        std::uint64_t code;
        MigrationPaneID pane;
        bool alert;
    };
    for (const auto& c : {Case{0, 8, false}, Case{1, 1, true}, Case{10, 1, true}}) {
        SCOPED_TRACE(c.code);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        scripts[MigrationPaneToAnotherKivo].sourceCheck = std::nullopt;
        makeHub();
        EXPECT_TRUE(driver.choose(WelcomeController::kChoices, text("WELCOME_MIGRATE_TO_ANOTHER_KIVO_BUTTON_TITLE")));
        pressNext();
        EXPECT_EQ(hub->currentPaneID(), MigrationPaneWelcome) << "until the check answers";
        auto answer = std::move(scripts[MigrationPaneToAnotherKivo].heldSourceCheck);
        ASSERT_TRUE(answer);
        // The thread is joined before pump(), so the answer has been handed over by the time the
        // queued work runs. The pane changes are then made on the test's thread, not on the one
        // that answered.
        std::thread([answer, code = c.code] { answer(code); }).join();  // answers from any thread
        pump();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        EXPECT_EQ(hub->shownAlert() != nullptr, c.alert);
        if (c.alert) {
            EXPECT_TRUE(driver.press(text("OK_BUTTON")));
        }
        if (c.pane == MigrationPaneToAnotherKivo) {
            EXPECT_EQ(hub->finalModeSelected(), MigrationModeToKivo);
            // Continues from the source side: progress leads to done without passing through the
            // restart or summary panes.
            scripts[MigrationPaneProgress].progressDone = true;
            hub->proceedToNextPane();
            pump();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneProgress);
            pressNext();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneDone) << "this computer was the source";
        }
        hub->tearDown();
    }
}

TEST_F(WelcomeControllerTest, BackStepsToThePreviousPaneOrLetsThePaneHandleIt) {
    // The recorded call tells who dealt with the press. exitingThisPane appears where the hub left
    // the pane, pressedLeftButton where the pane used the press and the hub stayed.
    struct Case {
        const char* what;
        MigrationPaneID from;
        std::function<void(WelcomeControllerTest&)> arrange;
        MigrationPaneID to;
        const char* paneCall;
    };
    const std::vector<Case> cases = {
        {"choose system, accepted", 2, [](WelcomeControllerTest&) {}, 1, "pane 2 exitingThisPane"},
        {"choose system, stepped back within itself",
         2, [](WelcomeControllerTest& t) { t.scripts[2].leftAnswer = false; }, 2, "pane 2 pressedLeftButton"},
        {"pairing", 3, [](WelcomeControllerTest&) {}, 1, "pane 3 exitingThisPane"},
        {"customise collecting passwords",
         4, [](WelcomeControllerTest& t) { t.scripts[4].collectingPasswords = true; }, 4, "pane 4 pressedLeftButton"},
        {"customise", 4, [](WelcomeControllerTest&) {}, 2, "pane 4 exitingThisPane"},
        {"serving as source", 8, [](WelcomeControllerTest&) {}, 1, "pane 8 exitingThisPane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        scripts.clear();
        paneCalls.clear();
        host->calls.clear();
        setMode(0);
        reach(c.from);
        // Runs after reach() so that a changed script affects just the Back press and not the way
        // to the pane.
        c.arrange(*this);
        pressBack();
        EXPECT_EQ(hub->currentPaneID(), c.to);
        EXPECT_TRUE(paneCalls.contains(c.paneCall));
        // Leaving pairing undoes what entering it took: the power assertions are released and the
        // controller is dropped.
        if (c.from == MigrationPanePairing) {
            EXPECT_TRUE(host->calls.contains("releasePowerAssertions"));
            EXPECT_FALSE(hub->controllerForPane(MigrationPanePairing));
        }
        hub->tearDown();
    }
}

// Losing the daemon on pane 4 moves the hub to the error pane once the queued work has run, and
// Continue from there goes to done. A crash reported by the done pane is logged and otherwise
// ignored.
TEST_F(WelcomeControllerTest, AfterADaemonCrashContinueOpensTheSummaryExceptOnSummaryAndDone) {
    reach(MigrationPaneCustomize);
    hub->daemonConnectionLost();
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneError);
    EXPECT_TRUE(hub->daemonCrashed());
    pressNext();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneDone);
    hub->reportMigrationCrashed(MigrationPaneDone);
    EXPECT_TRUE(logged(log, "MigrationDone is reporting Migration daemon crashed (Ignoring)"));
}

// The update is made pending after the pane is reached, so it is the Done press itself that
// refuses: the host is not asked to quit and a fault is logged.
TEST_F(WelcomeControllerTest, DoneWithAPendingDeferredUpdateDoesNothing) {
    reach(MigrationPaneDone);
    update->answers.set("deferredMandatoryUpdateProduct", std::optional<platform::Value>(platform::Value("13.1")));
    pressNext();
    EXPECT_FALSE(host->calls.contains("quitMigration"));
    EXPECT_TRUE(loggedFault(log, "Done button invoked despite deferred mandatory udpate being needed. Ignoring."));
}

// A side trip leaves the hub on its pane until the host reports back with the kind and whether it
// was accepted. That answer, not the press, decides the next pane.
TEST_F(WelcomeControllerTest, SideTripsReturnWhereTheyShould) {
    // The licence inside setup: shown before the transfer, declined goes back.
    setPelwick();
    state->answers.set("shouldShowTerms", true);
    reach(MigrationPaneCustomize);
    pressNext();
    EXPECT_TRUE(host->calls.contains("sideTripTo 1"));
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneCustomize);
    hub->returnFromSideTrip(SideTripLicence, false);
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    EXPECT_FALSE(hub->termsWasShown());

    // Declining sent the hub back to pane 2, so a source is set again. The first call below hands
    // it over, and the second stands for the customise pane reporting that it is ready.
    scripts[MigrationPaneChooseSystem].finalSystem = platform::Value::dictionary({{"Name", "Ada"}});
    hub->proceedToNextPane();
    pump();
    hub->proceedToNextPane();
    pump();
    ASSERT_EQ(hub->currentPaneID(), MigrationPaneCustomize);
    // The refusal was not remembered as a showing, so going on from customise leads to the licence
    // again. Accepting it submits the request and opens progress.
    hub->proceedToNextPane();
    pump();
    hub->returnFromSideTrip(SideTripLicence, true);
    pump();
    EXPECT_TRUE(hub->termsWasShown());
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneProgress);
    EXPECT_TRUE(paneCalls.contains("pane 4 submitRequest"));

    // Wi-Fi from pane 2 re-enters the chosen path; other kinds and panes do nothing.
    hub->tearDown();
    WelcomeController::resetPrimaryProgressClientValuesForTesting();
    state->answers.set("originatingApplication", std::uint64_t{0});
    reach(MigrationPaneChooseSystem);
    // Chooses the path that the Wi-Fi return re-enters; for from-Kivo sources that is pane 2,
    // where the hub already stands.
    hub->pressedSomeRadioButton(WelcomeChoice::FromKivoSources);
    hub->returnFromSideTrip(SideTripWiFi, true);
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
    // A declined deferred update and an unknown kind, 7, are both accepted quietly and leave the
    // pane as it is.
    hub->returnFromSideTrip(SideTripDeferredUpdate, false);
    hub->returnFromSideTrip(7, true);
    pump();
    EXPECT_EQ(hub->currentPaneID(), MigrationPaneChooseSystem);
}

// Minor opens pane 9 directly, and so does None, though that one is logged as an error. Major
// first asks for the licence and stays on pane 2 until it is accepted. The unknown kind 5 changes
// nothing.
TEST_F(WelcomeControllerTest, UpdateSystemOpensTheUpdatePaneOrTheNewSystemsLicenceFirst) {
    struct Case {
        std::uint64_t kind;
        MigrationPaneID pane;
        bool licence;
    };
    for (const auto& c : {Case{UpdateKindMinor, 9, false}, Case{UpdateKindNone, 9, false}, Case{UpdateKindMajor, 2, true},
                          Case{5, 2, false}}) {
        SCOPED_TRACE(c.kind);
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        host->calls.clear();
        update->calls.clear();
        reach(MigrationPaneChooseSystem);
        hub->updateSystem(c.kind);
        pump();
        EXPECT_EQ(hub->currentPaneID(), c.pane);
        EXPECT_EQ(host->calls.contains("sideTripTo 1"), c.licence);
        if (c.licence) {
            hub->returnFromSideTrip(SideTripLicence, true);
            pump();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneUpdateSystem);
            // Once accepted, the flag that asks for the licence is switched off, which is recorded
            // as 0.
            EXPECT_TRUE(update->calls.contains("setNeedsToShowSLAForMigrationInlineUpdateProduct 0"));
        }
        // Tests the expected pane of the row, so the major update, which also ends on pane 9 by
        // way of the licence, does not go through this part.
        if (c.pane == MigrationPaneUpdateSystem) {
            hub->proceedToNextPane();
            pump();
            EXPECT_EQ(hub->currentPaneID(), MigrationPaneRestart);
            EXPECT_TRUE(paneCalls.contains("pane 9 exitingThisPane"));
        }
        hub->tearDown();
    }
    EXPECT_TRUE(logged(log, "Error: UpdateType [None], expected: [Minor/Major]"));
}

// Two separate hubs: Cancel on the welcome pane goes to the host, while Next on the restart pane
// goes to that pane's own controller.
TEST_F(WelcomeControllerTest, CancelQuitsFromTheFirstTwoPanesAndRestartRestarts) {
    reach(MigrationPaneWelcome);
    click(host->buttons.cancelAction);
    EXPECT_TRUE(host->calls.contains("quitMigration"));
    hub->tearDown();
    WelcomeController::resetPrimaryProgressClientValuesForTesting();
    reach(MigrationPaneRestart);
    pressNext();
    EXPECT_TRUE(paneCalls.contains("pane 10 restartNow"));
}

// An automatic Back inside setup is passed to the host instead of stepping to the welcome pane, so
// the hub's own pane ID stays at pairing.
TEST_F(WelcomeControllerTest, AutoBackInsideSetupLeavesTheMigrationPanes) {
    setPelwick();
    reach(MigrationPanePairing);
    hub->autoPressedLeftButton();
    EXPECT_TRUE(host->calls.contains("goToPreviousPane"));
    EXPECT_EQ(hub->currentPaneID(), MigrationPanePairing);
}

}  // namespace
