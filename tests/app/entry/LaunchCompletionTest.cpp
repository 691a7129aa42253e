/*
 * Checks what a launch has done by the time it finishes: the objects it builds and their order,
 * the markers sent to the daemon, the progress window, the menu bar, the per-user record and the
 * relaunch decision. Tests set answers on the fakes, call launch(), then read recorded calls and
 * log lines; table-driven ones call startOver() before each row. Later steps are triggered by
 * hand, such as the first-pane notification or the screen-lock notice. The last two tests create
 * the delegate without launching, to try single methods.
 */
#include "LaunchTestSupport.h"
#include "support/fakes/FakeMigrationStateManager.h"

#include "app/system/FrankenDrummetManager.h"
#include "app/window/PelwickWindowController.h"
#include "flow/neighbours/MigrationStateManagerProtocol.h"
#include "flow/engine/HXFlowController.h"
#include "flow/state/HXPerUserState.h"
#include "flow/state/SetupStateManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/NotificationCenter.h"
#include "platform/prefs/Preferences.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventTap.h"
#include "platform/ui/WindowServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using Platform = PelwickAppDelegate::Platform;

// Only the type is set, which is all the gesture filter is asked about here.
platform::ui::Event swipe() {
    platform::ui::Event e;
    e.type = platform::ui::EventType::Swipe;
    return e;
}

// Stands in for the first pane's arrival. It goes through the process-wide notification center, so
// a delegate observing there reacts no matter which test object made it.
void postFirstPaneLoaded() {
    platform::NotificationCenter::defaultCenter().post(PelwickAppDelegate::kFirstPaneLoadedNotification);
}

// The ready notices among the names posted between processes.
std::vector<std::string> readyNotices(FakeDelegatePlatform& fake) {
    // Filters by suffix, so other notifications posted during launch do not disturb an exact
    // comparison. Order and duplicates are kept, and a notice posted twice would show up.
    std::vector<std::string> ready;
    for (const auto& name : fake.notifications->posted.lines()) {
        if (name.ends_with(".ready")) ready.push_back(name);
    }
    return ready;
}

// --- the objects of a run, in their order

