// The name-conflict walk over the stand-in's incoming users, on the setup
// window and through the test driver: one user or three, replace or keep
// both, invalid names, users whose clash an earlier choice removed, Cancel
// restoring the flags of the opening, and a walk started again.

#include "CustomizeFixture.h"

#include "migration/customize/ConflictResolutionViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace customize_testing;
using Sheet = ConflictResolutionViewController;
using platform::migration::IncomingUser;
using User = std::shared_ptr<IncomingUser>;
namespace ui = platform::ui;

class ConflictWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto tree = source.loadTree();
        ASSERT_TRUE(tree);
        const auto users = tree->incomingUsers();
        ada = users[0];
        grace = users[1];
        linus = users[2];
        ASSERT_EQ(grace->userConflictState(), IncomingUser::kConflictShortName);
        ASSERT_EQ(linus->userConflictState(), IncomingUser::kConflictFullName);
    }
    // The second list names those incoming users who are not administrators. Each walk that ends
    // adds one entry to `answers`, true for Cancel, so comparing the whole vector also shows that
    // no walk answered twice.
    void open(std::vector<User> users, std::vector<User> nonAdmins, bool allowOverwrite) {
        sheet->showForConflictedUsers(std::move(users), std::move(nonAdmins), allowOverwrite, host.window(),
                                      [this](bool cancelled) { answers.push_back(cancelled); });
        driver().runUntilIdle();
    }
    ui::UITestDriver& driver() { return host.harness.driver; }
    bool shown() { return driver().exists(Sheet::kContinueButton); }
    std::string text(const char* id) { return driver().text(id); }
    bool on(const char* id) { return driver().find<ui::Button>(id)->state() == ui::ControlState::On; }
    // Typing adds to what the field holds, so the old text is removed first. The empty type()
    // makes the field the target of the Backspace keys, one for each byte of its value: "grace"
    // takes five. The count is read once at the start, so the shrinking text does not cut the loop
    // short.
    void retype(const char* id, const std::string& text) {
        auto* field = driver().find<ui::TextField>(id);
        ASSERT_TRUE(field);
        ASSERT_TRUE(driver().type(id, ""));
        for (std::size_t i = field->stringValue().size(); i > 0; --i) driver().sendKey(ui::Key::Backspace);
        ASSERT_TRUE(driver().type(id, text));
    }
    void next() {
        ASSERT_TRUE(driver().press(Sheet::kContinueButton));
        driver().runUntilIdle();
    }

    // Declared before the migration source, which is built from the host's root; members are made
    // in this order.
    SheetHost host;
    MigrationSource source{host.harness.root};
    std::shared_ptr<Sheet> sheet = std::make_shared<Sheet>(thisComputersAccounts());
    User ada, grace, linus;
    std::vector<bool> answers;
};

TEST_F(ConflictWalkTest, OneUserThatMayBeReplacedStartsOnReplaceWithTheHomeKept) {
    open({grace}, {}, true);
    ASSERT_TRUE(shown());
    // A single user gets no "Account 1 of 1" line.
    EXPECT_FALSE(driver().isShown(Sheet::kSequenceLabel));
    EXPECT_TRUE(on(Sheet::kReplaceRadio));
    EXPECT_FALSE(on(Sheet::kKeepRadio));
    EXPECT_TRUE(on(Sheet::kSaveHomeCheckbox));
    EXPECT_EQ(text(Sheet::kDescriptionLabel), "An account named “grace” already exists on this computer.");
    EXPECT_EQ(driver().find<ui::Button>(Sheet::kReplaceRadio)->title(), "Replace the account “grace”");
    // Already set by the opening: the preselected choice is written to the user before anything is
    // pressed.
    EXPECT_TRUE(grace->shouldOverwriteConflictedShortName());
    EXPECT_TRUE(host.harness.capture.contains("Conflict Resolution: - Allow overwrite - direct shortName conflict"));

    // The home folder need not be kept.
    ASSERT_TRUE(driver().press(Sheet::kSaveHomeCheckbox));
    next();
    EXPECT_FALSE(shown());
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(sheet->didFinishResolvingAllConflicts());
    EXPECT_TRUE(grace->shouldOverwriteConflictedShortName());
    EXPECT_FALSE(grace->shouldPreserveConflictedHomeDirectory());
}

