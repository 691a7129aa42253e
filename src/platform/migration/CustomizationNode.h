#pragma once
// One node of the migration framework's customization tree: what the person
// may choose to transfer. A leaf is one item of a source user's home (its
// real size, or kSizeCalculating until sizing has answered); an inner node
// groups leaves, and a user node is the inner node whose represented object
// is an incoming user.
//
// Selection follows the framework's rule: setting an inner node sets every
// leaf below it; a leaf's change makes each inner node above it selected
// exactly when one of its children is. `userSelected` is observable from any
// thread (the outline's delegate watches the user nodes).
//
// The framework builds and sizes the tree on its own queue while the page
// reads it on the main thread: the children are only ever handed out as a
// copy taken under the node's lock, so a reader never walks a list that grows.

#include "platform/ui/Property.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::migration {

class IncomingUser;

class CustomizationNode : public std::enable_shared_from_this<CustomizationNode> {
public:
    // The node's type as the outline shows it.
    enum Type : std::int64_t {
        kTypeGroup = 1,     // a heading of the tree (users, settings)
        kTypeItem = 2,      // an item that may show extra information
        kTypeSmallItem = 3,  // a small item, always on one short line
        kTypeEditItem = 8,  // the quick item whose contents are edited in a sheet
    };
    static constexpr std::int64_t kSizeCalculating = -1;

    CustomizationNode(std::string name, std::int64_t type);

    const std::string& name() const { return name_; }
    std::int64_t type() const { return type_; }

    bool displaysExtraInfo() const { return displaysExtraInfo_; }
    void setDisplaysExtraInfo(bool shows) { displaysExtraInfo_ = shows; }
    // Extra information shown beside the name (a path, a count).
    const std::string& extraInfo() const { return extraInfo_; }
    void setExtraInfo(std::string info) { extraInfo_ = std::move(info); }

    // The incoming user this node stands for; nullptr for any other node.
    const std::shared_ptr<IncomingUser>& representedUser() const { return user_; }
    void setRepresentedUser(std::shared_ptr<IncomingUser> user) { user_ = std::move(user); }
    bool isUserNode() const { return static_cast<bool>(user_); }

    ui::Property<bool> userSelected{false, ui::Affinity::AnyThread};
    ui::Property<bool> enabled{true, ui::Affinity::AnyThread};
    // Bytes of the node (a leaf's own, an inner node's sum); kSizeCalculating
    // while any leaf below is still being sized.
    ui::Property<std::int64_t> size{kSizeCalculating, ui::Affinity::AnyThread};

    bool isLeaf() const;
    // A copy of the children, in order.
    std::vector<std::shared_ptr<CustomizationNode>> children() const;
    CustomizationNode* parent() const { return parent_; }
    void addChild(std::shared_ptr<CustomizationNode> child);

    // The selection as the framework changes it: see the header's rule.
    void setUserSelected(bool selected);
    // A leaf's size became known: the sums above it follow.
    void setLeafSize(std::int64_t bytes);

private:
    void selectDown(bool selected);
    void refreshUp();

    std::string name_;
    std::int64_t type_;
    bool displaysExtraInfo_ = false;
    std::string extraInfo_;
    std::shared_ptr<IncomingUser> user_;
    CustomizationNode* parent_ = nullptr;
    mutable std::mutex childrenMutex_;
    std::vector<std::shared_ptr<CustomizationNode>> children_;
};

}  // namespace platform::migration
