// The hub drawn in the real setup window: a test migration pane hosts it
// (the window's buttons are the pane's, run through its stored actions),
// with test pane controllers. A person reaches every control by its
// accessible name: the choices, the window's buttons, the alerts' and the
// power warning's buttons.

#include "app/panes/HXSecondPartyHostViewController.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindowController.h"
#include "flow/engine/HXFlowItem.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/RadioGroup.h"
#include "support/PaneHarness.h"

#include "HubTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace hubtests;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;

// Looks up the wording by key, so the tests find controls by the text a person sees without
// repeating it here.
std::string text(const char* key) { return PelwickStrings::localized(key); }

// The migration pane of the flow, as far as the hub needs one.
class TestMigrationPane final : public HXSecondPartyHostViewController, public MigrationHubHost {
public:
    explicit TestMigrationPane(WelcomeControllerDependencies deps)
        : HXSecondPartyHostViewController(std::string()), deps_(std::move(deps)) {
        // The harness waits for the pane under this name.
        setIdentifier("Migration");
    }
    std::shared_ptr<WelcomeController> hub;
    testing_support::CallRecorder calls;

    // Cannot be part of the constructor: shared_from_this works only once a shared_ptr owns the
    // pane, so the item calls this right after make_shared. The pane owns the hub and the hub gets
    // only a weak pointer back, which avoids a cycle that would keep both alive.
    void start() {
        auto self = std::static_pointer_cast<TestMigrationPane>(shared_from_this());
        hub = WelcomeController::make(std::weak_ptr<MigrationHubHost>(self), deps_, std::nullopt);
        setTemplateView(hub->templateView());
    }

    // The template is fetched when the callback runs, so it is the hub's page at that moment. The
    // weak pointer keeps a pending callback from holding on to the hub; if the hub is gone, the
    // callback gives null.
    void secondPartyHasNewTemplate() override {
        showNewTemplate([weak = std::weak_ptr<WelcomeController>(hub)] {
            auto h = weak.lock();
            return h ? h->templateView() : nullptr;
        });
    }
    // The hub calls these through MigrationHubHost, while the working versions, with the same
    // names, belong to the view controller base. Each call names that base explicitly; without the
    // qualifier the function would call itself.
    void setAssistantCancelButtonTitle(const std::string& t) override { HXSecondPartyHostViewController::setAssistantCancelButtonTitle(t); }
    void setAssistantCancelButtonHidden(bool h) override { HXSecondPartyHostViewController::setAssistantCancelButtonHidden(h); }
    void setAssistantCancelButtonAction(MigrationHubHost::ButtonAction a) override { HXSecondPartyHostViewController::setAssistantCancelButtonAction(std::move(a)); }
    void setAssistantAlternateButtonTitle(const std::string& t) override { HXSecondPartyHostViewController::setAssistantAlternateButtonTitle(t); }
    void setAssistantAlternateButtonHidden(bool h) override { HXSecondPartyHostViewController::setAssistantAlternateButtonHidden(h); }
    void setAssistantAlternateButtonAction(MigrationHubHost::ButtonAction a) override { HXSecondPartyHostViewController::setAssistantAlternateButtonAction(std::move(a)); }
    void setAssistantPreviousButtonEnabled(bool e) override { HXSecondPartyHostViewController::setAssistantPreviousButtonEnabled(e); }
    void setAssistantPreviousButtonAction(MigrationHubHost::ButtonAction a) override { HXSecondPartyHostViewController::setAssistantPreviousButtonAction(std::move(a)); }
    void setAssistantNextButtonEnabled(bool e) override { HXSecondPartyHostViewController::setAssistantNextButtonEnabled(e); }
    void setAssistantNextButtonTitle(const std::string& t) override { HXSecondPartyHostViewController::setAssistantNextButtonTitle(t); }
    void setAssistantNextButtonAction(MigrationHubHost::ButtonAction a) override { HXSecondPartyHostViewController::setAssistantNextButtonAction(std::move(a)); }
    // Recorded instead of carried out, so asking to quit or to take a side trip does not disturb
    // the window under test.
    void quitMigration() override { calls.add("quitMigration"); }
    void sideTripTo(std::uint64_t kind) override { calls.add(fmt::format("sideTripTo {}", kind)); }
    // From here to restart the hub's requests have no effect: these tests stay on the first panes
    // and check none of them.
    void acquirePowerAssertions() override {}
    void releasePowerAssertions() override {}
    void goToPreviousPane() override {}
    void goToNextPane() override {}
    void prepareForPostMigrationDeferredMandatoryUpdate() override {}
    void writeCookiesBeforeUpdating() override {}
    void revertCookiesWrittenPreemptivelyBeforeUpdating() override {}
    void writeCookiesBeforeRestarting() override {}
    void enrollInBetaProgram(std::int64_t) override {}
    void restart() override {}
    // Null as long as the pane has no window controller.
    platform::ui::Window* window() override {
        auto controller = windowController();
        return controller ? controller->window() : nullptr;
    }

private:
    WelcomeControllerDependencies deps_;
};