TEST_F(ConflictWalkTest, ThreeUsersAreCountedAndOneWhoseClashWentAwayIsSkipped) {
    // Ada has no clash but still counts towards the three. Linus is listed as a standard user as
    // well.
    open({linus, grace, ada}, {linus}, true);
    ASSERT_TRUE(driver().isShown(Sheet::kSequenceLabel));
    EXPECT_EQ(text(Sheet::kSequenceLabel), "Account 1 of 3");
    // A clash by full name only is no direct overwrite: keep both.
    EXPECT_TRUE(on(Sheet::kKeepRadio));
    EXPECT_FALSE(linus->shouldOverwriteConflictedShortName());
    EXPECT_TRUE(host.harness.capture.contains(
        "Conflict Resolution: - Does not allow overwrite - indirect shortName conflict [0] | conflict state [2]"));
    // Keeping both with the clashing name is refused until it is changed.
    next();
    EXPECT_EQ(text(Sheet::kProblemLabel), "The names still clash with an account on this computer. Choose other names.");
    retype(Sheet::kLongNameField, "Linus B. Torvalds");
    // The name reaches the user while it is typed, before Continue is pressed.
    EXPECT_EQ(linus->longNameForImport(), "Linus B. Torvalds");
    next();
    EXPECT_EQ(text(Sheet::kSequenceLabel), "Account 2 of 3");
    EXPECT_EQ(sheet->currentUser(), grace);
    // Grace keeps both under another short name; ada never clashed and is passed over.
    ASSERT_TRUE(driver().press(Sheet::kKeepRadio));
    retype(Sheet::kShortNameField, "ghopper");
    // Ada is the one user left and has no clash, so this Continue ends the walk and no third page
    // is shown.
    next();
    EXPECT_FALSE(shown());
    EXPECT_EQ(answers, std::vector<bool>{false});
    // Grace opened on Replace with this flag set; choosing to keep both has cleared it again.
    EXPECT_FALSE(grace->shouldOverwriteConflictedShortName());
    EXPECT_EQ(grace->shortNameForImport(), "ghopper");
    EXPECT_TRUE(host.harness.capture.contains(
        "ConflictResolution continue: Next user is now non-conflicting, removing from remaingUsers list"));
}

