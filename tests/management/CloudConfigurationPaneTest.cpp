// The remote-management pane in the real setup window over fake neighbours
// and a scripted enrollment client: the client's screen is shown, Continue
// waits for the enrollment, a failed one keeps the pane with the screen's
// failure text, Cancel is answered by the screen only when it offers one
// (else the pane answers no, once), and a blocked migration is told on the
// pane before the flow moves on.

#include "management/cloudconfig/CloudConfigurationFlowItem.h"
#include "management/cloudconfig/CloudConfigurationWelcomeController.h"

#include "FakeEnrollmentClient.h"
#include "app/window/PelwickWindow.h"
#include "platform/ui/onboarding/OnboardingTemplateContainer.h"
#include "platform/enrollment/CloudConfigurationWelcomeViewController.h"
#include "platform/enrollment/EnrollmentBusNames.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "platform/ui/onboarding/OnboardingTemplateView.h"
#include "support/PaneHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using management_testing::FakeEnrollmentClient;
using Welcome = platform::enrollment::CloudConfigurationWelcomeViewController;
namespace fs = std::filesystem;

constexpr const char* kCancelButton = "Cancel Button";

// A plain pane after the remote-management pane, to arrive at.
class AfterItem : public HXFlowItem {
public:
    std::shared_ptr<PelwickViewController> viewController() override {
        if (!pane_) {
            pane_ = std::make_shared<PelwickViewController>();
            pane_->setIdentifier("After");
        }
        return pane_;
    }

private:
    std::shared_ptr<PelwickViewController> pane_;
};

class CloudConfigurationPaneTest : public ::testing::Test {
protected:
    CloudConfigurationPaneTest() {
        fs::copy_file(sourceResources / "strings" / "en" / "Localizable.plist",
                      harness.root.path() / "resources" / "strings" / "en" / "Localizable.plist",
                      fs::copy_options::overwrite_existing);
        platform::StringTable::clearCache();
        harness.neighbours.cloudConfiguration->answers.set("flowItemNeedsToRunForPhase 1", true);
    }

    void screen(platform::Value entry) {
        platform::enrollment::EnrollmentConfiguration configuration;
        configuration.managed = true;
        configuration.showRemoteManagementPane = true;
        configuration.remoteManagementScreens = platform::Value::dictionary({{"1", std::move(entry)}});
        client->set(std::move(configuration));
    }

    HXFlowItemDescriptor descriptor() {
        return CloudConfigurationFlowItem::descriptor([client = client] { return client; });
    }

    std::shared_ptr<CloudConfigurationWelcomeController> show() {
        if (!harness.show(descriptor())) return nullptr;
        if (!harness.waitForIdlePane(CloudConfigurationWelcomeController::kPhase1Identifier)) return nullptr;
        return std::dynamic_pointer_cast<CloudConfigurationWelcomeController>(harness.pane());
    }

    bool logged(std::string_view text) {
        const auto texts = harness.capture.texts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    fs::path sourceResources = platform::StringTable::resourceRoot();
    PaneHarness harness;
    std::shared_ptr<FakeEnrollmentClient> client = std::make_shared<FakeEnrollmentClient>();
};

TEST_F(CloudConfigurationPaneTest, TheScreenIsShownAndContinueMovesOnOnceTheEnrollmentIsDone) {
    screen(platform::Value::dictionary({{"Title", "Remote Management"},
                                        {"Body", "Corvane Ltd can configure this computer."},
                                        {"Items", platform::Value::array({"Restrictions"})}}));
    client->holdEnrollment = true;
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(logged("Allocating CloudConfigurationWelcomeController for phase: 1"));
    EXPECT_TRUE(harness.neighbours.cloudConfiguration->calls.contains("setCurrentViewControllerPhase 1"));
    EXPECT_EQ(harness.driver.text("OnboardingTitle"), "Remote Management");
    EXPECT_EQ(harness.driver.text("OnboardingBody"), "Corvane Ltd can configure this computer.");
    EXPECT_FALSE(harness.driver.isShown(kCancelButton)) << "the screen offers no cancel";

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return static_cast<bool>(client->heldEnrollment); }));
    EXPECT_EQ(client->enrolledPhases, std::vector<int>{1});
    EXPECT_EQ(harness.completions(), 0u) << "nothing moves while the client enrols";
    EXPECT_TRUE(logged("Entered: -[CloudConfigurationWelcomeController forwardPaneWithHandler:]"));

    client->heldEnrollment(true);
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(harness.neighbours.cloudConfiguration->calls.contains("setCurrentViewControllerPhase 0"));
}