TEST_F(LaunchTest, AFirstBootBuildsStateQuitWindowAndFlowInThatOrderAndWiresThem) {
    asSetupUser(0, 0);
    struct AtWindowController {
        bool called = false;
        bool hadState = false;
        bool hadQuitManager = false;
        bool hadFlowController = false;
        bool flowMade = false;
    };
    // Held by shared pointer because the hook stored in the fake can outlive this test body's
    // locals.
    auto seen = std::make_shared<AtWindowController>();
    fake->onConfigureWindowController = [this, seen](PelwickWindowController&) {
        seen->called = true;
        // The null check covers a hook that runs before the fixture has stored its delegate; the
        // flag then stays false and the test fails instead of crashing.
        seen->hadState = delegate && delegate->setupStateManager();
        seen->hadQuitManager = delegate && delegate->quitManager();
        seen->hadFlowController = delegate && delegate->flowController();
        // The flow controller notes the launch in analytics when it is made.
        seen->flowMade = fake->analytics->calls.contains("setDrummetLaunchInformation 0 0 0");
    };
    // The window controller is configured during launch, when `delegate` is already set.
    launch();
    ASSERT_NE(delegate, nullptr);

    // Without this, the two negative checks on the flow controller would also pass if the hook had
    // never run.
    ASSERT_TRUE(seen->called);
    EXPECT_TRUE(seen->hadState);
    EXPECT_TRUE(seen->hadQuitManager);
    EXPECT_FALSE(seen->hadFlowController);
    // The launch line is missing at this moment but present after launch, which places the making
    // of the flow controller after the configuration of the window controller.
    EXPECT_FALSE(seen->flowMade);

    auto state = delegate->setupStateManager();
    ASSERT_NE(state, nullptr);
    ASSERT_NE(delegate->flowController(), nullptr);
    ASSERT_NE(delegate->windowController(), nullptr);
    EXPECT_TRUE(fake->analytics->calls.contains("setDrummetLaunchInformation 0 0 0"));
    // The wiring is checked by identity: the state object, window controller and delegate must
    // refer to the same objects, not merely to some object of the right type.
    EXPECT_EQ(state->appDelegate(), delegate.get());
    EXPECT_EQ(state->drummetManager(), delegate->pelwickManager());
    EXPECT_EQ(delegate->windowController()->flowController(), delegate->flowController());
    EXPECT_EQ(delegate->windowController()->setupStateManager(), state);
    EXPECT_NE(delegate->window(), nullptr);
    EXPECT_EQ(delegate->window(), delegate->windowController()->sharedWindow());
    EXPECT_FALSE(delegate->windowController()->windowsHiddenMode());

    EXPECT_TRUE(loggedInOrder({"- applicationDidFinishLaunching -", "Gestures Disabled",
                               "Initiating prefetch for migration state", "Removed resume drummet cookie"}));
    EXPECT_TRUE(fake->daemon->calls.contains("removeResumeDrummetCookie"));
    // 501 is the fake's default user id, the one the per-user test below finds in its cookie call.
    EXPECT_EQ(fake->daemon->calls.count("writeMiniDrummetCookieForUser 501"), 0u) << "only the per-user run";
    // The value comes from the fake's buildVersion, so the launch recorded the running system's
    // build in the per-user record.
    EXPECT_EQ(HXPerUserState::currentPerUserState().lastSeenDrummetBuildVersion(), std::optional<std::string>("24A335"));

    // Before launch finished: menu bar hidden and the lifecycle pre-tasks run.
    EXPECT_TRUE(driver.app().menuBarHidden.get());
    EXPECT_FALSE(driver.app().systemMenuEnabled.get());
    EXPECT_TRUE(fake->daemon->calls.contains("prePelwickTasks"));

    // The gesture filter is in the event stream.
    EXPECT_TRUE(delegate->hasEventTap());
    // The static call asks the installed taps directly, so no real event has to be delivered.
    EXPECT_TRUE(platform::ui::EventTap::dropsEvent(swipe()));

    // The first boot has no front-most enforcement.
    EXPECT_FALSE(delegate->hasBringToFrontTimer());
    // Read after launch so that activations made while launching are not counted. The signal from
    // process 900 must leave it unchanged.
    const int activations = driver.app().activationCount();
    driver.app().windowServer().applicationActivated.emit({900, "corvane.other", "Other"});
    EXPECT_EQ(driver.app().activationCount(), activations);
}

TEST_F(LaunchTest, ThePerUserRunRecordsItWasShownAndStartsItsRelaunchBookkeeping) {
    launch();
    ASSERT_NE(delegate, nullptr);
    // Confirms the kind of run first, since the bookkeeping checked below belongs to the per-user
    // run alone.
    ASSERT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MiniDrummet);
    EXPECT_TRUE(fake->daemon->calls.contains("writeMiniDrummetCookieForUser 501"));
    EXPECT_TRUE(logged("Wrote out that minidrummet was shown to this user with success: 1"));
    EXPECT_TRUE(logged("Removed resume drummet cookie"));
    EXPECT_TRUE(logged("Incrementing drummet relaunch count"));
    // Exactly one increment per launch matters because the relaunch decision compares this counter
    // with a limit.
    EXPECT_EQ(launchPreferences->calls.count("incrementMiniDrummetRelaunchCounter"), 1u);
    EXPECT_EQ(legal->calls.countOperation("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler"), 1u);
    EXPECT_TRUE(delegate->hasBringToFrontTimer());
    // The counterpart of the first-boot test, where the migration prefetch does appear in the log.
    EXPECT_FALSE(logged("Initiating prefetch for migration state"));
}

TEST_F(LaunchTest, FailedMarkerRepliesAreOnlyLogged) {
    // One switch makes the daemon's replies negative, so both the cookie removal and the shown
    // marker fail in the same launch.
    fake->daemon->answer = false;
    launch();
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(logged("Failed to remove resume drummet cookie"));
    EXPECT_TRUE(logged("Wrote out that minidrummet was shown to this user with success: 0"));
    // The window controller exists despite the failures, so neither reply stops the launch.
    EXPECT_NE(delegate->windowController(), nullptr);
}

