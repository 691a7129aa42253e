#pragma once
// The customization outline's delegate: which cell each node gets, the row
// heights (measured on one cached prototype cell per identifier, never on a
// cell made per row), which rows may be selected, and in a managed migration
// the rule that keeps exactly one incoming user selected.
//
// Cell identifiers:
//   node                  type 3                    extra information   otherwise
//   user node             "User_NameOnlySmallCell"  "User_ExtraInfoCell"  "User_NameOnlyCell"
//   any other node        "NameOnlySmallCell"       "ExtraInfoCell"       "NameOnlyCell"
//
// Main thread, except the one-user rule, which runs on the thread that
// changed a user node and is serialised by a re-entrant lock.

#include "migration/customize/CustomizeTreeCellView.h"
#include "migration/customize/CustomizeTreeDataSource.h"
#include "platform/migration/CustomizationNode.h"
#include "platform/ui/Subscription.h"
#include "platform/ui/controls/OutlineView.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TreeViewDelegate : public platform::ui::OutlineDelegate, public std::enable_shared_from_this<TreeViewDelegate> {
public:
    using Node = platform::migration::CustomizationNode;
    // Makes a cell of an identifier (the interface file's cells by default).
    using CellFactory = std::function<std::shared_ptr<CustomizeTreeCellView>(const std::string& identifier)>;

    explicit TreeViewDelegate(std::weak_ptr<CustomizeTreeDataSource> nodes, CellFactory makeCell = {});
    ~TreeViewDelegate() override;

    bool shouldDoManagedMigration() const { return shouldDoManagedMigration_; }
    void setShouldDoManagedMigration(bool managed) { shouldDoManagedMigration_ = managed; }

    std::string viewIdentiferAppropriateToItem(platform::ui::OutlineItem item);
    std::shared_ptr<CustomizeTreeCellView> prototypeViewForIdentifier(const std::string& identifier,
                                                                      platform::ui::OutlineView& outline);
    std::size_t prototypeCount() const { return prototypeCellViews_.size(); }

    std::shared_ptr<platform::ui::View> viewFor(platform::ui::OutlineView& outline, const platform::ui::TableColumn*,
                                                platform::ui::OutlineItem item) override;
    double heightOfItem(platform::ui::OutlineView& outline, platform::ui::OutlineItem item) override;
    bool shouldSelectItem(platform::ui::OutlineView&, platform::ui::OutlineItem item) override;

    void addManagedUserNode(const std::shared_ptr<Node>& node);
    std::vector<std::shared_ptr<Node>> managedUserNodes() const;

private:
    void userSelectedChanged(Node& node, bool selected);

    std::weak_ptr<CustomizeTreeDataSource> nodes_;
    CellFactory makeCell_;
    bool shouldDoManagedMigration_ = false;
    std::map<std::string, std::shared_ptr<CustomizeTreeCellView>> prototypeCellViews_;
    mutable std::recursive_mutex lock_;
    // In the order they were seen: the "first other node" of the rule.
    std::vector<std::shared_ptr<Node>> managedUserNodes_;
    std::vector<platform::ui::Subscription> observations_;
};
