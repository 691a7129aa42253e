#pragma once
// The sheet that edits what one quick item of the customization holds: a
// check box per child of the node, each switching that child's selection in
// the tree at once. OK keeps the changes; Cancel puts every leaf below the
// node back to the state it had when the sheet opened (a leaf that was on is
// switched on again even if the framework switched it off meanwhile).
//
// The page holds one controller and reuses it; each opening takes a new
// record. Main thread only; make it with std::make_shared.

#include "app/panes/PelwickSheetController.h"
#include "platform/migration/CustomizationNode.h"

#include <memory>
#include <set>
#include <vector>

namespace platform::ui {
class Button;
class StackView;
class Window;
}  // namespace platform::ui

class MigrationCustomizeEditViewController : public PelwickSheetController {
public:
    using Node = platform::migration::CustomizationNode;

    static constexpr const char* kInterfaceName = "MigrationCustomizeEditView";
    static constexpr const char* kItemList = "Edit Items";
    static constexpr const char* kOkButton = "Edit OK";
    static constexpr const char* kCancelButton = "Edit Cancel";

    MigrationCustomizeEditViewController();

    void showForTreeNode(std::shared_ptr<Node> node, platform::ui::Window& overWindow);
    void pressedOk();
    void pressedCancel();

    const std::shared_ptr<Node>& treeNode() const { return treeNode_; }
    const std::set<std::shared_ptr<Node>>& nodesWhichWereOff() const { return nodesWhichWereOff_; }

    static std::shared_ptr<platform::ui::Window> buildWindow(platform::ui::WindowController& owner);

protected:
    std::shared_ptr<platform::ui::Window> loadWindow() override;

private:
    std::shared_ptr<platform::ui::Window> buildSheet();
    void recordNodesWhichAreOffInTree(const std::shared_ptr<Node>& node);
    void restoreNodeStates(const std::shared_ptr<Node>& node);
    void showItems();
    void dismissWindow();

    std::shared_ptr<Node> treeNode_;
    // By identity: the leaves themselves, not copies.
    std::set<std::shared_ptr<Node>> nodesWhichWereOff_;
    platform::ui::Window* sheetWindow_ = nullptr;
    std::shared_ptr<platform::ui::StackView> items_;
    std::vector<platform::ui::Subscription> itemWatches_;
    std::function<void()> fit_;
};