// The flow item that puts the pane into the window. It keeps the pane it made, so the test can
// reach the same hub that the window shows.
class TestMigrationItem final : public HXFlowItem {
public:
    explicit TestMigrationItem(WelcomeControllerDependencies deps) : deps_(std::move(deps)) {}
    std::shared_ptr<PelwickViewController> viewController() override {
        // Made on the first request and kept, so later requests return the same pane and hub. A
        // new pane each time would lose the state of the hub.
        if (!pane_) {
            pane_ = std::make_shared<TestMigrationPane>(deps_);
            pane_->start();
        }
        return pane_;
    }
    // Answers at once with Forward and holds nothing back, so a completion caused by the hub by
    // mistake would show in the harness's count.
    void flowItemCompleted(PelwickWindowControllerNavigationType, CompletionReply reply) override { reply(Action::Forward); }
    // Null until viewController has been called for the first time.
    std::shared_ptr<TestMigrationPane> pane() const { return pane_; }

private:
    WelcomeControllerDependencies deps_;
    std::shared_ptr<TestMigrationPane> pane_;
};

class WelcomeControllerPaneTest : public ::testing::Test {
public:
    WelcomeControllerPaneTest() {
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
        // Registers a factory for each id from the choose-system pane to the restart pane. The
        // welcome pane gets none, since the hub draws that page itself. The factories hold this
        // and references to scripts and paneCalls, so they must not be used once the fixture is
        // gone.
        for (MigrationPaneID id = MigrationPaneChooseSystem; id <= MigrationPaneRestart; ++id)
            registry->registerFactory(id, [this, id](const MigrationPaneCreation& creation) {
                return std::make_shared<TestPane>(id, scripts[id], paneCalls, creation);
            });
        deps.panes = registry;
        deps.migrationState = std::make_shared<fakes::FakeMigrationStateManager>();
        deps.services.progress = progress;
        // Reads power when it is called, so a test can still change the facts after this
        // constructor has run.
        deps.services.powerFacts = [this] { return power; };
        deps.proximityHandler = std::make_shared<HXMigrationProximityHandler>();
        // Comes after the reset above, which would otherwise throw these values away.
        WelcomeController::prefetchPrimaryProgressClientValues(progress);
    }
    // Each step is checked because a test may fail before show has made the item, its pane or the
    // hub. The hub is torn down here, while the members its panes refer to are still alive.
    ~WelcomeControllerPaneTest() override {
        if (item && item->pane() && item->pane()->hub) item->pane()->hub->tearDown();
        WelcomeController::resetPrimaryProgressClientValuesForTesting();
    }

    bool show() {
        HXFlowItemDescriptor descriptor;
        descriptor.kind = HXFlowItemKind::Migration;
        // Runs when the harness builds the flow. The item takes its own copy of deps, so changes
        // made to deps after this no longer reach the hub. Storing the item is what makes hub()
        // usable.
        descriptor.make = [this](const std::shared_ptr<SetupStateManager>&) {
            item = std::make_shared<TestMigrationItem>(deps);
            return item;
        };
        return harness.show(descriptor);
    }
    // Valid only after show has succeeded; before that there is no item or pane to go through.
    WelcomeController& hub() { return *item->pane()->hub; }
    // The named button of the sheet on the window, pressed as a person does.
    bool pressSheetButton(const std::string& title) {
        // A missing button gives false rather than a failed press, so the calling test reports it
        // at its own line.
        auto* button = harness.driver.find<platform::ui::Button>(title);
        if (!button) return false;
        EXPECT_FALSE(button->title.get().empty());
        return harness.press(title);
    }

