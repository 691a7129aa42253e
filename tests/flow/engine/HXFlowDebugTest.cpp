/*
 * Checks the launch switches and the debug file that move the start of a flow, send it straight to
 * the welcome screen or delay it. The switches take effect after makeInternalBuild and change
 * nothing without it. Arguments, files and clock are put in place before start, and the effect is
 * read from the controller, the log and captured standard output. Tests that involve a delay
 * install a ManualClock for the whole process, so time moves when the test advances it, and remove
 * it at the end.
 */
#include "FlowTestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "flow/engine/HXFlowDebugSwitches.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace flowtest;
using K = HXFlowItemKind;
using P = HXPrimaryType;
using S = HXSecondaryType;

class FlowDebugTest : public FlowTest {
protected:
    void launchWith(std::vector<std::string> arguments) { platform::Preferences::setLaunchArguments(arguments); }
    FlowRun run;
};

struct CustomerBuildCase {
    std::vector<std::string> arguments;
};

class FlowDebugCustomerBuild : public FlowDebugTest, public ::testing::WithParamInterface<CustomerBuildCase> {};

TEST_P(FlowDebugCustomerBuild, ChangesNothing) {
    launchWith(GetParam().arguments);
    // Capturing begins before start, because with the deprecated switch the run itself can print,
    // ahead of the explicit call below.
    testing::internal::CaptureStdout();
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.current(), K::Country);
    EXPECT_FALSE(run.controller->skipToWelcome());
    EXPECT_FALSE(run.controller->usingDeprecatedHXDebugFirstPaneIdentifier());
    run.controller->printDebugDeprecationMessageIfApplicable();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, FlowDebugCustomerBuild,
    ::testing::Values(CustomerBuildCase{{"-HXDebugFirstFlowItem", "WiFi"}},
                      CustomerBuildCase{{"-HXTestFirstFlowItem", "WiFi"}},
                      CustomerBuildCase{{"-HXDebugFirstPaneIdentifier", "SelectWiFiNetwork"}},
                      CustomerBuildCase{{"-HXDebugWelcome", "5"}}, CustomerBuildCase{{"-HXDebugWelcome"}}));

TEST_F(FlowDebugTest, DeprecatedFirstPaneIdentifierWinsWithoutChecksAndIsReported) {
    makeInternalBuild();
    // Both switches are given and point to different panes, which shows the precedence. The older
    // one takes a pane identifier, SelectWiFiNetwork, which leads to the WiFi kind; the newer one
    // takes the raw value of a kind.
    launchWith({"-HXDebugFirstPaneIdentifier", "SelectWiFiNetwork", "-HXDebugFirstFlowItem", "License"});
    run.skipKeys->skipped = {};
    // WiFi would be passed over if it were asked. It becomes the first pane with no question put,
    // so the switch bypasses the checks.
    run.world.behaviour(K::WiFi).needsToRun = false;
    testing::internal::CaptureStdout();
    run.start(P::Pelwick, S::DeferredMandatoryUpdate);
    run.prepare();
    EXPECT_EQ(run.current(), K::WiFi);
    EXPECT_EQ(run.world.needsToRunCount(K::WiFi), 0u);
    EXPECT_TRUE(run.controller->usingDeprecatedHXDebugFirstPaneIdentifier());
    run.controller->printDebugDeprecationMessageIfApplicable();
    const std::string message = HXFlowDebugSwitches::deprecationMessage();
    // The message is expected twice: once from the run itself and once from the explicit call
    // above.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message + "\n" + message + "\n");
    EXPECT_TRUE(message.starts_with("\U0001F6D1 \U0001F6D1 \U0001F6D1 -HXDebugFirstPaneIdentifier is deprecated, "
                                    "please use -HXDebugFirstFlowItem instead \U0001F6D1 \U0001F6D1 \U0001F6D1 See "));
    EXPECT_TRUE(message.ends_with(" \U0001F6D1 \U0001F6D1 \U0001F6D1"));
    EXPECT_TRUE(loggedFault(message));
}

TEST_F(FlowDebugTest, FirstFlowItemByRawValueWithoutChecks) {
    makeInternalBuild();
    launchWith({"-HXDebugFirstFlowItem", "Bastil"});
    run.start(P::Pelwick, S::None);  // Bastil is never part of a first boot
    run.prepare();
    EXPECT_EQ(run.current(), K::Bastil);
    EXPECT_FALSE(run.controller->usingDeprecatedHXDebugFirstPaneIdentifier());
}

TEST_F(FlowDebugTest, AnUnknownFirstPaneFallsBackToTheSearch) {
    makeInternalBuild();
    // A pane identifier suits the deprecated switch but is not the raw value of a kind, so the
    // value is dropped and the ordinary search finds Country.
    launchWith({"-HXDebugFirstFlowItem", "SelectWiFiNetwork"});
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.current(), K::Country);
}

