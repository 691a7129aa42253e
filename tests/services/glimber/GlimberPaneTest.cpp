// The fingerprint pane headless in the setup window, over the biometric
// stand-in's scripted result codes: the password and credential set, the
// codes' buttons and effects, the retry, the declined password, no
// credential set, a silent agent, and the item's back history.

#include "services/glimber/GlimberEnrollmentViewController.h"
#include "services/glimber/GlimberFlowItem.h"

#include "app/panes/NavigateItem.h"
#include "flow/eligibility/HXEligibilityCache.h"
#include "flow/neighbours/HXPasswordSheetsProtocol.h"
#include "flow/neighbours/HXServiceBounds.h"
#include "flow/state/HXPerUserState.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringTable.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Enrollment = platform::biometrics::BiometricEnrollmentViewController;

namespace {

// Serves three checks: it is the password the sheets hold, the secret the agent must receive, and
// the text that must not turn up in the log.
constexpr const char* kPassword = "correct horse 42";

// The login password setup holds, or a sheet the person cancels.
class FakePasswordSheets : public HXPasswordSheetsProtocol {
public:
    // With a value, setup already knows the password and no sheet is needed. When empty, the pane
    // has to call askForLocalSecret.
    std::optional<platform::Secret> held;
    int asked = 0;
    std::optional<platform::Secret> localSecretFromSetupState(SetupStateManager&) override { return held; }
    void askForLocalSecret(std::weak_ptr<platform::ui::Window>, std::string, std::shared_ptr<SetupStateManager>,
                           SecretCompletion completion) override {
        ++asked;
        // Answers before returning, as a person who cancels the sheet would.
        completion(std::nullopt);
    }
    // This sheet and the next one also end without a password, but they do not add to the asked
    // count.
    void presentChangeDuplicatedPasswordWindow(const std::shared_ptr<platform::ui::Window>&,
                                               std::optional<platform::Secret>, const std::shared_ptr<HXUAProtocol>&,
                                               std::uint32_t, SecretCompletion completion) override {
        completion(std::nullopt);
    }
    void presentChangeEmptyPasswordWindow(const std::shared_ptr<platform::ui::Window>&, std::optional<platform::Secret>,
                                          const std::shared_ptr<HXUAProtocol>&, std::uint32_t,
                                          SecretCompletion completion) override {
        completion(std::nullopt);
    }
};

// Every sensor press reports the next code of a script, and the tests follow what the pane does
// with it: its half-made identity, its Back and Continue buttons, and whether it completes. The
// password comes from the fake sheets and the credential set from the fake agent. Scripts and
// answers have to be in place before the pane is shown.
class GlimberPaneTest : public ::testing::Test {
protected:
    GlimberPaneTest() {
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
        // The program's own table, for the pane's texts.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Localizable.plist",
                                   harness.root.path() / "resources/strings/en/Localizable.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        platform::StringTable::clearCache();
        // The installed object and the fixture's member are the same one, so a test can still
        // empty the password after this.
        sheets->held = platform::Secret(kPassword);
        HXPasswordSheetsProtocol::install(sheets);
        auto& root = harness.root;
        root.write("/etc/arvenel/build.plist",
                   platform::plist::serialize(platform::Value::dictionary({{"InternalContent", true}})));
        // The forced pane applies to every test here, including the one where managed restrictions
        // forbid it.
        auto debug = root.write("/var/db/.CorvaneSetupDebugInitialization",
                                platform::plist::serialize(platform::Value::dictionary({{"ForceGlimberUpsell", true}})));
        EXPECT_EQ(::chown(debug.c_str(), 0, 0), 0);
        EXPECT_EQ(::chmod(debug.c_str(), 0644), 0);
        // The default run: code 1 adds an identity, code 4 ends the enrollment with success. Tests
        // that need other codes write a new script before showPane().
        setScript({1, 4});
        agent().answers.set("getCredSetForCredential",
                            std::optional<platform::Value>(platform::Value::dictionary({{"Set", "opaque"}})));
        agent().answers.set("enableUserGlimberSettings", true);
    }
    // Takes the fake sheets and the cached state out of the process before the members are
    // destroyed, so that the next fixture starts fresh.
    ~GlimberPaneTest() override {
        HXPasswordSheetsProtocol::install(nullptr);
        HXResetEligibilityCachesForTesting();
        HXPerUserState::resetCurrentPerUserStateForTesting();
    }
    // One code per press of the sensor, in order. The same file also reports that fingerprint
    // hardware is present, so replacing the script keeps that true.
    void setScript(const std::vector<std::int64_t>& codes) {
        platform::Value list = platform::Value::array();
        for (auto code : codes) list.push_back(platform::Value(code));
        harness.root.write("/var/lib/arvenel/services/biometrics.plist",
                           platform::plist::serialize(platform::Value::dictionary(
                               {{"FingerprintHardwareAvailable", true}, {"EnrollmentResults", list}})));
    }
    fakes::FakeUserAgent& agent() { return *harness.neighbours.userAgent; }
    bool showPane() {
        return harness.show(GlimberFlowItem::descriptor(), {HXPrimaryType::MiniDrummet, HXSecondaryType::None, 501}) &&
               harness.waitForPane(GlimberEnrollmentViewController::kIdentifier);
    }
    std::shared_ptr<GlimberEnrollmentViewController> pane() {
        return std::dynamic_pointer_cast<GlimberEnrollmentViewController>(harness.pane());
    }
    // Waits until the enrollment runs, then touches the sensor and lets the report's buttons settle.
    bool touch() {
        auto enroll = pane()->enrollViewController();
        // Pressing before the enrollment runs would not be a valid touch. This matters for the
        // second touch as well, when the first result may still be settling.
        if (!harness.pumpUntil([&] { return enroll->running(); })) return false;
        if (!harness.press(Enrollment::kSensorButton)) return false;
        // The pane's own result queue is emptied first and the window's work after it, so that
        // updates the result hands on to the window are done before a test reads the buttons.
        pane()->drainResultQueue();
        harness.drain();
        return true;
    }
    bool backEnabled() { return pane()->backwardNavigateItem()->enabled(); }
    bool continueEnabled() { return pane()->forwardNavigateItem()->enabled(); }

