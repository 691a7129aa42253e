/*
 * Answers the outline's questions about cells, heights and selection by looking each item up in a
 * weakly held data source. Choosing a cell identifier has a side effect: in a managed migration it
 * also records user nodes and starts observing them. From then on a change of a node's selection
 * arrives in userSelectedChanged, which adjusts the other recorded nodes. The recorded nodes and
 * their subscriptions are guarded by lock_.
 */
#include "migration/customize/TreeViewDelegate.h"

#include "app/panes/HXLogManager.h"

#include <fmt/format.h>

#include <algorithm>

using platform::ui::OutlineItem;
using platform::ui::OutlineView;

TreeViewDelegate::TreeViewDelegate(std::weak_ptr<CustomizeTreeDataSource> nodes, CellFactory makeCell)
    : nodes_(std::move(nodes)), makeCell_(std::move(makeCell)) {
    if (!makeCell_)
        makeCell_ = [](const std::string& identifier) { return std::make_shared<CustomizeTreeCellView>(identifier); };
}

TreeViewDelegate::~TreeViewDelegate() {
    // The subscriptions go first, while managedUserNodes_ still holds the nodes they observe.
    std::lock_guard lock(lock_);
    observations_.clear();
}

std::string TreeViewDelegate::viewIdentiferAppropriateToItem(OutlineItem item) {
    auto source = nodes_.lock();
    const auto node = source ? source->nodeForItem(item) : nullptr;
    const bool user = node && node->isUserNode();
    // Both viewFor and heightOfItem come through here, so a node is recorded by whichever asks
    // first. setShouldDoManagedMigration must therefore be set before the outline asks for rows.
    if (user && shouldDoManagedMigration_) addManagedUserNode(node);
    const char* prefix = user ? "User_" : "";
    // The small type is tested first, so a small user node with extra information still gets
    // "User_NameOnlySmallCell".
    if (node && node->type() == Node::kTypeSmallItem) return std::string(prefix) + "NameOnlySmallCell";
    if (node && node->displaysExtraInfo()) return std::string(prefix) + "ExtraInfoCell";
    return std::string(prefix) + "NameOnlyCell";
}

std::shared_ptr<CustomizeTreeCellView> TreeViewDelegate::prototypeViewForIdentifier(const std::string& identifier,
                                                                                  OutlineView&) {
    // The lookup inserts an empty slot for a new identifier, and the next line fills it.
    auto& prototype = prototypeCellViews_[identifier];
    if (!prototype) prototype = makeCell_(identifier);
    return prototype;
}

std::shared_ptr<platform::ui::View> TreeViewDelegate::viewFor(OutlineView&, const platform::ui::TableColumn*,
                                                              OutlineItem item) {
    auto source = nodes_.lock();
    auto node = source ? source->nodeForItem(item) : nullptr;
    if (!node) return nullptr;
    auto cell = makeCell_(viewIdentiferAppropriateToItem(item));
    cell->setObjectValue(std::move(node));
    return cell;
}

double TreeViewDelegate::heightOfItem(OutlineView& outline, OutlineItem item) {
    auto source = nodes_.lock();
    auto node = source ? source->nodeForItem(item) : nullptr;
    if (!node) return -1;
    auto prototype = prototypeViewForIdentifier(viewIdentiferAppropriateToItem(item), outline);
    prototype->setObjectValue(std::move(node));
    const double height = prototype->fittingSize().height;
    // The prototype outlives this call, so it is emptied and does not stay bound to the last
    // measured node.
    prototype->setObjectValue(nullptr);
    return height;
}

bool TreeViewDelegate::shouldSelectItem(OutlineView&, OutlineItem item) {
    auto source = nodes_.lock();
    const auto node = source ? source->nodeForItem(item) : nullptr;
    // An item without a node counts as selectable; otherwise the node's enabled state decides.
    return !node || node->enabled();
}

void TreeViewDelegate::addManagedUserNode(const std::shared_ptr<Node>& node) {
    std::lock_guard lock(lock_);
    // The same item is asked about many times; this keeps one entry and one subscription per node.
    if (std::find(managedUserNodes_.begin(), managedUserNodes_.end(), node) != managedUserNodes_.end()) return;
    managedUserNodes_.push_back(node);
    HXLog(fmt::format("CustomizeTree: Stored managed user node: {}. Total count: {}", node->name(),
                      managedUserNodes_.size()));
    // The delegate must be owned by a shared_ptr: otherwise this pointer is empty and the observer
    // does nothing.
    std::weak_ptr<TreeViewDelegate> weak = weak_from_this();
    // The raw pointer stays valid while the delegate lives, because managedUserNodes_ owns the
    // node and is never shortened. The observer uses it only after locking the weak pointer.
    Node* raw = node.get();
    observations_.push_back(node->userSelected.observe([weak, raw](const bool& selected) {
        if (auto self = weak.lock()) self->userSelectedChanged(*raw, selected);
    }));
}

std::vector<std::shared_ptr<TreeViewDelegate::Node>> TreeViewDelegate::managedUserNodes() const {
    std::lock_guard lock(lock_);
    return managedUserNodes_;
}

void TreeViewDelegate::userSelectedChanged(Node& node, bool selected) {
    std::lock_guard lock(lock_);
    HXLog(fmt::format("CustomizeTree: userSelected changed for node: {} - New: {}", node.name(), selected ? 1 : 0));
    if (selected) {
        for (const auto& other : managedUserNodes_) {
            if (other.get() == &node || !other->userSelected()) continue;
            HXLog(fmt::format("CustomizeTree: Deselecting other user node: {}", other->name()));
            // Changing a node here can re-enter this method on the same thread, which the
            // recursive mutex allows. The nested call, for a deselected node, stops at the search
            // below once it sees the newly selected one.
            other->setUserSelected(false);
        }
        return;
    }
    // Another node is still selected, so nothing needs replacing.
    for (const auto& other : managedUserNodes_)
        if (other.get() != &node && other->userSelected()) return;
    // With A, B and C recorded and A switched off last, B is switched on. A lone user node has no
    // replacement and stays deselected.
    for (const auto& other : managedUserNodes_) {
        if (other.get() == &node) continue;
        HXLog(fmt::format("CustomizeTree: Selecting other user node to ensure at least one is selected: {}",
                          other->name()));
        other->setUserSelected(true);
        return;
    }
}