TEST_F(LaunchTest, AMigrationRunPrefetchesAndADeferredMandatoryUpdateIsNoted) {
    struct Migration : fakes::FakeMigrationStateManager {
        // Atomic because the prefetch may arrive on a thread other than the one reading the count.
        std::atomic<int> prefetches{0};
        void prefetchPrimaryProgressClientValues() override { ++prefetches; }
    };
    auto migration = std::make_shared<Migration>();
    asSetupUser(2, 7);
    // The table is taken out and changed before launch, since the delegate gets its factories when
    // it is created.
    auto p = launchPlatform();
    p.factories.migrationStateManager = [migration](HXPrimaryType, HXSecondaryType, auto, auto) { return migration; };
    launch(std::move(p));
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(logged("Initiating prefetch for migration state"));
    // Waits for the prefetch rather than checking at once, because the log line tells only that it
    // was initiated.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return migration->prefetches.load() == 1; }));
    EXPECT_TRUE(fake->analytics->calls.contains("noteDeferredMandatoryUpdateMode 3"));
    EXPECT_FALSE(delegate->hasBringToFrontTimer());
}

TEST_F(LaunchTest, AResumedMigrationModeGoesToTheMigrationManager) {
    struct Migration : fakes::FakeMigrationStateManager {
        // Starts at 99, a value the resume data does not contain, so finding 2 afterwards proves
        // that the setter was called.
        std::atomic<std::uint64_t> mode{99};
        std::uint64_t selectedMigrationMode() const override { return mode; }
        void setSelectedMigrationMode(std::uint64_t m) override { mode = m; }
    };
    auto migration = std::make_shared<Migration>();
    asSetupUser(2, 2);
    // The mode travels in the daemon's user record as a signed 64-bit value and reaches the
    // migration manager as an unsigned one.
    fake->daemon->drummetUser.additionalInfo =
        platform::Value::dictionary({{"kHXResumeDrummetMigrationModeKey", platform::Value(std::int64_t{2})}});
    auto p = launchPlatform();
    p.factories.migrationStateManager = [migration](HXPrimaryType, HXSecondaryType, auto, auto) { return migration; };
    launch(std::move(p));
    ASSERT_NE(delegate, nullptr);
    EXPECT_TRUE(logged("Post resume, set migration mode to 2"));
    EXPECT_EQ(migration->mode.load(), 2u);
}

// --- before launch finishes: the progress window and the menu bar

TEST_F(LaunchTest, AFirstLoginRunShowsTheProgressWindowAtZeroAndKeepsItsWindowsHidden) {
    struct Case {
        std::vector<std::string> arguments;
        bool screenLockEnabled;
        std::vector<std::string> progress;
        bool hidden;
    };
    // The first row opens the window at 0 and leaves it open, with the run's own windows hidden.
    // The second never shows it and goes straight to 100, done and abort. The third records no
    // progress at launch because locking is enabled; the same closing sequence then follows the
    // lock notice, as the screen lock test shows.
    const std::vector<Case> cases = {
        {{"Upgrade"}, false, {"progress Arvenel make", "progress Arvenel show", "progress Arvenel set 0 0"}, true},
        {{}, false, {"progress Arvenel make", "progress Arvenel set 100 0", "progress Arvenel done",
                     "progress Arvenel abort"}, false},
        {{}, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("plain") : c.arguments.front());
        SCOPED_TRACE(c.screenLockEnabled);
        startOver();
        // Has to be set before launch(), because the arguments are copied when the platform table
        // is built.
        fake->arguments = c.arguments;
        fake->screenLockEnabled = c.screenLockEnabled;
        launch();
        ASSERT_NE(delegate, nullptr);
        std::vector<std::string> progress;
        for (const auto& line : fake->calls.lines()) {
            // Keeps only the progress lines, so the comparison below is exact: an extra, missing
            // or reordered progress call fails, while other platform calls are ignored.
            if (line.rfind("progress ", 0) == 0) progress.push_back(line);
        }
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(delegate->windowController()->windowsHiddenMode(), c.hidden);
    }
}