TEST_F(FlowDebugTest, TestFirstFlowItemStartsTheSearchThereWithChecks) {
    makeInternalBuild();
    launchWith({"-HXTestFirstFlowItem", "WiFi"});
    // Unlike the HXDebug switch, this one moves the start of the search and keeps the checks. WiFi
    // is asked, refuses, and HowToConnect follows.
    run.world.behaviour(K::WiFi).needsToRun = false;
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_EQ(run.current(), K::HowToConnect);
    // The index counts from zero in flow order: FirstLoginOptimization is 0, Country 3,
    // Accessibility 13 and WiFi 14. Adding or removing a kind before WiFi changes this number.
    EXPECT_TRUE(logged("Attempting to start at flow item index 14 for flow item WiFi"));
    EXPECT_EQ(run.world.buildCount(K::Country), 0u);
}

TEST_F(FlowDebugTest, WelcomeDelayGoesStraightToTheEndAndWaitsBeforeReady) {
    makeInternalBuild();
    launchWith({"-HXDebugWelcome", "5"});
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    // Holding the delegate's reply stops termination just before the delay, so the clock can be
    // read ahead of it.
    run.appDelegate.holdReplies(true);
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_TRUE(run.controller->skipToWelcome());
    EXPECT_FALSE(run.controller->hasFirstFlowItem());
    EXPECT_EQ(run.world.totalBuilds(), 0u);
    EXPECT_TRUE(logged("Skipping directly to welcome screen with additional delay 5"));

    auto done = std::make_shared<std::atomic<bool>>(false);
    run.controller->performDrummetTerminationTasksWithCompletionHandler([done] { *done = true; });
    ASSERT_TRUE(pumpUntil([&] { return run.world.journal().contains("pretermination tasks"); }));
    const auto released = clock->now();
    run.appDelegate.releaseOneReply();
    // The line is logged once while preparing and once more when termination reaches the delay.
    // Waiting for the second keeps the clock from being advanced too early.
    ASSERT_TRUE(pumpUntil([&] { return loggedCount("Skipping directly to welcome screen with additional delay 5") == 2; }));
    // Not ready before five seconds have passed on the clock.
    clock->advance(std::chrono::milliseconds(4999));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(run.world.journal().contains("readyToExit"));
    ASSERT_TRUE(pumpUntil([&] {
        // At 4999 ms one more step of 100 ms passes the limit. Stepping in a loop also covers a
        // timer set after an earlier advance, and the ten second bound keeps the clock from
        // running on.
        if (clock->now() - released < std::chrono::seconds(10)) clock->advance(std::chrono::milliseconds(100));
        return done->load();
    }));
    EXPECT_GE(clock->now() - released, std::chrono::seconds(5));
    EXPECT_EQ(run.world.journal().events(),
              (std::vector<std::string>{"prepareToExit", "prelogin tasks", "pretermination tasks", "readyToExit"}));
    // The installed clock is global and would otherwise stay in place for the tests that follow.
    platform::Clock::install(nullptr);
}

TEST_F(FlowDebugTest, BareWelcomeArgumentDoesNotWait) {
    makeInternalBuild();
    launchWith({"-HXDebugWelcome"});
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    run.start(P::Pelwick, S::None);
    run.prepare();
    EXPECT_TRUE(run.controller->skipToWelcome());
    EXPECT_TRUE(logged("Skipping directly to welcome screen"));
    const auto before = clock->now();
    run.terminate();
    // The switch without a number carries no delay: termination reaches readyToExit although the
    // clock has not moved.
    EXPECT_EQ(clock->now(), before);
    EXPECT_TRUE(run.world.journal().contains("readyToExit"));
    platform::Clock::install(nullptr);
}

TEST_F(FlowDebugTest, FirstFlowItemDelayHoldsTheCheckOnTheClock) {
    // The test writes the file as the current user, so under another account it would be ignored
    // and the delay could not be seen.
    if (::geteuid() != 0) GTEST_SKIP() << "debug files are honoured only when owned by root";
    makeInternalBuild();
    root.write("/var/db/.CorvaneSetupDebugInitialization",
               platform::plist::serialize(platform::Value::dictionary({{"FirstFlowItemDelay", 3}})));
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    run.start(P::Pelwick, S::None);
    auto done = std::make_shared<std::atomic<bool>>(false);
    run.controller->prepareFirstFlowItemWithCompletionHandler([done] { *done = true; });
    ASSERT_TRUE(pumpUntil([&] { return logged("Delaying first flow item check by 3 seconds"); }));
    const auto started = clock->now();
    ASSERT_TRUE(pumpUntil([&] {
        if (clock->now() - started < std::chrono::seconds(10)) clock->advance(std::chrono::milliseconds(100));
        return done->load();
    }));
    // Thirty steps of 100 ms make up the three seconds from the file. The handler must not have
    // been called on less, and the search then gives Country as usual.
    EXPECT_GE(clock->now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(logged("First flow item check delay completed"));
    EXPECT_EQ(run.current(), K::Country);
    platform::Clock::install(nullptr);
}

}  // namespace