    // Declared before the harness, so it is destroyed after it and outlives the panes that ask it
    // for a password.
    std::shared_ptr<FakePasswordSheets> sheets = std::make_shared<FakePasswordSheets>();
    PaneHarness harness;
};

TEST_F(GlimberPaneTest, AnEnrollmentNamesTheFingerAndLeavesTheBackHistoryOnceItSucceeded) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(touch());  // code 1
    // The password held by setup goes to the agent as it stands, with no sheet in between.
    EXPECT_EQ(agent().sentSecret("getCredSetForCredential"), kPassword);
    EXPECT_TRUE(HXPerUserState::currentPerUserState().didSeeGlimberSetup());
    ASSERT_TRUE(pane()->identity().has_value());
    EXPECT_EQ(pane()->identity()->name, "Finger 1");
    // Enabling the settings is awaited by polling, since the call may come after the touch has
    // settled.
    EXPECT_TRUE(harness.pumpUntil([&] { return agent().calls.contains("enableUserGlimberSettings"); }));
    // Between the two codes Back is possible and Continue is not. After code 4 it is the other way
    // round, so a finished enrollment cannot be undone with Back.
    EXPECT_TRUE(backEnabled());
    EXPECT_FALSE(continueEnabled());

    ASSERT_TRUE(touch());  // code 4
    EXPECT_TRUE(pane()->enrollSucceeded());
    // The pane holds an identity only while it is half made. After success it lets go, while the
    // enrollment view keeps the finished one in its list.
    EXPECT_FALSE(pane()->identity().has_value());
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(continueEnabled());
    auto enroll = pane()->enrollViewController();
    ASSERT_EQ(enroll->identities().size(), 1u);
    EXPECT_EQ(enroll->identities()[0].name, "Finger 1");
    // The credential set is removed from the view once it has served its purpose.
    EXPECT_TRUE(harness.pumpUntil([&] { return !enroll->hasProperty("credset"); }));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    for (const auto& text : harness.capture.texts()) EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
}

