/*
 * Builds the authentication search node from a property list read afresh on each call. Names keep
 * the file's order, and an unreachable node stands in both lists.
 */
#include "platform/directoryservice/DirectorySearchNode.h"

#include "platform/foundation/Value.h"
#include "platform/fs/PropertyListFile.h"
#include "platform/fs/Root.h"

namespace platform::directoryservice {

namespace {
constexpr const char* kLocalDefaultNode = "/Local/Default";
}

std::optional<DirectorySearchNode> DirectorySearchNode::authenticationSearchNode() {
    platform::fs::PropertyListReadStatus status{};
    const auto file = platform::fs::readPropertyListFile(
        platform::fs::underRoot("/var/lib/arvenel/services/directoryservice.plist"), {false, Value::Type::Dictionary},
        &status);
    DirectorySearchNode node;
    // Tested before `file`, because the status is what tells a missing file, which has a default,
    // from one that cannot be read.
    if (status == platform::fs::PropertyListReadStatus::Missing) {
        node.subnodeNames.emplace_back(kLocalDefaultNode);
        return node;
    }
    if (!file) return std::nullopt;
    const Value* nodes = file->find("SearchNodes");
    // A readable file without the array gives a search node with no subnodes, not the default one.
    if (!nodes || !nodes->arrayValue()) return node;
    for (const Value& entry : *nodes->arrayValue()) {
        const Value* name = entry.find("Name");
        if (!name || !name->stringValue() || name->stringValue()->empty()) continue;
        node.subnodeNames.push_back(*name->stringValue());
        const Value* reachable = entry.find("Reachable");
        // Only an explicit boolean false marks a node unreachable.
        if (reachable && reachable->isBool() && !*reachable->boolValue())
            node.unreachableSubnodeNames.push_back(*name->stringValue());
    }
    return node;
}

bool DirectorySearchNode::isLocalNodeName(std::string_view name) { return name.rfind("/Local/", 0) == 0; }

}  // namespace platform::directoryservice
