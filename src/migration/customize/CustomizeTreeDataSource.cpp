/*
 * Serves a node tree to an outline, with each node's address as its item. A null item stands for
 * the root, which gets no row of its own. Every child handed out is recorded in a map first, and
 * later questions about that item are answered through the map.
 */
#include "migration/customize/CustomizeTreeDataSource.h"

using platform::migration::CustomizationNode;
using platform::ui::OutlineItem;

CustomizeTreeDataSource::CustomizeTreeDataSource(std::shared_ptr<CustomizationNode> root) : root_(std::move(root)) {}

void CustomizeTreeDataSource::index(const std::shared_ptr<CustomizationNode>& node) {
    nodes_[node.get()] = node;
}

std::shared_ptr<CustomizationNode> CustomizeTreeDataSource::nodeForItem(OutlineItem item) const {
    // The address is only compared, not followed, so an unknown item simply gives no node.
    auto found = nodes_.find(item);
    return found == nodes_.end() ? nullptr : found->second;
}

long CustomizeTreeDataSource::numberOfChildren(platform::ui::OutlineView&, OutlineItem item) {
    const auto node = item ? nodeForItem(item) : root_;
    return node ? static_cast<long>(node->children().size()) : 0;
}

OutlineItem CustomizeTreeDataSource::child(platform::ui::OutlineView&, long index, OutlineItem item) {
    const auto node = item ? nodeForItem(item) : root_;
    if (!node) return nullptr;
    const auto children = node->children();
    if (index < 0 || index >= static_cast<long>(children.size())) return nullptr;
    const auto& child = children[static_cast<std::size_t>(index)];
    // The item is a bare address, so the map's shared pointer keeps the node alive behind it.
    this->index(child);
    return child.get();
}

bool CustomizeTreeDataSource::isExpandable(platform::ui::OutlineView&, OutlineItem item) {
    const auto node = nodeForItem(item);
    return node && !node->isLeaf();
}