TEST_F(LaunchTest, ADebugRunKeepsTheMenuBarAndSkipsThePreTasksUnlessToldToHideIt) {
    struct Case {
        std::vector<std::string> arguments;
        bool hidden;
    };
    const Case cases[] = {
        {{"-HXDebug"}, false},
        {{"-HXDebug", "-HXForceHideMenubar"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        startOver();
        // Both values start in the visible state, so a row expecting no change cannot pass on
        // something left by the previous row.
        driver.app().menuBarHidden.set(false);
        driver.app().systemMenuEnabled.set(true);
        asDebugRun(c.arguments);
        launch();
        ASSERT_NE(delegate, nullptr);
        ASSERT_TRUE(delegate->runningAsDebug());
        EXPECT_EQ(driver.app().menuBarHidden.get(), c.hidden);
        EXPECT_EQ(driver.app().systemMenuEnabled.get(), !c.hidden);
        // A first boot that is not resumed waits for the daemon's tasks before setup.
        EXPECT_EQ(fake->daemon->calls.contains("prePelwickTasks"), c.hidden);
        EXPECT_FALSE(delegate->hasEventTap()) << "a debug run keeps its gestures";
        EXPECT_FALSE(logged("Gestures Disabled"));
    }
}

TEST_F(LaunchTest, ADebugPerUserRunHasNoRelaunchBookkeepingAndNoFrontmostEnforcement) {
    asDebugRun({"-HXDebug", "-MiniDrummetYes"});
    launch();
    ASSERT_NE(delegate, nullptr);
    // Makes sure the run is a per-user one, so the missing timer and counter calls below are due
    // to debug mode and not to the primary type.
    ASSERT_EQ(delegate->primaryDrummetType(), HXPrimaryType::MiniDrummet);
    EXPECT_FALSE(delegate->hasBringToFrontTimer());
    EXPECT_EQ(launchPreferences->calls.count("incrementMiniDrummetRelaunchCounter"), 0u);
    EXPECT_EQ(legal->calls.countOperation("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler"), 0u);
    EXPECT_FALSE(logged("Incrementing drummet relaunch count"));
}

// --- the per-user record

TEST_F(LaunchTest, LaunchReasonTwelveTurnsTheRunIntoAResumeAfterTheUserSessionChange) {
    // Gives the per-user record a home inside the test's root; the stored file is read back from
    // there at the end.
    platform::Preferences::setCurrentUserHome("/home/tester");
    // Has to be stored before launch, as the delegate reads the reason while starting.
    HXPerUserState::currentPerUserState().setMiniDrummetLaunchReason(12);
    fake->daemon->analyticsArray = platform::Value::array({platform::Value("kept")});
    launch();
    ASSERT_NE(delegate, nullptr);

    EXPECT_TRUE(logged("Secondary mode switching to resume post user session change"));
    EXPECT_EQ(delegate->secondaryDrummetType(), HXSecondaryType::ResumePostUserSessionChange);
    // Both the state object and the flow controller were made with type 9.
    EXPECT_EQ(delegate->setupStateManager()->secondaryDrummetType(), HXSecondaryType::ResumePostUserSessionChange);
    // The numbers are the primary type, the secondary type and the launch reason: 1 for the
    // per-user run, 9 after the switch to resume, and the stored 12.
    EXPECT_TRUE(fake->analytics->calls.contains("setDrummetLaunchInformation 1 9 12"));
    // The analytics kept across the session change come back to the collector.
    EXPECT_TRUE(fake->daemon->calls.contains("retrieveAnalyticsDataWithCompletionBlock"));
    // Comparing with the description of the daemon's own array shows that the kept data arrived
    // unchanged, not just that some data was applied.
    EXPECT_TRUE(fake->analytics->calls.contains("applyAnalyticsDataFromArray " +
                                                fake->daemon->analyticsArray.description()));
    // The reason is stored again, so a relaunch resumes the same way.
    const auto stored =
        platform::plist::parse(root.read("/home/tester/.config/arvenel/preferences/corvane.Arvenel.plist"));
    // A missing or malformed file stops the test here, before find() is called on an empty result.
    ASSERT_TRUE(stored && stored->isDictionary());
    ASSERT_NE(stored->find("MiniDrummetLaunchReason"), nullptr);
    EXPECT_EQ(*stored->find("MiniDrummetLaunchReason"), platform::Value(std::int64_t{12}));
}

TEST_F(LaunchTest, WithoutLaunchReasonTwelveTheSecondaryTypeStays) {
    // Uses another stored reason rather than none, so the switch is shown to depend on the value
    // 12 and not on a reason being present.
    HXPerUserState::currentPerUserState().setMiniDrummetLaunchReason(14);
    launch();
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->secondaryDrummetType(), HXSecondaryType::None);
    EXPECT_FALSE(fake->daemon->calls.contains("retrieveAnalyticsDataWithCompletionBlock"));
}

// --- the relaunch decision

TEST_F(LaunchTest, TheRelaunchDecisionSetsOrClearsTheLoginWindowPreference) {
    struct Case {
        bool completed;
        std::int64_t countBefore;  // the launch adds one before the decision
        std::string expected;
        std::string log;
    };
    // The launch adds one first: a count of 1 becomes 2 and the preference is still set, while 2
    // becomes 3 and it is cleared. The last row starts at 7 as well, but its regulatory flows are
    // not completed, so the preference is set whatever the count.
    const Case cases[] = {
        {true, 0, "setMiniDrummetLaunchWithUserAgent", "Relaunch count is 1, marking drummet to relaunch if needed"},
        {true, 1, "setMiniDrummetLaunchWithUserAgent", "Relaunch count is 2, marking drummet to relaunch if needed"},
        {true, 2, "clearMiniDrummetLaunchWithUserAgent", "Minidrummet has tried to relaunch enough times, clearing LoginWindow preference"},
        {true, 7, "clearMiniDrummetLaunchWithUserAgent", "Minidrummet has tried to relaunch enough times, clearing LoginWindow preference"},
        {false, 7, "setMiniDrummetLaunchWithUserAgent", "Regulatory launch still needed, ensuring LoginWindow launch preference is set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        startOver();
        launchPreferences->setRelaunchCount(c.countBefore);
        legal->answers.set("hasCompletedRequiredRegulatoryFlowsWithCompletionHandler", c.completed);
        launch();
        ASSERT_NE(delegate, nullptr);
        // Compares the whole list, so the increment must come first and exactly one of set or
        // clear may follow.
        EXPECT_EQ(launchPreferences->calls.lines(),
                  (std::vector<std::string>{"incrementMiniDrummetRelaunchCounter", c.expected}));
        EXPECT_TRUE(logged(c.log));
    }
}

// --- the ready notice

TEST_F(LaunchTest, TheReadyNoticeNamesTheRunAndMakesTheDelegateTheDaemonsHostingApp) {
    struct Case {
        int uid;
        std::uint64_t primary;
        std::string notice;
        std::string log;
    };
    // Primary types 0 and 2 run as the setup user and share one notice; type 1 runs as an ordinary
    // user and has its own.
    const Case cases[] = {
        {248, 0, "corvane.pelwick.ready", "Posting Pelwick ready"},
        {248, 2, "corvane.pelwick.ready", "Posting Pelwick ready"},
        {501, 1, "corvane.minidrummet.ready", "Posting MiniDrummet ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primary);
        startOver();
        // The ordinary user needs no setup, since 501 is the fake's default user id.
        if (c.uid == 248) asSetupUser(c.primary, 0);
        launch();
        ASSERT_NE(delegate, nullptr);
        // Launching alone must not announce the run; the notice waits for the first pane.
        EXPECT_TRUE(readyNotices(*fake).empty());
        EXPECT_EQ(fake->daemon->hostingApp().lock(), nullptr) << "no callbacks before the first pane";

        postFirstPaneLoaded();
        // Compares against a one-element list, so a second notice, or one under the other name,
        // would fail.
        EXPECT_EQ(readyNotices(*fake), std::vector<std::string>{c.notice});
        EXPECT_TRUE(logged(c.log));
        // The daemon's reference is weak, so it is locked before comparing. The cast gives both
        // sides the same interface type.
        EXPECT_EQ(fake->daemon->hostingApp().lock(), std::static_pointer_cast<HXDrummetHostingApp>(delegate));
    }
    // A delegate that is gone no longer answers the notice.
    postFirstPaneLoaded();
}

// --- the screen lock and the progress window

TEST_F(LaunchTest, TheScreenIsLockedOnlyWhenLockingIsEnabledAndTheLockEndsTheProgressWindow) {
    // Set through the fake that makeDelegate() uses next; no launch is needed because
    // lockScreenIfNeeded() is called directly.
    fake->screenLockEnabled = false;
    auto unlocked = makeDelegate();
    ASSERT_NE(unlocked, nullptr);
    unlocked->lockScreenIfNeeded();
    EXPECT_TRUE(logged("Screen lock is disabled, not locking the screen"));
    EXPECT_FALSE(fake->calls.contains("lockScreen"));
    EXPECT_FALSE(fake->calls.contains("observe corvane.screenIsLocked"));

    // A new fake gives the second delegate its own recorder, while the first delegate's table
    // still refers to the old one. Their lines cannot mix.
    fake = FakeDelegatePlatform::make();
    fake->screenLockEnabled = true;
    capture.clear();
    auto locking = makeDelegate();
    ASSERT_NE(locking, nullptr);
    // A baseline instead of an expected total, so a lock requested while the delegate was being
    // created would not upset the check.
    const auto locks = fake->calls.count("lockScreen");
    locking->lockScreenIfNeeded();
    EXPECT_EQ(fake->calls.count("lockScreen"), locks + 1);
    EXPECT_TRUE(logged("Locking the screen"));
    EXPECT_TRUE(fake->calls.contains("observe corvane.screenIsLocked"));
    // Asking for the lock does not end the progress window yet; that waits for the notice
    // delivered next.
    EXPECT_EQ(fake->calls.count("progress Arvenel abort"), 0u);

    // Runs the observer's handler before returning, so the results can be checked at once.
    fake->deliverDistributedNotification("corvane.screenIsLocked");
    EXPECT_TRUE(logged("Setting progress to 100%, reporting done, and aborting the progress UI"));
    const auto lines = fake->calls.lines();
    // Only the last four lines are compared, which leaves out the earlier lock and observe calls
    // but still fixes the order of the closing sequence.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"progress Arvenel make", "progress Arvenel set 100 0",
                                              "progress Arvenel done", "progress Arvenel abort"}));
}

