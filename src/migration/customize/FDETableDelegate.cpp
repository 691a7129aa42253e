/*
 * Builds a row's cell from a name label and a button, and turns a press of that button into a call
 * of the callback given at construction.
 */
#include "migration/customize/FDETableDelegate.h"

#include "migration/customize/CustomizeStrings.h"
#include "platform/ui/StackView.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;

FDETableDelegate::FDETableDelegate(std::string passwordButtonLabel, PasswordButton pressed)
    : passwordButtonLabel_(std::move(passwordButtonLabel)), pressed_(std::move(pressed)) {}

std::shared_ptr<ui::View> FDETableDelegate::makeNewCellViewWithIdentifier(const std::string&, ui::TableView&,
                                                                          const Row& row) {
    auto cell = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    cell->spacing.set(8);
    cell->addArrangedSubview(ui::TextField::label(row->displayName()));
    // Held weakly, so a button that outlives the delegate does nothing. shared_from_this needs a
    // shared_ptr to own the delegate already. The captured row keeps its user alive as long as the
    // button's action.
    std::weak_ptr<FDETableDelegate> weak = std::static_pointer_cast<FDETableDelegate>(shared_from_this());
    auto button = std::make_shared<ui::Button>(passwordButtonLabel_, [weak, row](ui::Control&) {
        if (auto self = weak.lock()) self->pressedPasswordButton(row);
    });
    button->accessibilityLabel.set(CustomizeStrings::formatted("FDE_PASSWORD_BUTTON_LABEL", {row->displayName()}));
    cell->addArrangedSubview(button);
    return cell;
}

void FDETableDelegate::pressedPasswordButton(const Row& sender) {
    // Calling an empty std::function throws, so a delegate built without a callback ignores the
    // press.
    if (pressed_) pressed_(sender);
}
