/*
 * Builds a cell with the user's name and two buttons, and passes a press on to the page with that
 * row's user. Control runs from the button to the delegate and then to the controller, and both
 * links are weak, so a press has no effect once either of them is gone.
 */
#include "migration/customize/MigrationCustomizePasswordCollectTableDelegate.h"

#include "migration/customize/CustomizeStrings.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

std::shared_ptr<ui::View> MigrationCustomizePasswordCollectTableDelegate::makeNewCellViewWithIdentifier(
    const std::string&, ui::TableView&, const Row& row) {
    auto cell = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    cell->spacing.set(8);
    cell->addArrangedSubview(ui::TextField::label(row->longNameForImport()));
    // Shared by both button actions. The delegate must already be owned by a shared_ptr, because
    // shared_from_this throws otherwise. Each action also holds its own reference to the row's
    // user.
    std::weak_ptr<MigrationCustomizePasswordCollectTableDelegate> weak =
        std::static_pointer_cast<MigrationCustomizePasswordCollectTableDelegate>(shared_from_this());
    auto password = std::make_shared<ui::Button>(CustomizeStrings::localized("PASSWORD_BUTTON"), [weak, row](ui::Control&) {
        if (auto self = weak.lock()) self->pressedPasswordButton(row);
    });
    password->accessibilityLabel.set(CustomizeStrings::formatted("PASSWORD_BUTTON_LABEL", {row->longNameForImport()}));
    cell->addArrangedSubview(password);
    auto promote = std::make_shared<ui::Button>(CustomizeStrings::localized("PROMOTE_BUTTON"), [weak, row](ui::Control&) {
        if (auto self = weak.lock()) self->pressedPromoteToAdminButton(row);
    });
    promote->accessibilityLabel.set(CustomizeStrings::formatted("PROMOTE_BUTTON_LABEL", {row->longNameForImport()}));
    cell->addArrangedSubview(promote);
    return cell;
}

void MigrationCustomizePasswordCollectTableDelegate::pressedPasswordButton(const Row& sender) {
    // The page is locked for the length of the call, so it cannot be destroyed while it handles
    // the press. Without a page the press is dropped.
    if (auto controller = controller_.lock()) controller->pressedPasswordButton(sender);
}

void MigrationCustomizePasswordCollectTableDelegate::pressedPromoteToAdminButton(const Row& sender) {
    if (auto controller = controller_.lock()) controller->pressedPromoteToAdminButton(sender);
}
