/*
 * Lays out one node's name beside an Edit button and forwards a press to the controller that was
 * set last. Until setController has supplied one, a press does nothing.
 */
#include "migration/customize/MigrationCustomizeEditCellView.h"

#include "migration/customize/CustomizeStrings.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

MigrationCustomizeEditCellView::MigrationCustomizeEditCellView(std::shared_ptr<platform::migration::CustomizationNode> node)
    : ui::StackView(ui::Orientation::Horizontal) {
    spacing.set(8);
    addArrangedSubview(ui::TextField::label(node->name()));
    auto edit = std::make_shared<ui::Button>(CustomizeStrings::localized("EDIT_BUTTON"), [this, node](ui::Control&) {
        pressedEdit(node);
    });
    // The accessibility label carries the node's name, because the visible title is the same for
    // each node.
    edit->accessibilityLabel.set(CustomizeStrings::formatted("EDIT_ITEM_LABEL", {node->name()}));
    addArrangedSubview(edit);
}

void MigrationCustomizeEditCellView::pressedEdit(const std::shared_ptr<platform::migration::CustomizationNode>& sender) {
    if (controller_) controller_->pressedEdit(sender);
}