TEST_F(GlimberPaneTest, BackAfterAnAddedIdentityRemovesItAndRestartsWithANewCredentialSet) {
    setScript({1, 4});
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(touch());
    // Copied now, because Back clears the pane's identity and the uuid is needed for the log check
    // below.
    const auto first = pane()->identity();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    auto enroll = pane()->enrollViewController();
    // The first request came with the start, the second from the restart, so the old credential
    // set is not used again.
    ASSERT_TRUE(harness.pumpUntil([&] { return agent().calls.count("getCredSetForCredential") == 2; }));
    // Both conditions are needed: the enrollment can be running while the pane has not yet
    // finished its restart.
    ASSERT_TRUE(harness.pumpUntil([&] { return enroll->running() && !pane()->enrollRestarting(); }));
    EXPECT_TRUE(enroll->identities().empty());
    EXPECT_FALSE(pane()->identity().has_value());
    EXPECT_TRUE(harness.capture.contains("Removed identity in cancelEnrollment " + first->uuid));
    // Back was used up inside the pane and the flow did not move.
    EXPECT_EQ(harness.completions(), 0u);
}

// One scripted code with the state expected after it: the two buttons, and whether the pane
// completes without a press.
struct CodeCase {
    std::int64_t code;
    bool backEnabled, continueEnabled, movesOn;
};

class GlimberResultCodeTest : public GlimberPaneTest, public ::testing::WithParamInterface<CodeCase> {};

// After an added identity (code 1), the next code: a failure makes Back a
// retry, 3 moves on by itself and notes the opt-out; each removes the identity.
TEST_P(GlimberResultCodeTest, TheCodeAfterAnAddedIdentitySetsTheButtonsAndRemovesIt) {
    const CodeCase c = GetParam();
    // The leading 1 gives each case an identity to lose, so the removal check has something to
    // prove.
    setScript({1, c.code});
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(touch());
    ASSERT_TRUE(touch());
    EXPECT_EQ(backEnabled(), c.backEnabled);
    EXPECT_EQ(continueEnabled(), c.continueEnabled);
    EXPECT_FALSE(pane()->identity().has_value());
    EXPECT_TRUE(pane()->enrollViewController()->identities().empty());
    // Only the code that moves on records an opt-out. The failures leave the person on the pane
    // with Back as the way to try again.
    if (c.movesOn) {
        EXPECT_TRUE(harness.waitForCompletions(1));
        EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 Glimber"));
    } else {
        EXPECT_EQ(harness.completions(), 0u);
    }
}

// 10, 7 and -2 are handled alike: Back on, Continue off, pane stays. 3 turns both buttons off,
// because the pane leaves by itself.
INSTANTIATE_TEST_SUITE_P(Codes, GlimberResultCodeTest,
                         ::testing::Values(CodeCase{10, true, false, false}, CodeCase{7, true, false, false},
                                           CodeCase{-2, true, false, false}, CodeCase{3, false, false, true}));

