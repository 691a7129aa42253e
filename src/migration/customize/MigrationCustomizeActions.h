#pragma once
// What the customization page does for the buttons of its lists: the cells
// send the row's object (a quick item's node, an incoming user) to these.
// The page implements them; the lists hold it without owning it.

#include <memory>

namespace platform::migration {
class CustomizationNode;
class IncomingUser;
}  // namespace platform::migration

class MigrationCustomizeActions {
public:
    virtual ~MigrationCustomizeActions() = default;
    // A quick item's Edit button: the page opens the edit sheet on the node.
    virtual void pressedEdit(const std::shared_ptr<platform::migration::CustomizationNode>& sender) = 0;
    virtual void pressedPasswordButton(const std::shared_ptr<platform::migration::IncomingUser>& sender) = 0;
    virtual void pressedPromoteToAdminButton(const std::shared_ptr<platform::migration::IncomingUser>& sender) = 0;
};