TEST_F(ConflictWalkTest, InvalidNamesBlockContinueAndChoosingReplaceClearsThem) {
    open({grace}, {}, true);
    ASSERT_TRUE(driver().press(Sheet::kKeepRadio));
    // Spaces alone count as no name. Her account name still clashes at this point, but the missing
    // full name is the problem told.
    retype(Sheet::kLongNameField, "   ");
    next();
    EXPECT_EQ(text(Sheet::kProblemLabel), "Enter a full name.");
    EXPECT_EQ(sheet->currentUser(), grace);
    // Breaks two rules at once: it begins with a digit and contains a space. The full name has not
    // been retyped and is still blank, yet the account name's problem is now the one told.
    retype(Sheet::kShortNameField, "9 bad");
    next();
    EXPECT_EQ(text(Sheet::kProblemLabel),
              "The account name can use only letters, numbers, “_”, “.” and “-”, and must begin with a letter or “_”.");
    EXPECT_TRUE(shown());
    // Replace: the typed names go back to the user's own and the problem goes.
    ASSERT_TRUE(driver().press(Sheet::kReplaceRadio));
    EXPECT_FALSE(driver().isShown(Sheet::kProblemLabel));
    // Both the user and the field return to the old names, so what would be imported agrees with
    // what is shown.
    EXPECT_EQ(grace->shortNameForImport(), "grace");
    EXPECT_EQ(grace->longNameForImport(), "Grace Hopper");
    EXPECT_EQ(driver().find<ui::TextField>(Sheet::kShortNameField)->stringValue(), "grace");
    next();
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(ConflictWalkTest, AStandardUserClashingWithAnAdministratorCannotReplaceIt) {
    // Has the same names as grace but is made as a standard user (the false), so the only
    // difference from the first test is the missing administrator right.
    auto standardGrace = std::make_shared<IncomingUser>("grace", "Grace Hopper", false, thisComputersAccounts());
    open({standardGrace}, {standardGrace}, true);
    EXPECT_TRUE(on(Sheet::kKeepRadio));
    EXPECT_FALSE(standardGrace->shouldOverwriteConflictedShortName());
    // Keeping the old home folder has a meaning only when an account is replaced, so the box is
    // off while both are kept.
    EXPECT_FALSE(driver().isEnabled(Sheet::kSaveHomeCheckbox));
    EXPECT_TRUE(host.harness.capture.contains(
        "Conflict Resolution: - Does not allow overwrite for this standard user who conflicts with an admin -"));
    // Replacing not offered at all: the replace button is off and Continue needs new names.
    ASSERT_TRUE(driver().press(Sheet::kCancelButton));
    // Now the administrator grace, with replacing switched off for the whole walk. The refusal
    // therefore comes from the last argument and not from her rights.
    open({grace}, {}, false);
    EXPECT_TRUE(on(Sheet::kKeepRadio));
    EXPECT_FALSE(driver().isEnabled(Sheet::kReplaceRadio));
    // With replacing off and the names untouched, Continue keeps the sheet on the same user.
    next();
    EXPECT_TRUE(shown());
    EXPECT_EQ(text(Sheet::kProblemLabel), "The names still clash with an account on this computer. Choose other names.");
}

TEST_F(ConflictWalkTest, CancelAfterSettlingTwoOfThreePutsEveryoneBack) {
    // Set to true on purpose: if Cancel merely cleared the flags, it would leave false and be
    // caught below.
    grace->setShouldPreserveConflictedHomeDirectory(true);  // as the opening found it
    auto third = std::make_shared<IncomingUser>("lt", "Linus T", false, thisComputersAccounts());
    open({grace, linus, third}, {linus, third}, true);
    // Grace opens on Replace, so Continue settles her without another choice.
    next();  // grace replaces
    retype(Sheet::kLongNameField, "Linus B. Torvalds");
    next();  // linus renamed
    EXPECT_EQ(text(Sheet::kSequenceLabel), "Account 3 of 3");
    // Two users are already settled here, so Cancel has to undo finished choices as well as the
    // page in view.
    ASSERT_TRUE(driver().press(Sheet::kCancelButton));
    driver().runUntilIdle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_FALSE(grace->shouldOverwriteConflictedShortName());
    EXPECT_TRUE(grace->shouldPreserveConflictedHomeDirectory());
    for (const auto& user : {linus, third}) {
        EXPECT_FALSE(user->shouldOverwriteConflictedShortName());
        EXPECT_FALSE(user->shouldPreserveConflictedHomeDirectory());
    }
    // The typed name is undone along with the flags.
    EXPECT_EQ(linus->longNameForImport(), "Linus Torvalds");
    EXPECT_FALSE(sheet->didFinishResolvingAllConflicts());
}

TEST_F(ConflictWalkTest, AWalkStartedAgainAfterFinishingBeginsFromCleanChoices) {
    open({grace}, {}, true);
    ASSERT_TRUE(driver().press(Sheet::kKeepRadio));
    retype(Sheet::kShortNameField, "ghopper");
    next();
    ASSERT_EQ(answers, std::vector<bool>{false});
    // The same sheet and the same user are used again, and grace comes in still named "ghopper".
    // The restart gives her back "grace", so she clashes again and the sheet opens on Replace.
    open({grace}, {}, true);
    EXPECT_TRUE(host.harness.capture.contains(
        "Conflict Resolution: Already finished resolving all conflicts - restarting now"));
    EXPECT_EQ(grace->shortNameForImport(), "grace");
    EXPECT_TRUE(on(Sheet::kReplaceRadio));
    ASSERT_TRUE(driver().press(Sheet::kCancelButton));
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    // Cancel restores the flags the second opening found: the cleared ones.
    EXPECT_FALSE(grace->shouldOverwriteConflictedShortName());
    EXPECT_FALSE(grace->shouldPreserveConflictedHomeDirectory());
}

}  // namespace