    PaneHarness harness;
    std::shared_ptr<MigrationPaneRegistry> registry = std::make_shared<MigrationPaneRegistry>();
    std::map<MigrationPaneID, PaneScript> scripts;
    testing_support::CallRecorder paneCalls;
    std::shared_ptr<FakeProgressClient> progress = std::make_shared<FakeProgressClient>();
    platform::power::PowerFacts power;
    WelcomeControllerDependencies deps;
    // Declared last, so the fixture lets go of the item before the dependencies, scripts and
    // recorder it uses are destroyed.
    std::shared_ptr<TestMigrationItem> item;
};

TEST_F(WelcomeControllerPaneTest, APersonChoosesAndContinuesByNameAndTheHubsPageFollows) {
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness.waitForIdlePane("Migration"));
    auto& driver = harness.driver;
    EXPECT_TRUE(driver.isShown(WelcomeController::kIntentionLabel));
    auto* choices = driver.find<platform::ui::RadioGroup>(WelcomeController::kChoices);
    ASSERT_TRUE(choices);
    // The group needs a name of its own, apart from the titles of its choices, to be found by its
    // accessible name.
    EXPECT_FALSE(choices->accessibilityLabel.get().empty());
    for (const char* key : {"WELCOME_MIGRATE_FROM_KIVO_SOURCES_BUTTON_TITLE", "WELCOME_MIGRATE_FROM_WINDOWS_BUTTON_TITLE",
                            "WELCOME_MIGRATE_TO_ANOTHER_KIVO_BUTTON_TITLE"})
        EXPECT_TRUE(driver.isShown(text(key))) << key;
    EXPECT_EQ(driver.text(PaneHarness::kContinueButton), text("CONTINUE_BUTTON"));

    ASSERT_TRUE(driver.choose(WelcomeController::kChoices, text("WELCOME_MIGRATE_FROM_KIVO_SOURCES_BUTTON_TITLE")));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // TestPane2 is the test pane made for id 2, so seeing it shows that the registered factory ran
    // and its view reached the window.
    ASSERT_TRUE(harness.pumpUntil([&] { return driver.isShown("TestPane2"); }));
    EXPECT_EQ(hub().currentPaneID(), MigrationPaneChooseSystem);
    // Moving between the hub's panes must not finish the flow item, or setup would leave the
    // migration step too early.
    EXPECT_EQ(harness.completions(), 0u) << "the hub's panes stay inside the migration pane";
    EXPECT_TRUE(driver.isShown(text("SOURCE_SELECTION_TITLE")));

    ASSERT_TRUE(harness.press(PaneHarness::kBackButton));
    // Back is handled by the hub as well: the choices return on the same migration pane.
    ASSERT_TRUE(harness.pumpUntil([&] { return driver.isShown(WelcomeController::kChoices); }));
    EXPECT_EQ(hub().currentPaneID(), MigrationPaneWelcome);
}

TEST_F(WelcomeControllerPaneTest, TheAlertsAndThePowerWarningAreSheetsWithNamedButtons) {
    // Set before show, so the hub finds the machine on battery when Continue is pressed.
    power.powerSource = {true, false, 30};
    ASSERT_TRUE(show());
    ASSERT_TRUE(harness.waitForIdlePane("Migration"));
    // The alert is asked for directly, with no key bag involved, as only its sheet and button
    // matter here.
    hub().displayAlertOwingTo(5);
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown(text("SYSTEM_FAILED_TO_UNLOCK_ERROR_DESCRIPTION")); }));
    EXPECT_TRUE(pressSheetButton(text("OK_BUTTON")));
    // Lets the closing of the sheet finish, so the check below and the next sheet start from a
    // window without one.
    harness.settle();
    EXPECT_FALSE(hub().shownAlert()->isShown());

    // No choice is made first, so the preselected one decides where Continue leads: past the
    // warning to pane 2.
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown(text("POWER_WARNING_DESCRIPTION")); }));
    EXPECT_TRUE(harness.driver.isShown(text("CANCEL_BUTTON")));
    // The warning's own Continue has the same wording as the window's button, which is pressed
    // through the harness's own constant above.
    EXPECT_TRUE(pressSheetButton(text("CONTINUE_BUTTON")));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.driver.isShown("TestPane2"); }));
    EXPECT_TRUE(hub().bypassWarningAboutACPower());
}

}  // namespace
