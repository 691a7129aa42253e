// The migration entry step: the choices become modes, Back, Cancel and the
// alternate button, management's auto-advance, the alerts of a failed
// installer account, and the pane in the real setup window (the first choice
// selected on every appearance, the choice kept after a failure).

#include "migration/entry/MigrationEntryFlowItem.h"
#include "migration/entry/MigrationEntryViewController.h"

#include "app/panes/HXLogManager.h"
#include "app/panes/PelwickStrings.h"
#include "app/window/PelwickWindow.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "flow/neighbours/CreateQNUserProtocol.h"
#include "support/LogChecks.h"
#include "support/PaneHarness.h"
#include "support/fakes/FakeAnalyticsManager.h"
#include "support/fakes/FakeAutoAdvanceManager.h"
#include "support/fakes/FakeMigrationStateManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace {

using namespace std::chrono_literals;
using testing_support::logged;
using testing_support::PaneHarness;
using Action = PelwickWindowControllerFlowCompletionAction;
using Choice = MigrationEntryViewController::Choice;
using NavigationType = PelwickWindowControllerNavigationType;

// A creator of the installer's account that answers what the test says.
class ScriptedCreator : public CreateQNUserProtocol {
public:
    bool shouldRequestQNUserCredentials() override { return needed; }
    // Counts the call and then answers before returning, so a test has to set the answer before it
    // presses Continue.
    void createQNUserWithCompletionBlock(std::function<void(std::optional<platform::Error>)> completion) override {
        ++created;
        completion(answer);
    }
    // Does nothing, since these tests look at the mode and the alerts and not at the credentials.
    void storeQNUserCredentialsToSwUserCredentialsInParentController(MigrationCredentialsHolder&) override {}
    bool needed = true;
    // Empty stands for a successful creation; an error makes each call fail with it until the test
    // resets it.
    std::optional<platform::Error> answer;
    // Atomic, so the count can be raised on one thread and read on another.
    std::atomic<int> created{0};
};

// Uses the same domain as the errors the creator reports, with the code alone deciding which alert
// follows.
platform::Error creationError(std::int64_t code) { return platform::Error("CannotUseMachineToMigrateErrorDomain", code); }

TEST(MigrationEntryDecisionsTest, EachChoiceIsAModeAndEachFailureItsAlert) {
    platform::log::Capture log;
    // NotNow and None share mode 1 and differ in the log: a choice of None is recorded as a fault.
    const std::pair<Choice, std::uint64_t> modes[] = {
        {Choice::FromKivo, 3}, {Choice::FromWindows, 4}, {Choice::WithFonira, 5}, {Choice::NotNow, 1}, {Choice::None, 1}};
    for (auto [choice, mode] : modes) EXPECT_EQ(MigrationEntryFlowItem::modeForChoice(choice), mode);
    EXPECT_TRUE(logged(log, "User selected migration mode: from a PC"));
    EXPECT_TRUE(logged(log, "User selected migration mode: none"));
    EXPECT_TRUE(testing_support::loggedFault(log, "Somehow the user selected no migration mode"));

    // Code 7 leads to the wrong-password text and code 8 to the failed-creation text.
    auto wrong = MigrationEntryFlowItem::alertForError(creationError(7));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->title, PelwickStrings::localizedOrEmpty("SOURCE_HAS_ERROR_TITLE"));
    EXPECT_EQ(wrong->body, PelwickStrings::localizedOrEmpty("ERROR_WRONG_PASSWORD"));
    EXPECT_EQ(wrong->buttons, std::vector<std::string>{PelwickStrings::localizedOrEmpty("OK_BUTTON")});
    EXPECT_EQ(MigrationEntryFlowItem::alertForError(creationError(8))->body,
              PelwickStrings::localizedOrEmpty("ERROR_USER_CREATION_FAILED"));
    EXPECT_FALSE(MigrationEntryFlowItem::alertForError(creationError(9))) << "a cancelled prompt shows nothing";
    // Code 3 has no text of its own. The person still gets an alert, though without a body, and
    // the log gets a fault.
    auto other = MigrationEntryFlowItem::alertForError(creationError(3));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->body);
    // The error is given a name because HXSafeErrorString takes a pointer, and the address of a
    // temporary cannot be taken.
    const auto other3 = creationError(3);
    EXPECT_TRUE(testing_support::loggedFault(log, "Somehow received invalid error from qnUserCreation: " +
                                                      HXSafeErrorString(&other3)));
}