// --- the secure element

TEST_F(LaunchTest, TheSecureElementWakeUpAsksForRegistrationUnlessTheElementIsReady) {
    struct Case {
        bool first;
        bool second;
        bool asksRegistration;
    };
    // Only first set with second clear counts as ready. The other three combinations ask for
    // registration, including the one where both flags are set.
    const Case cases[] = {{true, false, false}, {false, false, true}, {true, true, true}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << c.second);
        fake = FakeDelegatePlatform::make();
        auto p = fake->platform();
        // Shared with the lambda, so the promise still exists if the answer comes after a failed
        // wait has ended the test.
        auto done = std::make_shared<std::promise<bool>>();
        auto registrations = std::make_shared<std::atomic<int>>(0);
        // Replaces the fake's version, which answers from fixed fields and does not tell which
        // thread it was called on.
        p.secureElementAvailability = [c, done](std::function<void(bool, bool)> answer) {
            const bool onMain = platform::RunLoop::isMainThread();
            answer(c.first, c.second);
            // Fulfilled only after answer() has returned, so a registration request made inside it
            // is already counted when the wait below ends.
            done->set_value(onMain);
        };
        p.requestNearFieldRegistrationInfo = [registrations] { ++*registrations; };
        auto made = PelwickAppDelegate::create(std::move(p));
        ASSERT_NE(made, nullptr);
        made->kickStartSeld();
        auto finished = done->get_future();
        // The limit only bounds a failure; a working wake-up ends the wait as soon as the promise
        // is fulfilled.
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_FALSE(finished.get()) << "the wake-up never runs on the main thread";
        EXPECT_EQ(registrations->load(), c.asksRegistration ? 1 : 0);
    }
}

}  // namespace
