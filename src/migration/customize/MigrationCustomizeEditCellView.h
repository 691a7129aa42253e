#pragma once
// The quick-item row with an Edit button: the button sends the row's node
// to the customization page, which opens the edit sheet on it. The cell
// owns its link to the page and lets it go when it goes away.

#include "migration/customize/MigrationCustomizeActions.h"
#include "platform/migration/CustomizationNode.h"
#include "platform/ui/StackView.h"

#include <memory>

class MigrationCustomizeEditCellView : public platform::ui::StackView {
public:
    explicit MigrationCustomizeEditCellView(std::shared_ptr<platform::migration::CustomizationNode> node);

    void setController(std::shared_ptr<MigrationCustomizeActions> controller) { controller_ = std::move(controller); }
    const std::shared_ptr<MigrationCustomizeActions>& controller() const { return controller_; }
    void pressedEdit(const std::shared_ptr<platform::migration::CustomizationNode>& sender);

    std::string kindName() const override { return "MigrationCustomizeEditCellView"; }

private:
    std::shared_ptr<MigrationCustomizeActions> controller_;
};
