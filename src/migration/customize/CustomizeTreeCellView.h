#pragma once
// A cell of the customization outline, one kind per identifier (the six of
// TreeViewDelegate): a check box that selects the node, its size, and for
// the "ExtraInfo" kinds a second line; the user kinds show the warning mark
// when the user's names clash with an account of this computer. The check
// box changes the node's selection as the framework does (setUserSelected),
// and follows the node's "userSelected" while the cell shows it.
//
// Main thread only; the node may change from any thread.

#include "platform/migration/CustomizationNode.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Subscription.h"

#include <memory>
#include <string>

namespace platform::ui {
class Button;
class ImageView;
class TextField;
}  // namespace platform::ui

class CustomizeTreeCellView : public platform::ui::StackView {
public:
    explicit CustomizeTreeCellView(std::string identifier);

    const std::string& identifier() const { return identifier_; }
    // The node shown; nullptr shows nothing.
    void setObjectValue(std::shared_ptr<platform::migration::CustomizationNode> node);
    const std::shared_ptr<platform::migration::CustomizationNode>& objectValue() const { return node_; }

    std::string kindName() const override { return "CustomizeTreeCellView"; }

private:
    void showSelection(bool selected);

    std::string identifier_;
    std::shared_ptr<platform::migration::CustomizationNode> node_;
    std::shared_ptr<platform::ui::Button> checkbox_;
    std::shared_ptr<platform::ui::ImageView> conflict_;
    std::shared_ptr<platform::ui::TextField> size_;
    std::shared_ptr<platform::ui::TextField> extra_;
    platform::ui::Subscription selectionWatch_;
};