// The window's Cancel runs the enrollment view's confirmation instead of
// leaving: keeping on returns to the sensor, stopping declines (code 3), so
// the half-made identity goes and the pane moves on with the opt-out noted.
TEST_F(GlimberPaneTest, CancelAsksForAConfirmationThatKeepsOrStopsTheEnrollment) {
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(touch());  // code 1: an identity is half made
    auto enroll = pane()->enrollViewController();
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown("Cancel Button"); }));
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.pumpUntil([&] { return enroll->confirmingCancel(); }));
    EXPECT_TRUE(harness.capture.contains("Glimber: Cancel button pressed, will show confirmation sheet"));
    // The confirmation takes the place of the sensor, so no further code can be reported while it
    // is open.
    EXPECT_FALSE(harness.driver.isShown(Enrollment::kSensorButton));
    EXPECT_EQ(harness.completions(), 0u);

    ASSERT_TRUE(harness.press(Enrollment::kKeepButton));
    EXPECT_FALSE(enroll->confirmingCancel());
    EXPECT_TRUE(harness.driver.isShown(Enrollment::kSensorButton));
    // Asking to cancel does not touch the half-made identity; only stopping removes it.
    EXPECT_TRUE(pane()->identity().has_value());

    // Cancel has to work a second time after the person chose to keep on.
    ASSERT_TRUE(harness.press("Cancel Button"));
    ASSERT_TRUE(harness.pumpUntil([&] { return enroll->confirmingCancel(); }));
    ASSERT_TRUE(harness.press(Enrollment::kStopButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // Removed from the enrollment view as well as from the pane, so nothing of the unfinished
    // finger remains.
    EXPECT_TRUE(enroll->identities().empty());
    EXPECT_FALSE(pane()->identity().has_value());
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 Glimber"));
}

TEST_F(GlimberPaneTest, ADeclinedPasswordMovesOnThroughCancelWithoutNotingAnOptOut) {
    // With nothing held the pane must ask, and the fake sheet cancels at once.
    sheets->held.reset();
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(sheets->asked, 1);
    EXPECT_TRUE(pane()->userDeclinedPasswordEntry());
    EXPECT_TRUE(harness.capture.contains("User declined password, skipping Glimber"));
    // Without a password the agent is never asked for a credential set.
    EXPECT_FALSE(agent().calls.contains("getCredSetForCredential"));
    // This sets it apart from stopping an enrollment: the person refused the password, not the
    // feature, so no opt-out is recorded.
    EXPECT_FALSE(harness.neighbours.analytics->calls.contains("optedInToFeature 0 Glimber"));
}

TEST_F(GlimberPaneTest, NoCredentialSetMovesOnAndASilentAgentOffersTheRetry) {
    // The agent answers, but without a credential set. The enrollment cannot start, and the pane
    // completes with Forward instead of offering a retry.
    agent().answers.set("getCredSetForCredential", std::optional<platform::Value>());
    ASSERT_TRUE(showPane());
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(harness.capture.contains("Unable to gather credset, skipping Glimber"));
}

TEST_F(GlimberPaneTest, ACredentialSetThatNeverComesEndsAtTheBoundWithTheRetry) {
    agent().holdReplies(true);
    ASSERT_TRUE(showPane());
    // The request has to be under way before the clock moves, or the advance could pass before its
    // wait starts.
    ASSERT_TRUE(harness.pumpUntil([&] { return agent().calls.contains("getCredSetForCredential"); }));
    // Moves the harness clock by the whole reply bound, so the test does not wait for it in real
    // time.
    harness.driver.clock()->advance(kHXReplyWait);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.capture.contains("The credential set did not come in time"); }));
    // Back must be enabled and also carry an action of the pane, since that action is the retry.
    // Without it the button would belong to the window.
    ASSERT_TRUE(harness.pumpUntil([&] { return backEnabled() && pane()->previousButtonAction() != nullptr; }));
    EXPECT_FALSE(continueEnabled());
    EXPECT_EQ(harness.completions(), 0u);
    // Lets the held reply go once the checks are done, so that no request is left waiting when the
    // fixture ends.
    agent().releaseReplies();
}

TEST_F(GlimberPaneTest, ForbiddenByManagedRestrictionsThePaneNeverRuns) {
    harness.root.write("/var/lib/arvenel/managed-preferences/corvane.applicationaccess.plist",
                       platform::plist::serialize(platform::Value::dictionary({{"allowFingerprintModification", false}})));
    // The item is made from a bare state without showing a pane, as the question is whether it
    // would run at all.
    auto state = harness.neighbours.makeState(HXPrimaryType::MiniDrummet, HXSecondaryType::None);
    auto item = GlimberFlowItem::descriptor().make(state);
    std::optional<bool> runs;
    item->needsToRun([&](bool r) { runs = r; });
    // An item that never answered would leave the optional empty, which does not equal false, so
    // this also checks that the answer came before the call returned. The restriction wins over
    // the forced pane from the constructor.
    EXPECT_EQ(runs, false);
    EXPECT_TRUE(harness.capture.contains("Skipping Glimber because it is disallowed in managed prefs"));
}

}  // namespace