class MigrationEntryItemTest : public ::testing::Test {
protected:
    // Turns the item's callback into a return value, whether the answer comes during the call or
    // later from another thread.
    Action complete(MigrationEntryFlowItem& item, NavigationType type) {
        std::promise<Action> answered;
        item.flowItemCompleted(type, [&](Action action) { answered.set_value(action); });
        // Taking the future after the call loses nothing, because the promise keeps an answer that
        // has already been set.
        auto future = answered.get_future();
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
        return future.get();
    }
    std::shared_ptr<fakes::FakeMigrationStateManager> migration = std::make_shared<fakes::FakeMigrationStateManager>();
    std::shared_ptr<fakes::FakeAnalyticsManager> analytics = std::make_shared<fakes::FakeAnalyticsManager>();
    std::shared_ptr<fakes::FakeAutoAdvanceManager> autoAdvance = std::make_shared<fakes::FakeAutoAdvanceManager>();
};

TEST_F(MigrationEntryItemTest, BackUnsetsTheModeCancelAndAlternateDeclineAndAutoAdvanceDeclinesWithoutAsking) {
    auto creator = std::make_shared<ScriptedCreator>();
    // The creator is in place so that its counter can show at the end that it was not used.
    migration->qnUser = creator;
    auto item = std::make_shared<MigrationEntryFlowItem>(migration, analytics, autoAdvance);
    EXPECT_EQ(complete(*item, NavigationType::Back), Action::Back);
    // Going back leaves 0, no decision, while declining below stores 1.
    EXPECT_EQ(migration->selectedMigrationMode(), 0u);
    EXPECT_EQ(complete(*item, NavigationType::Cancel), Action::Forward);
    EXPECT_EQ(migration->selectedMigrationMode(), 1u);
    // Set to 3 first, because Cancel has already left 1 and the next check could not otherwise
    // tell whether Alternate wrote anything.
    migration->setSelectedMigrationMode(3);
    EXPECT_EQ(complete(*item, NavigationType::Alternate), Action::Forward);
    EXPECT_EQ(migration->selectedMigrationMode(), 1u);

    autoAdvance->active = true;
    // With auto-advance on, Next overrides even a mode that was already chosen: 3 becomes 1, and
    // both analytics notes are sent.
    migration->setSelectedMigrationMode(3);
    EXPECT_EQ(complete(*item, NavigationType::Next), Action::Forward);
    EXPECT_EQ(migration->selectedMigrationMode(), 1u);
    EXPECT_TRUE(analytics->calls.contains("noteUserSelectedPelwickMigrationMode 1"));
    EXPECT_TRUE(analytics->calls.contains("noteManagedMigrationConfigurationType 0"));
    EXPECT_EQ(creator->created, 0) << "no installer account without a migration";
}

class MigrationEntryPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program's own texts, so that the choices are found by their titles.
        std::filesystem::copy_file(std::filesystem::path(ARVENEL_SOURCE_DIR) / "resources/strings/en/Localizable.plist",
                                   harness.root.path() / "resources/strings/en/Localizable.plist",
                                   std::filesystem::copy_options::overwrite_existing);
        // Set before the pane is shown, so the scripted creator is there from the pane's first
        // appearance.
        harness.neighbours.migrationState->qnUser = creator;
        ASSERT_TRUE(harness.show(MigrationEntryFlowItem::descriptor()));
        ASSERT_TRUE(harness.waitForIdlePane(MigrationEntryViewController::kPaneIdentifier));
    }
    std::string option(const char* key) { return PelwickStrings::localizedOrEmpty(key); }
    // Null when another pane is current, so the tests dereference it only while this pane is
    // showing.
    std::shared_ptr<MigrationEntryViewController> pane() {
        return std::dynamic_pointer_cast<MigrationEntryViewController>(harness.pane());
    }

    // The alert sheet on the setup window, when one is up.
    platform::ui::Window* sheet() { return harness.controller->setupWindow()->attachedSheet(); }
    // Searches depth first, starting with the given view itself, and returns the first match or
    // null. The pointer is borrowed from the view tree.
    static platform::ui::View* findIn(platform::ui::View& root, const std::string& identifier) {
        if (root.accessibilityIdentifier() == identifier) return &root;
        for (const auto& sub : root.subviews())
            if (auto* found = findIn(*sub, identifier)) return found;
        return nullptr;
    }

    // Declared before the harness, so the harness is torn down first, while the creator still
    // exists.
    std::shared_ptr<ScriptedCreator> creator = std::make_shared<ScriptedCreator>();
    PaneHarness harness;
};

