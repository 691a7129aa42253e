#pragma once
// Both password lists of the customization page: one "StandardCell" per
// incoming user with its name, a password button and a promote button, each
// sending the row's user to the page. No row may be selected.

#include "migration/customize/CustomizeTableDelegate.h"
#include "migration/customize/MigrationCustomizeActions.h"
#include "platform/migration/IncomingUser.h"

class MigrationCustomizePasswordCollectTableDelegate
    : public CustomizeTableDelegate<std::shared_ptr<platform::migration::IncomingUser>> {
public:
    using Row = std::shared_ptr<platform::migration::IncomingUser>;

    // The page, held without owning it.
    void setController(std::weak_ptr<MigrationCustomizeActions> controller) { controller_ = std::move(controller); }

    std::string viewIdenfierForTableView(platform::ui::TableView&, long) override { return "StandardCell"; }
    std::shared_ptr<platform::ui::View> makeNewCellViewWithIdentifier(const std::string& identifier,
                                                                      platform::ui::TableView& table,
                                                                      const Row& row) override;

    void pressedPasswordButton(const Row& sender);
    void pressedPromoteToAdminButton(const Row& sender);

private:
    std::weak_ptr<MigrationCustomizeActions> controller_;
};
