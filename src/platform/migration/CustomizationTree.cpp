/*
 * Builds the selectable tree of a source's accounts and later hangs the entries of each home below
 * them. The constructor makes one user node per named account in the system record; applySizes
 * looks each user up by name and adds the leaves, whose sizes and selection feed the sums above.
 * load runs both steps in turn: it asks for the systems, hands over the new tree, then requests
 * the sizes and applies them.
 */
#include "platform/migration/CustomizationTree.h"

#include "platform/foundation/WholeNumber.h"
#include "platform/migration/MigrationServiceClient.h"

#include <fmt/format.h>

namespace platform::migration {

namespace {

std::string textAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found && found->stringValue() ? *found->stringValue() : std::string();
}

std::int64_t numberAt(const Value& value, std::string_view key) {
    const Value* found = value.find(key);
    return found ? wholeNumber(*found).value_or(0) : 0;
}

}  // namespace

CustomizationTree::CustomizationTree(const Value& system, const std::vector<directory::UserRecord>& targetUsers)
    : sourceName_(textAt(system, "Name")),
      root_(std::make_shared<CustomizationNode>("Users", CustomizationNode::kTypeGroup)) {
    const Value* users = system.find("Users");
    if (users && users->arrayValue()) {
        for (const auto& entry : *users->arrayValue()) {
            const std::string name = textAt(entry, "ShortName");
            // The short name is the key by which applySizes finds a user, so an account without
            // one gets no node.
            if (name.empty()) continue;
            const Value* admin = entry.find("Administrator");
            auto user = std::make_shared<IncomingUser>(name, textAt(entry, "FullName"), admin && admin->truthValue(),
                                                       targetUsers);
            user->setSourceAccount(textAt(entry, "Home"), numberAt(entry, "UID"));
            auto node = std::make_shared<CustomizationNode>(user->displayName(), CustomizationNode::kTypeGroup);
            node->setRepresentedUser(user);
            node->setDisplaysExtraInfo(true);
            node->setExtraInfo(name);
            // Selected before it is attached, because addChild works out the root's selection from
            // its children.
            node->userSelected.set(true);
            root_->addChild(node);
            userNodes_.push_back(std::move(node));
        }
    }
}

std::vector<std::shared_ptr<IncomingUser>> CustomizationTree::incomingUsers() const {
    std::vector<std::shared_ptr<IncomingUser>> users;
    for (const auto& node : userNodes_) users.push_back(node->representedUser());
    return users;
}

void CustomizationTree::applySizes(const Value& sized) {
    const Value* users = sized.find("Users");
    for (const auto& node : userNodes_) {
        const Value* user = users ? users->find(node->representedUser()->name()) : nullptr;
        if (!user) continue;
        const Value* items = user->find("Items");
        // Entries become leaves only once: a node that already has children, or a user without
        // items, just takes the total in Bytes, so a second answer adds no duplicates.
        if (!node->isLeaf() || !items || !items->arrayValue() || items->arrayValue()->empty()) {
            node->setLeafSize(numberAt(*user, "Bytes"));
            continue;
        }
        for (const auto& item : *items->arrayValue()) {
            const bool folder = item.find("Folder") && item.find("Folder")->truthValue();
            auto leaf = std::make_shared<CustomizationNode>(
                textAt(item, "Name"), folder ? CustomizationNode::kTypeItem : CustomizationNode::kTypeSmallItem);
            const std::int64_t files = numberAt(item, "Files");
            if (folder && files > 0) {
                leaf->setDisplaysExtraInfo(true);
                leaf->setExtraInfo(fmt::format("{} {}", files, files == 1 ? "file" : "files"));
            }
            // Both values are set before addChild, which recomputes the user node from its
            // children. An unselected first leaf would deselect the user, and the next leaves
            // would copy that. Leaves of 100 and 50 bytes bring the node to 150.
            leaf->userSelected.set(node->userSelected());
            leaf->size.set(numberAt(item, "Bytes"));
            node->addChild(std::move(leaf));
        }
    }
}

void CustomizationTree::load(const std::shared_ptr<MigrationServiceClient>& client, const std::string& sourceName,
                             std::vector<directory::UserRecord> targetUsers,
                             std::function<void(std::shared_ptr<CustomizationTree>)> built,
                             std::function<void(std::shared_ptr<CustomizationTree>)> sized) {
    client->systems([client, sourceName, targetUsers = std::move(targetUsers), built = std::move(built),
                     sized = std::move(sized)](Value systems) {
        std::shared_ptr<CustomizationTree> tree;
        if (systems.arrayValue())
            for (const auto& system : *systems.arrayValue())
                if (textAt(system, "Name") == sourceName) tree = std::make_shared<CustomizationTree>(system, targetUsers);
        // The tree is handed over before sizing is requested, so built comes ahead of sized;
        // without a matching source it gets nullptr and sized never runs.
        built(tree);
        if (!tree) return;
        client->sizeSystem(sourceName, [tree, sized](std::optional<Value> size, std::optional<Error>) {
            if (size) tree->applySizes(*size);
            // Runs even when no size came back; the user nodes then still read as calculating.
            if (sized) sized(tree);
        });
    });
}

}  // namespace platform::migration
