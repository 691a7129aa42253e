#pragma once
// The migration framework's customization tree for one source: a "Users"
// group whose user nodes stand for the source's accounts (incoming users,
// checked against this computer's accounts), each holding one leaf per
// entry of the account's home with its real size once sizing has answered.
// Before that, a user node is a leaf of its own whose size is calculating.
// Everything starts selected.
//
//   CustomizationTree::load(client, "Ada's computer", thisComputer.allRecords(),
//       [](auto tree) { ... shown ... }, [](auto tree) { ... sized ... });

#include "platform/foundation/Value.h"
#include "platform/migration/CustomizationNode.h"
#include "platform/migration/IncomingUser.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::migration {

class MigrationServiceClient;

class CustomizationTree {
public:
    // `system`: one entry of the framework's systems; `targetUsers`: this
    // computer's accounts.
    CustomizationTree(const Value& system, const std::vector<directory::UserRecord>& targetUsers);

    // Applies the framework's sizing answer: each user's entries become its
    // leaves, with their sizes.
    void applySizes(const Value& sized);

    const std::string& sourceName() const { return sourceName_; }
    const std::shared_ptr<CustomizationNode>& root() const { return root_; }
    const std::vector<std::shared_ptr<CustomizationNode>>& userNodes() const { return userNodes_; }
    std::vector<std::shared_ptr<IncomingUser>> incomingUsers() const;

    // Asks the framework for the source and builds its tree (`built`, once,
    // with nullptr when the source is gone or the framework did not answer),
    // then sizes it (`sized`, once, when the sizes are in). Both on the
    // client's queue.
    static void load(const std::shared_ptr<MigrationServiceClient>& client, const std::string& sourceName,
                     std::vector<directory::UserRecord> targetUsers,
                     std::function<void(std::shared_ptr<CustomizationTree>)> built,
                     std::function<void(std::shared_ptr<CustomizationTree>)> sized = {});

private:
    std::string sourceName_;
    std::shared_ptr<CustomizationNode> root_;
    std::vector<std::shared_ptr<CustomizationNode>> userNodes_;
};

}  // namespace platform::migration
