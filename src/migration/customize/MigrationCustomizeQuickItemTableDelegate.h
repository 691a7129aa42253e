#pragma once
// The quick-item list: one row per node; the editable item (type 8) gets
// the "EditCell" with its Edit button, every other item the "StandardCell"
// with its name and size. No row may be selected.

#include "migration/customize/CustomizeTableDelegate.h"
#include "migration/customize/MigrationCustomizeActions.h"
#include "platform/migration/CustomizationNode.h"

class MigrationCustomizeQuickItemTableDelegate
    : public CustomizeTableDelegate<std::shared_ptr<platform::migration::CustomizationNode>> {
public:
    using Row = std::shared_ptr<platform::migration::CustomizationNode>;

    // The page, held without owning it.
    void setController(std::weak_ptr<MigrationCustomizeActions> controller) { controller_ = std::move(controller); }

    std::string viewIdenfierForTableView(platform::ui::TableView& table, long row) override;
    std::shared_ptr<platform::ui::View> makeNewCellViewWithIdentifier(const std::string& identifier,
                                                                      platform::ui::TableView& table,
                                                                      const Row& row) override;

private:
    std::weak_ptr<MigrationCustomizeActions> controller_;
};
