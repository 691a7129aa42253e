// Every control of the customization's sheets has a name a screen reader
// reads, and no password field gives its text to the accessibility tree.

#include "CustomizeFixture.h"

#include "migration/customize/ConflictResolutionViewController.h"
#include "migration/customize/FDEManagementViewController.h"
#include "migration/customize/MigrationCustomizeEditViewController.h"
#include "migration/customize/MigrationCustomizePasswordCollectWindowController.h"
#include "platform/migration/ThisComputer.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/SecureTextField.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TextField.h"

#include <gtest/gtest.h>

namespace {

using namespace customize_testing;
namespace ui = platform::ui;

// The controls of a window a person acts on, with what a screen reader reads.
void expectNamedControls(const ui::View& view, const std::string& sheet) {
    // Only the hidden view itself is passed over. Its subviews are still walked below, and each is
    // judged by its own hidden flag.
    if (!view.hidden()) {
        const auto* field = dynamic_cast<const ui::TextField*>(&view);
        // A plain text field counts only while it is editable, so labels need no name here.
        // Buttons, tables and secure fields count whatever their state.
        const bool control = dynamic_cast<const ui::Button*>(&view) || dynamic_cast<const ui::SecureTextField*>(&view) ||
                             dynamic_cast<const ui::TableView*>(&view) || (field && field->editable());
        if (control) {
            EXPECT_FALSE(view.accessibilityName().empty()) << sheet << ": " << view.description();
        }
        if (const auto* secure = dynamic_cast<const ui::SecureTextField*>(&view)) {
            EXPECT_TRUE(secure->accessibilityValue().empty()) << sheet;
        }
    }
    for (const auto& child : view.subviews()) expectNamedControls(*child, sheet);
}

// Each sheet is opened on the same host window with enough data to fill it, then its whole view
// tree is walked from the content view down.
TEST(CustomizeSheetsAccessibility, EveryControlIsNamedAndNoPasswordIsReadable) {
    SheetHost host;
    MigrationSource source(host.harness.root);
    auto tree = source.loadTree();
    ASSERT_TRUE(tree);
    const auto users = tree->incomingUsers();

    auto password = std::make_shared<MigrationCustomizePasswordCollectWindowController>();
    password->collectPasswordForUser(users[0], host.window(), [] {});
    // The field must hold text before the walk: an empty secure field would have an empty
    // accessibility value anyway and the check would prove nothing.
    ASSERT_TRUE(host.harness.driver.type(MigrationCustomizePasswordCollectWindowController::kPasswordField, "secret-1"));
    expectNamedControls(*password->window()->contentView(), "password");
    // The description is a second way out for the text, so the whole content view's description is
    // searched for it as well.
    EXPECT_EQ(password->window()->contentView()->description().find("secret-1"), std::string::npos);

    auto conflict = std::make_shared<ConflictResolutionViewController>(thisComputersAccounts());
    // Only the second incoming user is handed over as conflicted; the completion ignores its
    // answer because the test never closes the sheet.
    conflict->showForConflictedUsers({users[1]}, {}, true, host.window(), [](bool) {});
    expectNamedControls(*conflict->window()->contentView(), "conflict");

    // The facts are filled in by hand instead of loaded, with the first account as the one that
    // unlocks the disk, so that the sheet has a user to list.
    platform::migration::ThisComputer::Facts facts;
    facts.records = thisComputersAccounts();
    facts.diskUserUUIDs = {facts.records[0].uuid};
    auto computer = std::make_shared<platform::migration::ThisComputer>(facts, nullptr, nullptr);
    auto fde = std::make_shared<FDEManagementViewController>(computer);
    fde->showForIncomingUsers({}, host.window(), [] {});
    expectNamedControls(*fde->window()->contentView(), "disk encryption");

    auto edit = std::make_shared<MigrationCustomizeEditViewController>();
    edit->showForTreeNode(tree->userNodes()[0], host.window());
    expectNamedControls(*edit->window()->contentView(), "edit");
}

}  // namespace