TEST_F(MigrationEntryPaneTest, NotNowDeclinesTheMigrationAndReportsIt) {
    // The first choice is selected without a click, so the test has to move away from it to show
    // that NotNow was really picked.
    EXPECT_EQ(pane()->selectedChoice(), Choice::FromKivo);
    ASSERT_TRUE(harness.choose(MigrationEntryViewController::kChoiceIdentifier,
                               option("WELCOME_SET_UP_WITHOUT_MIGRATION_BUTTON_TITLE")));
    EXPECT_EQ(pane()->selectedChoice(), Choice::NotNow);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    EXPECT_EQ(harness.completion(), Action::Forward);
    EXPECT_EQ(harness.neighbours.migrationState->selectedMigrationMode(), 1u);
    EXPECT_TRUE(logged(harness.capture, "User selected migration mode: none"));
    EXPECT_TRUE(harness.neighbours.analytics->calls.contains("noteUserSelectedPelwickMigrationMode 1"));
    EXPECT_EQ(creator->created, 0);
}

TEST_F(MigrationEntryPaneTest, AFailedInstallerAccountKeepsThePaneAndTheChoiceThenTheRightPasswordGoesOn) {
    ASSERT_TRUE(harness.choose(MigrationEntryViewController::kChoiceIdentifier,
                               option("WELCOME_MIGRATE_FROM_WINDOWS_BUTTON_TITLE")));
    // Must be set before the press, as the creator answers as soon as it is called.
    creator->answer = creationError(7);
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    ASSERT_TRUE(harness.waitForCompletions(1));
    // A failed account still completes the step, with the action Stay, so it counts as the first
    // completion.
    EXPECT_EQ(harness.completion(), Action::Stay);
    // The alert need not be up when the completion arrives, so the harness is pumped until the
    // sheet appears.
    ASSERT_TRUE(harness.pumpUntil([&] { return sheet() != nullptr; }));
    auto* body = dynamic_cast<platform::ui::TextField*>(findIn(*sheet()->contentView(), "Alert Informative Text"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->stringValue(), option("ERROR_WRONG_PASSWORD"));
    auto* ok = dynamic_cast<platform::ui::Button*>(findIn(*sheet()->contentView(), "Alert Button 1"));
    ASSERT_NE(ok, nullptr);
    // The sheet is closed through its own button, as the pane lies behind it, and the next wait
    // confirms that it is gone.
    ASSERT_TRUE(ok->performClick());
    ASSERT_TRUE(harness.pumpUntil([&] { return sheet() == nullptr; }));
    EXPECT_EQ(harness.current(), MigrationEntryViewController::kPaneIdentifier);
    EXPECT_EQ(pane()->selectedChoice(), Choice::FromWindows) << "the choice is kept";
    // The mode of the failed attempt, 4 for Windows, remains set along with the visible choice.
    EXPECT_EQ(harness.neighbours.migrationState->selectedMigrationMode(), 4u);

    creator->answer.reset();
    // The pane has to be idle again before Continue is pressed a second time.
    ASSERT_TRUE(harness.waitForIdlePane(MigrationEntryViewController::kPaneIdentifier));
    ASSERT_TRUE(harness.press(PaneHarness::kContinueButton));
    // Completions are counted from the start of the test, so the second press is awaited as 2.
    ASSERT_TRUE(harness.waitForCompletions(2));
    EXPECT_EQ(harness.completion(), Action::Forward);
    // The first attempt made no account, so the creator is asked again: one failed call and one
    // successful call.
    EXPECT_EQ(creator->created, 2);
    EXPECT_EQ(harness.neighbours.analytics->calls.count("noteUserSelectedPelwickMigrationMode 4"), 2u)
        << "the whole commit runs again";
}

}  // namespace
