#include "platform/migration/CustomizationNode.h"

namespace platform::migration {

CustomizationNode::CustomizationNode(std::string name, std::int64_t type) : name_(std::move(name)), type_(type) {}

bool CustomizationNode::isLeaf() const {
    std::lock_guard lock(childrenMutex_);
    return children_.empty();
}

std::vector<std::shared_ptr<CustomizationNode>> CustomizationNode::children() const {
    std::lock_guard lock(childrenMutex_);
    return children_;
}

void CustomizationNode::addChild(std::shared_ptr<CustomizationNode> child) {
    child->parent_ = this;
    {
        std::lock_guard lock(childrenMutex_);
        children_.push_back(std::move(child));
    }
    refreshUp();
}

void CustomizationNode::setUserSelected(bool selected) {
    selectDown(selected);
    if (parent_) parent_->refreshUp();
}

void CustomizationNode::selectDown(bool selected) {
    for (const auto& child : children()) child->selectDown(selected);
    userSelected.set(selected);
}

void CustomizationNode::setLeafSize(std::int64_t bytes) {
    size.set(bytes);
    if (parent_) parent_->refreshUp();
}

void CustomizationNode::refreshUp() {
    bool anySelected = false;
    std::int64_t total = 0;
    {
        // Read in place (each child is added once per item, so a copy per
        // refresh would make sizing a large home quadratic in copies); the
        // values are set after, since their observers may read the tree.
        std::lock_guard lock(childrenMutex_);
        if (children_.empty()) return;
        for (const auto& child : children_) {
            anySelected = anySelected || child->userSelected();
            const std::int64_t bytes = child->size();
            if (total != kSizeCalculating) total = bytes < 0 ? kSizeCalculating : total + bytes;
        }
    }
    userSelected.set(anySelected);
    size.set(total);
    if (parent_) parent_->refreshUp();
}

}  // namespace platform::migration
