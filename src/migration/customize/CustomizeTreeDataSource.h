#pragma once
// The customization outline's items: the nodes below a tree's root, each
// handed to the outline as its own address. The outline's delegate asks
// here which node an item is (an item of some other kind is no node).

#include "platform/migration/CustomizationNode.h"
#include "platform/ui/controls/OutlineView.h"

#include <map>
#include <memory>

class CustomizeTreeDataSource : public platform::ui::OutlineDataSource {
public:
    explicit CustomizeTreeDataSource(std::shared_ptr<platform::migration::CustomizationNode> root);

    // The node an item stands for; nullptr for any other item.
    std::shared_ptr<platform::migration::CustomizationNode> nodeForItem(platform::ui::OutlineItem item) const;

    long numberOfChildren(platform::ui::OutlineView&, platform::ui::OutlineItem item) override;
    platform::ui::OutlineItem child(platform::ui::OutlineView&, long index, platform::ui::OutlineItem item) override;
    bool isExpandable(platform::ui::OutlineView&, platform::ui::OutlineItem item) override;

private:
    void index(const std::shared_ptr<platform::migration::CustomizationNode>& node);

    std::shared_ptr<platform::migration::CustomizationNode> root_;
    std::map<platform::ui::OutlineItem, std::shared_ptr<platform::migration::CustomizationNode>> nodes_;
};
