/*
 * Builds one outline cell whose parts depend on marks in its identifier, then ties it to one node
 * at a time. Data runs both ways: a press on the check box writes to the node, and a change of the
 * node comes back through a subscription that sets the check box on the main thread. The parts are
 * made once in the constructor, and setObjectValue refills them for each new node.
 */
#include "migration/customize/CustomizeTreeCellView.h"

#include "migration/customize/CustomizeStrings.h"
#include "migration/customize/NameInConflictImageTransformer.h"
#include "migration/customize/SizeTransformer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/migration/IncomingUser.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"

namespace ui = platform::ui;
using platform::migration::CustomizationNode;

namespace {
bool isSmall(const std::string& identifier) { return identifier.find("Small") != std::string::npos; }
bool showsExtra(const std::string& identifier) { return identifier.find("ExtraInfo") != std::string::npos; }
// A search that may only match at position 0 is a prefix test: "User_Small" passes and
// "Small_User_" does not, while the two tests above match anywhere.
bool isUserCell(const std::string& identifier) { return identifier.rfind("User_", 0) == 0; }
}  // namespace

CustomizeTreeCellView::CustomizeTreeCellView(std::string identifier)
    : ui::StackView(ui::Orientation::Vertical), identifier_(std::move(identifier)) {
    accessibilityIdentifier.set(identifier_);
    alignment.set(ui::StackAlignment::Leading);
    const double inset = isSmall(identifier_) ? 1 : 4;
    edgeInsets.set({inset, 4, inset, 4});
    spacing.set(2);
    auto row = std::make_shared<ui::StackView>(ui::Orientation::Horizontal);
    row->spacing.set(6);
    checkbox_ = ui::Button::checkbox({}, [this](ui::Control&) {
        if (node_) node_->setUserSelected(checkbox_->state() == ui::ControlState::On);
    });
    row->addArrangedSubview(checkbox_);
    if (isUserCell(identifier_)) {
        conflict_ = std::make_shared<ui::ImageView>();
        conflict_->hidden.set(true);
        row->addArrangedSubview(conflict_);
    }
    size_ = ui::TextField::label({});
    row->addArrangedSubview(size_);
    addArrangedSubview(row);
    if (showsExtra(identifier_)) {
        extra_ = ui::TextField::label({});
        addArrangedSubview(extra_);
    }
}

void CustomizeTreeCellView::setObjectValue(std::shared_ptr<CustomizationNode> node) {
    // Ends the watch on the earlier node before anything else, also when the new node is null, so
    // that node's later changes no longer reach this cell.
    selectionWatch_.cancel();
    node_ = std::move(node);
    if (!node_) return;
    checkbox_->title.set(node_->name());
    checkbox_->accessibilityLabel.set(node_->name());
    checkbox_->enabled.set(node_->enabled());
    showSelection(node_->userSelected());
    static const SizeTransformer sizes(SizeTransformer::kNoPrefix);
    size_->attributedStringValue.set(sizes.transformedStyledValue(platform::Value(node_->size())));
    // The optional parts are null for kinds whose identifier did not ask for them, so they are
    // tested before use.
    if (extra_) extra_->stringValue.set(node_->extraInfo());
    if (conflict_) {
        const auto& user = node_->representedUser();
        // A node that stands for no user counts as having no clash. The mark is then hidden
        // whenever the transformer gives no image.
        const bool clash = user && user->userConflictState() != 0;
        auto image = NameInConflictImageTransformer().image(platform::Value(clash));
        conflict_->hidden.set(!image);
        if (image) conflict_->image.set(*image);
        conflict_->accessibilityLabel.set(clash ? CustomizeStrings::localized("NAME_IN_CONFLICT") : "");
    }
    // The watch holds the cell weakly because a change moved to the main queue may run after the
    // cell is gone; it then does nothing.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    selectionWatch_ = node_->userSelected.observe([weak](const bool& selected) {
        auto apply = [weak, selected] {
            if (auto self = std::static_pointer_cast<CustomizeTreeCellView>(weak.lock())) self->showSelection(selected);
        };
        // On the main thread the check box changes at once, within the node's notification; from
        // another thread the change is queued, as controls belong to the main thread.
        if (platform::RunLoop::isMainThread())
            apply();
        else
            platform::DispatchQueue::main()->async(apply);
    });
}

void CustomizeTreeCellView::showSelection(bool selected) {
    checkbox_->state.set(selected ? ui::ControlState::On : ui::ControlState::Off);
}