TEST_F(CloudConfigurationPaneTest, AFailedEnrollmentKeepsThePaneWithTheFailureTextAndAnEnrollmentIsAskedOnlyUntilDone) {
    screen(platform::Value::dictionary({{"FailureBody", "The enrollment server could not be reached."}}));
    client->enrollmentSucceeds = false;
    auto pane = show();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->templateView()->title() == Welcome::kFailureTitle; }));
    harness.settle();
    EXPECT_EQ(harness.completions(), 0u);
    EXPECT_EQ(harness.current(), CloudConfigurationWelcomeController::kPhase1Identifier);
    EXPECT_EQ(harness.driver.text("OnboardingBody"), "The enrollment server could not be reached.");
    EXPECT_EQ(pane->templateView()->topImageTint(),
              std::optional(platform::ui::Color::system(platform::ui::SystemColor::ControlAccent)));
    EXPECT_TRUE(harness.driver.isEnabled(PaneHarness::kContinueButton)) << "the person may try again";

    // Shown again, the pane is the screen itself once more.
    pane->willBecomeVisible();
    ASSERT_TRUE(harness.pumpUntil([&] { return pane->templateView()->title() == "Remote Management"; }));

    client->enrollmentSucceeds = true;
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(client->enrolledPhases, (std::vector<int>{1, 1}));
}

TEST_F(CloudConfigurationPaneTest, CancelIsTheScreensWhenItOffersOneAndAForcedEnrollmentOffersNone) {
    screen(platform::Value::dictionary({{"OffersCancel", true}, {"CancelTitle", "Not Now"}, {"CompletesEnrollment", false}}));
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_TRUE(harness.driver.isShown(kCancelButton));
    EXPECT_EQ(harness.driver.text(kCancelButton), "Not Now");
    ASSERT_TRUE(harness.press(kCancelButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_TRUE(client->enrolledPhases.empty());
}

TEST_F(CloudConfigurationPaneTest, WithoutACancelOperationThePaneAnswersTheCancelRequestWithNoOnce) {
    screen(platform::Value::dictionary({{"OffersCancel", true}}));
    harness.neighbours.cloudConfiguration->answers.set("inForcedEnrollmentMode", true);
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_FALSE(harness.driver.isShown(kCancelButton)) << "a forced enrollment cannot be put off";
    int answers = 0;
    bool proceed = true;
    pane->cancelPaneWithHandler([&](ViewNavigating&, bool answer) {
        ++answers;
        proceed = answer;
    });
    harness.settle();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(proceed);
    EXPECT_TRUE(logged("CloudConfig: The enrollment screen has no cancel operation; staying on the pane"));
    EXPECT_EQ(pane->allowsApplySettingsErrorAlertToSkipPane(), std::optional(false));
}

// What the screen asks of its host: the Back item, the window's controls
// without a spinner, and the controls again.
TEST_F(CloudConfigurationPaneTest, TheScreenDrivesTheWindowThroughItsDelegate) {
    screen(platform::Value::dictionary({}));
    auto pane = show();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->hostWindow(), static_cast<platform::ui::Window*>(harness.controller->setupWindow()));
    pane->setAssistantPreviousButtonHidden(true);
    harness.settle();
    EXPECT_FALSE(harness.driver.isShown(PaneHarness::kBackButton));

    pane->disableMainSpinner();
    harness.settle();
    harness.driver.advance(std::chrono::seconds(5));
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton));
    EXPECT_FALSE(harness.controller->containerView()->isSpinnerShowing()) << "the screen keeps the spinner away";
    pane->hideMainSpinnerAndEnableControls();
    harness.settle();
    EXPECT_TRUE(harness.driver.isEnabled(PaneHarness::kContinueButton));
}

TEST_F(CloudConfigurationPaneTest, ABlockedMigrationIsToldOnThePaneAndItsButtonMovesOn) {
    screen(platform::Value::dictionary({{"CompletesEnrollment", false}}));
    harness.neighbours.skipKeys->skipped = {PelwickSkipKey::Restore};
    harness.neighbours.migrationState->answers.set("selectedMigrationMode", std::uint64_t{3});
    auto registry = std::make_shared<HXFlowItemRegistry>();
    registry->registerDescriptor(descriptor());
    HXFlowItemDescriptor after;
    after.kind = HXFlowItemKind::UserAccountCreation;
    after.supportedPrimaryTypes = {HXPrimaryType::Pelwick};
    after.supportedSecondaryTypes = {HXSecondaryType::None};
    after.make = [](const std::shared_ptr<SetupStateManager>&) { return std::make_shared<AfterItem>(); };
    registry->registerDescriptor(after);
    ASSERT_TRUE(harness.start(registry));
    ASSERT_TRUE(harness.waitForIdlePane(CloudConfigurationWelcomeController::kPhase1Identifier));

    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.exists("Alert Button 1"); }));
    harness.settle();
    EXPECT_EQ(harness.driver.text("Alert Message"), "Your organisation doesn’t allow moving information to this Kivo");
    EXPECT_EQ(harness.driver.text("Alert Button 1"), "OK");
    EXPECT_FALSE(harness.driver.isEnabled(PaneHarness::kContinueButton)) << "action 5 keeps the buttons disabled";
    EXPECT_EQ(harness.current(), CloudConfigurationWelcomeController::kPhase1Identifier);

    ASSERT_TRUE(harness.press("Alert Button 1"));
    ASSERT_TRUE(harness.waitForIdlePane("After"));
}

}  // namespace
